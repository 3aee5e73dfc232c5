/*
 * Checks how an archive's central directory is found, read and, when it is unusable, rebuilt or
 * refused. ZipBuilder makes small archives in memory, and many tests damage chosen bytes with Poke
 * before opening them through LoadedArchive, which loads the directory in its constructor. With
 * openCorrupted on, an unreadable directory leads to a rebuild; with it off, the same bytes raise
 * an error, so several tests open one archive both ways. Tests of a single search step run
 * TZADirManager directly on a stream and a fake source.
 */
#include "archive/directory/dir_manager.h"
#include "archive/component/archiver_internals.h"
#include "archive/fake_archive_source.h"

#include <gtest/gtest.h>

#include <functional>

#include "archive/native_error.h"
#include "archive/zip_builder.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"

namespace morvane {
namespace {

using test::BuiltZip;
using test::Le16;
using test::Le32;
using test::Le64;
using test::ZipBuilder;
using test::ZipEntry;

// An archiver opened on the bytes through the caller's-stream path, which
// loads the directory directly.
class LoadedArchive {
 public:
  explicit LoadedArchive(const std::string& bytes, bool openCorrupted = true) : stream_(bytes) {
    // The mode has to be set before OpenArchive, since the directory is loaded during that call
    // and any error leaves through this constructor.
    arc.SetOpenCorruptedArchives(openCorrupted);
    arc.OpenArchive(&stream_, false);
  }
  const TZADirectory& dm() { return *TZAArchiverInternals::Directory(arc); }
  const TDirItem& item(int32_t i) { return dm().CDir.GetItemPtr(i); }

 private:
  // Declared before arc so that it is built first and destroyed last: the archiver is handed a
  // pointer to this stream.
  TStringStream stream_;

 public:
  TZipArchiver arc{nullptr};
};

using test::NativeOf;

// Tells whether the action failed with EReadError. Any other exception passes through and fails
// the calling test, so a native error is not mistaken for a read error.
bool ReadErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EReadError&) {
    return true;
  }
  return false;
}

// The shared sample has a stored file, a folder and a deflated file, so one archive covers the
// cases that the loader treats differently. The 0xE9 in the comment is not valid UTF-8 on its own
// and shows whether comments stay raw bytes.
ZipBuilder ThreeItems() {
  ZipBuilder b;
  b.Add({.name = "a.txt", .content = "alpha", .comment = "first \xE9"});
  b.Add({.name = "dir/", .externalAttr = 0x10});
  b.Add({.name = "dir/b.bin", .content = std::string(3000, 'b'), .method = 8});
  return b;
}

TEST(LoadDirTest, EntriesCarryNamesSizesCrcsOffsetsAndComments) {
  const BuiltZip zip = ThreeItems().Comment("archive \xFF comment").Build();
  LoadedArchive a(zip.bytes);
  ASSERT_EQ(a.dm().CDir.Count(), 3);
  EXPECT_EQ(a.item(0).Name(), u"a.txt");
  EXPECT_EQ(a.item(0).CentralDir.crc32, test::Crc32Of("alpha"));
  EXPECT_EQ(a.item(0).Comment(), "first \xE9");
  EXPECT_EQ(a.item(1).Name(), u"dir/");
  EXPECT_EQ(a.item(2).CentralDir.unCompSize, 3000u);
  EXPECT_EQ(a.item(2).CompressionMethod, 8);
  // 3000 equal bytes shrink under method 8, so equality here would mean that the two size fields
  // had been mixed up or the data left unpacked.
  EXPECT_LT(a.item(2).CentralDir.compSize, 3000u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.item(i).CentralDir.relOffsetLH, zip.localOffsets[i]);
  }
  EXPECT_EQ(a.arc.Comment(), "archive \xFF comment");
  EXPECT_EQ(a.dm().CentralDirOffset, zip.centralDirOffset);
  EXPECT_EQ(a.dm().StubSize, 0);
  EXPECT_FALSE(a.dm().Rebuilt);
  EXPECT_FALSE(a.dm().IsSFXArchive());
  EXPECT_FALSE(a.dm().IsEncrypted());
}

// The OEM step depends on the host in "version made by"; the Unicode Path
// field is checked against the stored bytes, not the decoded name.
TEST(LoadDirTest, NamesFollowTheHostAndTheUnicodePathField) {
  ZipBuilder b;
  b.Add({.name = "unix-caf\xC3\xA9.txt", .version = 0x031E});
  b.Add({.name = "dos-\x81.txt", .version = 0x0014});
  b.Add({.name = "path-caf\x82.txt",
         .version = 0x0014,
         .centralExtra = test::UnicodePathField("path-caf\x82.txt", "path-caf\xC3\xA9.txt")});
  LoadedArchive a(b.Build().bytes);
  EXPECT_EQ(a.item(0).Name(), u"unix-caf\u00E9.txt");
  EXPECT_EQ(a.item(1).Name(), u"dos-\u00FC.txt");
  EXPECT_EQ(a.item(2).Name(), u"path-caf\u00E9.txt");
}

TEST(LoadDirTest, EndRecordAloneIsAnEmptyArchive) {
  LoadedArchive a(ZipBuilder().Build().bytes);
  EXPECT_EQ(a.dm().CDir.Count(), 0);
  EXPECT_EQ(a.dm().StubSize, 0);
  EXPECT_FALSE(a.dm().Rebuilt);
}

TEST(LoadDirTest, LongestCommentIsFoundAndOneByteLessIsNot) {
  // 65535 is the largest length the 16-bit comment field can hold, so the end record starts 65557
  // bytes before the end of the file, counting its own 22 bytes. A search that stops earlier would
  // miss it.
  const std::string comment(65535, 'c');
  const BuiltZip zip = ThreeItems().Comment(comment).Build();
  LoadedArchive whole(zip.bytes);
  EXPECT_EQ(whole.arc.Comment(), comment);
  EXPECT_FALSE(whole.dm().Rebuilt);

  // With one byte gone the record claims a comment that runs past the file, so it is not accepted.
  // The items come back from a rebuild, but the comment is lost.
  LoadedArchive cut(zip.bytes.substr(0, zip.bytes.size() - 1));
  EXPECT_TRUE(cut.dm().Rebuilt);
  EXPECT_EQ(cut.dm().CDir.Count(), 3);
  EXPECT_EQ(cut.arc.Comment(), "");
}

TEST(LoadDirTest, RecordInsideTheCommentLosesToTheNearestValidOne) {
  const BuiltZip inner = ThreeItems().Build();
  // The comment ends with a copy of a valid end record; it sits nearer the
  // end but claims a comment running past the file, so it fails.
  std::string fake = inner.bytes.substr(static_cast<size_t>(inner.endOffset), 20) + Le16(500);
  // Twenty bytes of the real record plus the two-byte length make a full 22-byte record. It claims
  // 500 more bytes where the file already ends.
  const BuiltZip zip = ThreeItems().Comment("x" + fake).Build();
  LoadedArchive a(zip.bytes);
  EXPECT_EQ(a.arc.Comment(), "x" + fake);
  EXPECT_EQ(a.dm().CDir.Count(), 3);

  // A plausible record in the comment, nearest to the end, wins.
  std::string plausible =
      Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(0) + Le32(0) + Le16(0);
  // This record has a comment length of 0 and ends exactly at the end of the file, so it passes
  // the check. Its count of zero is then what the archive shows, despite the three items in front.
  LoadedArchive b(ThreeItems().Comment(plausible).Build().bytes);
  EXPECT_EQ(b.dm().CDir.Count(), 0);
}

// The last volume of a split archive whose directory starts on an earlier
// disk holds only the directory's tail, so the whole directory may be larger
// than everything in front of the record; on the record's own disk it may not.
TEST(LoadDirTest, DirectoryLargerThanTheLastVolumeNeedsAnEarlierStartDisk) {
  const auto endRecordFound = [](uint16_t startDisk) {
    const BuiltZip zip = ThreeItems()
                             .PatchEnd([&](std::string& e) {
                               // The record is said to be on disk 3, and the size at offset 12
                               // becomes 200000, far more than this small archive holds. Only the
                               // start disk varies between the two calls.
                               test::Poke(e, 4, Le16(3) + Le16(startDisk));
                               test::Poke(e, 12, Le32(200000));
                             })
                             .Build();
    TStringStream stream(zip.bytes);
    test::FakeArchiveSource source;
    TZADirManager dm(&stream, source, true);
    TZAZipCentralDirEnd d;
    int64_t position = 0;
    // Finding a record is not enough: its position must be the real one, so a false match
    // elsewhere does not count.
    return dm.GetCentralDirEnd(d, position, ZipCentralDirEndSignature) && position == zip.endOffset;
  };
  // Start disk 1 lies before disk 3, so the missing directory bytes can be on earlier volumes.
  // Start disk 3 is the record's own disk, where the 200000 bytes would have to be present.
  EXPECT_TRUE(endRecordFound(1));
  EXPECT_FALSE(endRecordFound(3));
}

// Exactly 1000 bytes, the stub size the next tests expect, beginning with the MZ mark of an
// executable.
std::string Stub() { return std::string("MZ") + std::string(998, '\x90'); }

TEST(LoadDirTest, StubWithUnadjustedOffsetsIsMeasuredAndApplied) {
  // The directory still says that item 0 is at offset 0 although its header now lies at 1000. The
  // loader has to measure that difference and add it to the offsets of files.
  const BuiltZip zip = ThreeItems().Stub(Stub(), false).Build();
  LoadedArchive a(zip.bytes);
  EXPECT_EQ(a.dm().StubSize, 1000);
  EXPECT_EQ(a.item(0).CentralDir.relOffsetLH, zip.localOffsets[0]);
  EXPECT_EQ(a.item(2).CentralDir.relOffsetLH, zip.localOffsets[2]);
  // Folder items keep their offsets as read.
  EXPECT_EQ(a.item(1).CentralDir.relOffsetLH, zip.localOffsets[1] - 1000);
  EXPECT_TRUE(a.dm().IsSFXArchive());
}

TEST(LoadDirTest, StubWithAdjustedOffsetsKeepsThem) {
  const BuiltZip zip = ThreeItems().Stub(Stub(), true).Build();
  LoadedArchive a(zip.bytes);
  // The stub is measured here as well, but the stored offsets already include it; adding it again
  // would put item 0 at 2000.
  EXPECT_EQ(a.dm().StubSize, 1000);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.item(i).CentralDir.relOffsetLH, zip.localOffsets[i]);
  }
}

TEST(LoadDirTest, FirstHeaderAtZeroNeedsNoMatch) {
  ZipBuilder b = ThreeItems();
  ZipEntry odd{.name = "odd", .content = "x"};
  // Offset 14 of a local header is its CRC, so it no longer agrees with the directory entry. A
  // header found at offset 0 is accepted all the same, and no stub is reported.
  odd.patchLocal = [](std::string& h) { test::Poke(h, 14, Le32(0xBAD)); };
  ZipBuilder first;
  first.Add(odd);
  LoadedArchive a(first.Build().bytes);
  EXPECT_EQ(a.dm().StubSize, 0);
}

TEST(LoadDirTest, DataDescriptorFirstItemInUnadjustedStubFindsNoStub) {
  ZipBuilder b;
  // The header really lies at 1000, but for a first item with a data descriptor the stub is not
  // measured, and the offset stays 0 as read.
  b.Add({.name = "dd.txt", .content = "streamed", .dataDescriptor = true});
  const BuiltZip zip = b.Stub(Stub(), false).Build();
  LoadedArchive a(zip.bytes);
  EXPECT_EQ(a.dm().StubSize, 0);
  EXPECT_EQ(a.item(0).CentralDir.relOffsetLH, 0u);
}

TEST(LoadDirTest, Zip64RecordsGiveCountAndDirectoryPosition) {
  ZipBuilder b = ThreeItems();
  const BuiltZip zip = b.Zip64().Build();
  LoadedArchive a(zip.bytes);
  EXPECT_TRUE(a.dm().FZip64);
  EXPECT_EQ(a.dm().CDir.Count(), 3);
  EXPECT_EQ(a.dm().CentralDirOffset, zip.centralDirOffset);
  EXPECT_EQ(a.item(2).Name(), u"dir/b.bin");
}

TEST(LoadDirTest, Zip64EntriesUseTheExtraFieldValues) {
  ZipEntry big{.name = "big.bin", .content = "data"};
  // The Zip64 field holds the uncompressed size first and the compressed size second, the reverse
  // of their order in the central entry. 5000000000 does not fit 32 bits.
  big.centralExtra = test::ExtraBlock(0x0001, Le64(5000000000ULL) + Le64(4));
  // Offset 20 covers both 32-bit sizes. All ones in them say that the real values are in the extra
  // field, which would otherwise not be consulted.
  big.patchCentral = [](std::string& h) { test::Poke(h, 20, Le32(0xFFFFFFFF) + Le32(0xFFFFFFFF)); };
  ZipBuilder b;
  b.Add(big);
  LoadedArchive a(b.Zip64().Build().bytes);
  EXPECT_TRUE(a.item(0).bHugeFile);
  EXPECT_EQ(a.item(0).UncompressedSize(), 5000000000LL);
  EXPECT_EQ(a.item(0).CompressedSize(), 4);
}

TEST(LoadDirTest, Zip64LocatorWithoutItsRecordIsNative40) {
  BuiltZip zip = ThreeItems().Zip64().Build();
  // Break the Zip64 end record's signature; the locator stays.
  test::Poke(zip.bytes, static_cast<size_t>(zip.endOffset - 20 - 56), "XXXX");
  EXPECT_EQ(NativeOf([&] { LoadedArchive a(zip.bytes); }), 40);
  // The error is the same in both modes: a locator that leads nowhere is not answered with a
  // rebuild, even when corrupted archives are allowed.
  EXPECT_EQ(NativeOf([&] { LoadedArchive a(zip.bytes, false); }), 40);
}

TEST(LoadDirTest, CountOf0xFFFFWithoutZip64Rebuilds) {
  BuiltZip zip =
      ThreeItems()
          .PatchEnd([](std::string& e) { test::Poke(e, 8, Le16(0xFFFF) + Le16(0xFFFF)); })
          .Build();
  // 0xFFFF refers the reader to Zip64 records, and this archive has none, so the end record cannot
  // be used.
  LoadedArchive a(zip.bytes);
  EXPECT_TRUE(a.dm().Rebuilt);
  EXPECT_EQ(a.dm().CDir.Count(), 3);
  // A rebuilt archive has no directory to point to, so the offset is the end of the stream.
  EXPECT_EQ(a.dm().CentralDirOffset, static_cast<int64_t>(zip.bytes.size()));
}

// The directory's bytes decide how many items there are; a count that
// disagrees is overruled and said to be, never obeyed, in either mode.
struct CountCase {
  const char* name;
  bool zip64;
  uint64_t count;  // written into the end record, or the Zip64 one
  // The answer expected from DirectoryCountMismatch, in strict mode as well as in the tolerant
  // one.
  bool mismatch;
};
// Lets the test framework print a case by its name instead of dumping its bytes.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class DeclaredCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(DeclaredCountTest, TheDirectorysEntriesAreReadWhateverTheCount) {
  const CountCase& c = GetParam();
  ZipBuilder b = ThreeItems();
  if (c.zip64) b.Zip64();
  BuiltZip zip = b.PatchEnd([&](std::string& e) {
                    if (!c.zip64) {
                      const auto count = static_cast<uint16_t>(c.count);
                      test::Poke(e, 8, Le16(count) + Le16(count));
                    }
                  }).Build();
  // The Zip64 record can be patched only after the build. Its total count is at offset 32, and the
  // plain end record is left as it was.
  if (c.zip64)
    test::Poke(zip.bytes, static_cast<size_t>(zip.endOffset - 20 - 56 + 32), Le64(c.count));
  for (const bool openCorrupted : {true, false}) {
    LoadedArchive a(zip.bytes, openCorrupted);
    EXPECT_FALSE(a.dm().Rebuilt);
    ASSERT_EQ(a.dm().CDir.Count(), 3);
    EXPECT_EQ(a.item(2).Name(), u"dir/b.bin");
    // The declared count is kept as written, even when it is overruled, so that the disagreement
    // can be reported.
    EXPECT_EQ(a.dm().DeclaredCount, static_cast<int64_t>(c.count));
    EXPECT_EQ(a.arc.DirectoryCountMismatch(), c.mismatch);
    // No room is made for entries that the directory's bytes cannot hold.
    EXPECT_LT(a.dm().CDir.Capacity(), 10000);
  }
}

// The case of 2^32 + 3 would look like a correct 3 if the count were cut to 32 bits. The last case
// is the largest signed 64-bit value, which no allocation could follow.
INSTANTIATE_TEST_SUITE_P(
    Counts, DeclaredCountTest,
    testing::Values(CountCase{"Agrees", false, 3, false}, CountCase{"TooFew", false, 1, true},
                    CountCase{"None", false, 0, true}, CountCase{"TooMany", false, 60000, true},
                    CountCase{"Zip64Agrees", true, 3, false},
                    CountCase{"Zip64Beyond32Bits", true, (uint64_t{1} << 32) + 3, true},
                    CountCase{"Zip64Huge", true, 0x7FFFFFFFFFFFFFFFULL, true}),
    [](const testing::TestParamInfo<CountCase>& caseInfo) {
      return std::string(caseInfo.param.name);
    });

// A directory that cannot lie where the records say, or bytes in it that
// are no entry, make it unreadable: rebuilt, or the read error when strict.
TEST(LoadDirTest, DirectoryBytesThatHoldNoEntryAreAFailedRead) {
  BuiltZip huge = ThreeItems().Zip64().Build();
  const size_t zip64 = static_cast<size_t>(huge.endOffset - 20 - 56);
  // Offset 40 of the Zip64 record is the directory's size, set here to about 34 billion bytes.
  test::Poke(huge.bytes, zip64 + 40, Le64(0x7FFFFFFF0ULL));
  LoadedArchive rebuilt(huge.bytes);
  EXPECT_TRUE(rebuilt.dm().Rebuilt);
  EXPECT_EQ(rebuilt.dm().CDir.Count(), 3);
  EXPECT_TRUE(ReadErrorOf([&] { LoadedArchive a(huge.bytes, false); }));

  // The last entry's signature broken.
  BuiltZip junk = ThreeItems().Build();
  // The search runs from the back, so it meets the signature of the third entry; the two before it
  // remain readable.
  const size_t last = junk.bytes.rfind("PK\x01\x02");
  test::Poke(junk.bytes, last, "PK\x01\x09");
  EXPECT_TRUE(LoadedArchive(junk.bytes).dm().Rebuilt);
  EXPECT_TRUE(ReadErrorOf([&] { LoadedArchive a(junk.bytes, false); }));
}

// A digital signature record may close the directory, within its size.
TEST(LoadDirTest, DigitalSignatureRecordEndsTheDirectory) {
  const BuiltZip plain = ThreeItems().Build();
  const std::string record = Le32(0x05054B50) + Le16(4) + "sign";
  std::string bytes = plain.bytes;
  const size_t end = static_cast<size_t>(plain.endOffset);
  bytes.insert(end, record);
  const auto size = static_cast<uint32_t>(plain.endOffset - plain.centralDirOffset);
  // The record is 10 bytes long and pushes the end record back by that much. The size at offset 12
  // grows by the same 10 so that the directory still ends where the end record begins.
  test::Poke(bytes, end + record.size() + 12, Le32(size + static_cast<uint32_t>(record.size())));
  // Opened in strict mode, so taking the signature record for a broken entry would raise an error
  // instead of being hidden by a rebuild.
  LoadedArchive a(bytes, false);
  EXPECT_EQ(a.dm().CDir.Count(), 3);
  EXPECT_FALSE(a.arc.DirectoryCountMismatch());
}

TEST(LoadDirTest, TruncatedDirectoryRebuildsOrFailsWithTheReadError) {
  const BuiltZip zip = ThreeItems().Build();
  // The last 30 bytes of the directory are gone; the end record follows
  // what is left, still counting three entries.
  const size_t end = static_cast<size_t>(zip.endOffset);
  std::string cut = zip.bytes.substr(0, end - 30) + zip.bytes.substr(end);
  const uint32_t cdSize = static_cast<uint32_t>(zip.endOffset - zip.centralDirOffset);
  // The size is lowered to match, so the directory's position still adds up. Only the last entry
  // is short: it needs at least 55 bytes, 46 fixed and 9 of name, and has lost 30.
  test::Poke(cut, end - 30 + 12, Le32(cdSize - 30));
  LoadedArchive a(cut);
  EXPECT_TRUE(a.dm().Rebuilt);
  ASSERT_EQ(a.dm().CDir.Count(), 3);
  EXPECT_EQ(a.item(2).Name(), u"dir/b.bin");
  EXPECT_TRUE(ReadErrorOf([&] { LoadedArchive b(cut, false); }));
}

TEST(LoadDirTest, SizesBeyondTheArchiveAreNative57WhenStrict) {
  ZipEntry liar{.name = "liar", .content = "x"};
  // Offset 20 is the compressed size, set to 1000000 for an item that holds a single byte.
  liar.patchCentral = [](std::string& h) { test::Poke(h, 20, Le32(1000000)); };
  ZipBuilder b;
  b.Add(liar);
  const std::string bytes = b.Build().bytes;
  EXPECT_EQ(NativeOf([&] { LoadedArchive a(bytes, false); }), 57);
  // The tolerant mode keeps the item in spite of its impossible size.
  EXPECT_EQ(LoadedArchive(bytes).dm().CDir.Count(), 1);
}

TEST(LoadDirTest, EmptyNameFollowedByAnotherItemIsNative59) {
  ZipBuilder b;
  b.Add({.name = "", .content = "x"});
  b.Add({.name = "b", .content = "y"});
  const std::string bytes = b.Build().bytes;
  EXPECT_EQ(NativeOf([&] { LoadedArchive a(bytes, false); }), 59);
  // The rebuild meets the same two names and fails the same way.
  EXPECT_EQ(NativeOf([&] { LoadedArchive a(bytes, true); }), 59);
}

TEST(LoadDirTest, EncryptedFirstItemMarksTheArchive) {
  ZipBuilder b;
  // Bit 0 of the flags marks an item as encrypted.
  b.Add({.name = "secret", .content = "x", .flags = 1});
  EXPECT_TRUE(LoadedArchive(b.Build().bytes).dm().IsEncrypted());
}

TEST(FindSignatureTest, FindsSignaturesAcrossBlockEdgesAndKeepsThePosition) {
  // At 9998 the signature covers 9998 to 10001 and so crosses a multiple of 10000; at 20000 it
  // starts on one, and at 29996 it is the last four bytes of the stream.
  for (const size_t at : {size_t{0}, size_t{9998}, size_t{9999}, size_t{20000}, size_t{29996}}) {
    std::string bytes(30000, '\0');
    test::Poke(bytes, at, "PK\x03\x04");
    TStringStream stream(bytes);
    stream.SetPosition(17);
    test::FakeArchiveSource source;
    TZADirManager dm(&stream, source, true);
    const unsigned char sig[] = {'P', 'K', 3, 4};
    int64_t offset = 0;
    ASSERT_TRUE(dm.FindSignature(stream, offset, 4, sig)) << at;
    EXPECT_EQ(offset, static_cast<int64_t>(at));
    EXPECT_EQ(stream.Position(), 17);
    // The offset is also where the search starts. One byte past the only signature there is
    // nothing left to find.
    offset = static_cast<int64_t>(at) + 1;
    EXPECT_FALSE(dm.FindSignature(stream, offset, 4, sig));
  }
}

}  // namespace
}  // namespace morvane
