/*
 * Checks the rebuild that replaces a missing directory by scanning the stream for local file
 * headers. LocalPart cuts an archive off where its directory begins, so opening it through Rebuilt
 * finds no end record and has to scan. The tests then compare the recovered items with what
 * ZipBuilder wrote, covering descriptors, odd headers, names and the cases that end in a native
 * error. The last tests call TZADirManager directly, for an archive in several volumes and for
 * single searches.
 */
#include <gtest/gtest.h>

#include <functional>

#include "archive/component/archiver_internals.h"
#include "archive/directory/dir_manager.h"
#include "archive/fake_archive_source.h"
#include "archive/native_error.h"
#include "archive/zip_builder.h"
#include "morvane/streams.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"

namespace morvane {
namespace {

using test::BuiltZip;
using test::Le16;
using test::Le32;
using test::ZipBuilder;
using test::ZipEntry;

// The local headers and data of an archive, its directory cut off.
std::string LocalPart(const ZipBuilder& builder) {
  const BuiltZip zip = builder.Build();
  return zip.bytes.substr(0, static_cast<size_t>(zip.centralDirOffset));
}

class Rebuilt {
 public:
  // The platform can be replaced because decoding names depends on it; tests that do not care get
  // the default one.
  explicit Rebuilt(const std::string& bytes, Platform& platform = Platform::Default())
      : stream_(bytes), arc(nullptr, platform) {
    arc.OpenArchive(&stream_, false);
  }
  const TZADirectory& dm() { return *TZAArchiverInternals::Directory(arc); }
  int32_t count() { return dm().CDir.Count(); }
  const TDirItem& item(int32_t i) { return dm().CDir.GetItemPtr(i); }

 private:
  // Must outlive arc, which is given its address, so it is declared first.
  TStringStream stream_;

 public:
  TZipArchiver arc;
};

using test::NativeOf;

TEST(RebuildTest, ItemsComeBackFromTheirLocalHeaders) {
  ZipBuilder b;
  b.Add({.name = "a.txt", .content = "alpha", .time = 0x1111, .date = 0x2222});
  b.Add({.name = "sub/b.txt", .content = std::string(500, 'b'), .method = 8});
  const BuiltZip zip = b.Build();
  const std::string bytes = LocalPart(b);
  Rebuilt r(bytes);
  EXPECT_TRUE(r.dm().Rebuilt);
  EXPECT_TRUE(r.arc.DirectoryRebuilt());
  ASSERT_EQ(r.count(), 2);
  const TZAZipCentralDir& a = r.item(0).CentralDir;
  EXPECT_EQ(r.item(0).Name(), u"a.txt");
  EXPECT_EQ(a.signature, ZipFileHeaderSignature);
  EXPECT_EQ(a.crc32, test::Crc32Of("alpha"));
  EXPECT_EQ(a.compSize, 5u);
  EXPECT_EQ(a.unCompSize, 5u);
  EXPECT_EQ(a.lastModTime, 0x1111);
  EXPECT_EQ(a.lastModDate, 0x2222);
  // A local header has neither the version made by nor the attributes, so the rebuild supplies 20
  // and, for a file, 0x20.
  EXPECT_EQ(a.versionMadeBy, 20);
  EXPECT_EQ(a.externalAttr, 0x20u);
  EXPECT_EQ(a.relOffsetLH, 0u);
  EXPECT_EQ(r.item(1).CompressionMethod, 8);
  EXPECT_EQ(r.item(1).CentralDir.unCompSize, 500u);
  EXPECT_EQ(r.item(1).CentralDir.relOffsetLH, zip.localOffsets[1]);
  // Nothing follows the local part, so the directory's offset is the length of the stream.
  EXPECT_EQ(r.dm().CentralDirOffset, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(r.dm().StubSize, 0);
}

// Only an empty entry named like a folder becomes a folder; an empty file,
// with or without a data descriptor, stays a file so that it is extracted.
TEST(RebuildTest, OnlyEmptyEntriesNamedAsFoldersBecomeFolders) {
  ZipBuilder b;
  b.Add({.name = "folder/"});
  b.Add({.name = "win\\folder\\"});
  b.Add({.name = "empty.txt"});
  // Differs from the first entry, apart from its name, only in having a data descriptor, and that
  // alone makes it a file with 0x20 instead of a folder with 0x10.
  b.Add({.name = "streamed-folder/", .dataDescriptor = true});
  b.Add({.name = "full/", .content = "x"});
  Rebuilt r(LocalPart(b));
  ASSERT_EQ(r.count(), 5);
  EXPECT_EQ(r.item(0).CentralDir.externalAttr, 0x10u);
  EXPECT_EQ(r.item(1).CentralDir.externalAttr, 0x10u);
  EXPECT_EQ(r.item(2).CentralDir.externalAttr, 0x20u);
  EXPECT_EQ(r.item(3).CentralDir.externalAttr, 0x20u);
  EXPECT_EQ(r.item(4).CentralDir.externalAttr, 0x20u);
}

TEST(RebuildTest, DataDescriptorsSupplyCrcAndSizes) {
  ZipBuilder b;
  // The contents are 10, 11 and 12 bytes long, so a descriptor given to the wrong item would show
  // in its sizes and CRC.
  for (int i = 0; i < 3; ++i) {
    b.Add({.name = std::string(1, static_cast<char>('a' + i)),
           .content = std::string(10 + i, 'x'),
           .dataDescriptor = true});
  }
  Rebuilt r(LocalPart(b));
  ASSERT_EQ(r.count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.item(i).CentralDir.unCompSize, 10u + i);
    EXPECT_EQ(r.item(i).CentralDir.compSize, 10u + i);
    EXPECT_EQ(r.item(i).CentralDir.crc32, test::Crc32Of(std::string(10 + i, 'x')));
  }
}

TEST(RebuildTest, FirstDescriptorSignatureAfterTheHeaderWins) {
  // The stored data of the first item holds a descriptor signature; the
  // first item takes it, the second its own.
  std::string content = "ab";
  // These 16 bytes form a complete descriptor: signature, CRC 0xAAAA, compressed size 1 and
  // uncompressed size 2. The scan cannot tell them from a real one and takes them for the first
  // item.
  content += Le32(0x08074B50) + Le32(0xAAAA) + Le32(1) + Le32(2);
  content += "cd";
  ZipBuilder b;
  b.Add({.name = "tricky", .content = content, .dataDescriptor = true});
  b.Add({.name = "plain", .content = "xyz", .dataDescriptor = true});
  Rebuilt r(LocalPart(b));
  ASSERT_EQ(r.count(), 2);
  EXPECT_EQ(r.item(0).CentralDir.crc32, 0xAAAAu);
  EXPECT_EQ(r.item(0).CentralDir.compSize, 1u);
  EXPECT_EQ(r.item(1).CentralDir.crc32, test::Crc32Of("xyz"));
}

TEST(RebuildTest, DescriptorWithoutSixteenBytesBehindItIsNotTaken) {
  ZipBuilder b;
  b.Add({.name = "short", .content = "data", .dataDescriptor = true});
  std::string bytes = LocalPart(b);
  // A descriptor with its signature is 16 bytes, and this leaves 15. The item is still listed, but
  // its CRC and sizes stay 0.
  bytes.resize(bytes.size() - 1);
  Rebuilt r(bytes);
  ASSERT_EQ(r.count(), 1);
  EXPECT_EQ(r.item(0).CentralDir.crc32, 0u);
  EXPECT_EQ(r.item(0).CentralDir.compSize, 0u);
}

TEST(RebuildTest, StoredArchiveInsideYieldsItsItemsToo) {
  ZipBuilder inner;
  inner.Add({.name = "inner.txt", .content = "in"});
  ZipBuilder outer;
  // The inner header lies unchanged in the stored data. The scan does not skip over an item's
  // data, so it finds that header after the outer one.
  outer.Add({.name = "nested.zip", .content = LocalPart(inner)});
  Rebuilt r(LocalPart(outer));
  ASSERT_EQ(r.count(), 2);
  EXPECT_EQ(r.item(1).Name(), u"inner.txt");
}

TEST(RebuildTest, HeaderWithTooLongExtraAreaIsSkipped) {
  ZipBuilder b;
  ZipEntry wide{.name = "wide", .content = "w"};
  // The 257 data bytes follow a 4-byte block header, giving an extra area of 261 bytes. Such a
  // header is passed over, and the scan goes on to the next.
  wide.localExtra = test::ExtraBlock(0x7777, std::string(257, 'e'));
  ASSERT_EQ(wide.localExtra.size(), 261u);
  b.Add(wide);
  b.Add({.name = "next", .content = "n"});
  Rebuilt r(LocalPart(b));
  ASSERT_EQ(r.count(), 1);
  EXPECT_EQ(r.item(0).Name(), u"next");
}

TEST(RebuildTest, SignatureWithoutAWholeHeaderBehindItEndsTheScan) {
  ZipBuilder b;
  b.Add({.name = "kept", .content = "k"});
  // The signature and 25 more bytes make 29, one short of the 30-byte fixed part of a local
  // header.
  const std::string bytes = LocalPart(b) + "PK\x03\x04" + std::string(25, '\0');
  Rebuilt r(bytes);
  ASSERT_EQ(r.count(), 1);
  EXPECT_EQ(r.item(0).Name(), u"kept");
}

TEST(RebuildTest, HeaderStraddlingTheScanChunkIsFound) {
  ZipBuilder b;
  // The second signature starts 2 bytes before the end of the first chunk.
  const size_t firstSize = 30 + 1;
  // The first header takes 31 bytes with its one-letter name, so 65502 bytes of content put the
  // second header at 65533. Its signature then covers 65533 to 65536.
  b.Add({.name = "a", .content = std::string(65533 - firstSize, 'a')});
  b.Add({.name = "b", .content = "b"});
  const BuiltZip zip = b.Build();
  // Guards the arithmetic above: if the layout shifted, the test would pass without testing the
  // edge.
  ASSERT_EQ(zip.localOffsets[1], 65533);
  Rebuilt r(LocalPart(b));
  ASSERT_EQ(r.count(), 2);
  EXPECT_EQ(r.item(1).CentralDir.relOffsetLH, 65533u);
}

TEST(RebuildTest, Utf8NamesUseTheAnsiPageUnlessAUnicodeFieldNamesThem) {
  class LatinPlatform : public PlatformWrapper {
   public:
    LatinPlatform() : PlatformWrapper(Platform::Default()) {}
    std::u16string AnsiToUtf16(std::string_view bytes) override {
      std::u16string out;
      // The cast to unsigned keeps bytes from 0x80 up as 0x80 to 0xFF; where char is signed they
      // would become values such as 0xFFC3.
      for (const char c : bytes) out.push_back(static_cast<unsigned char>(c));
      return out;
    }
  } latin;
  ZipBuilder b;
  b.Add({.name = "\xC3\xBC.txt", .content = "u", .flags = 0x0800});
  ZipEntry named{.name = "x.txt", .content = "x"};
  // The field in the local header's extra area overrides the stored name x.txt.
  named.localExtra = test::UnicodeNameField(u"\u00FC2.txt");
  b.Add(named);
  Rebuilt r(LocalPart(b), latin);
  ASSERT_EQ(r.count(), 2);
  EXPECT_EQ(r.item(0).Name(), u"\u00C3\u00BC.txt");
  EXPECT_EQ(r.item(1).Name(), u"\u00FC2.txt");
}

TEST(RebuildTest, StreamWithoutLocalHeadersIsNative35) {
  EXPECT_EQ(NativeOf([] { Rebuilt r("just some text, no archive at all"); }), 35);
  EXPECT_EQ(NativeOf([] { Rebuilt r(""); }), 35);
}

TEST(RebuildTest, MultiVolumeArchivesAreNeverRebuilt) {
  ZipBuilder b;
  b.Add({.name = "a", .content = "a"});
  TStringStream stream(LocalPart(b));
  test::FakeArchiveSource source;
  // Splitting mode alone rules out a rebuild, even though the stream holds a good local header and
  // corrupted archives are allowed.
  source.spanningMode = smSplitting;
  TZADirManager dm(&stream, source, true);
  EXPECT_EQ(NativeOf([&] { dm.LoadDir(); }), 44);
}

TEST(RebuildTest, SearchOperationsAnswerSingleQueries) {
  ZipBuilder b;
  b.Add({.name = "one", .content = "1", .dataDescriptor = true});
  b.Add({.name = "two", .content = "2"});
  const BuiltZip zip = b.Build();
  TStringStream stream(zip.bytes);
  // An arbitrary position that the searches must put back, as checked after the three header
  // searches.
  stream.SetPosition(5);
  test::FakeArchiveSource source;
  TZADirManager dm(&stream, source, true);
  EXPECT_EQ(dm.FindLocalFileHeader(0), 0);
  // The search includes its starting offset, so starting at 1 passes the first header and gives
  // the second.
  EXPECT_EQ(dm.FindLocalFileHeader(1), zip.localOffsets[1]);
  EXPECT_EQ(dm.FindLocalFileHeader(zip.localOffsets[1] + 1), -1);
  EXPECT_EQ(stream.Position(), 5);
  TZAZipDataDescriptor d;
  ASSERT_TRUE(dm.FindDataDescriptor(d, 0));
  EXPECT_EQ(d.crc32, test::Crc32Of("1"));
  // Only the first item has a descriptor, and it lies before this starting point, so the search
  // finds none.
  EXPECT_FALSE(dm.FindDataDescriptor(d, zip.localOffsets[1]));
}

}  // namespace
}  // namespace morvane
