/*
 * Opens prepared fixture archives by path and checks what the archiver then holds: names, offsets,
 * sizes, CRCs, stub size, comments and whether the directory was rebuilt. The tests look inside
 * through TZAArchiverInternals, whose Directory is null after a refused open, so they read items
 * only once an open has succeeded. Several damaged fixtures are used twice: rebuilt under the
 * default settings, and refused with OpenCorruptedArchives off. The tests of IsValidArchiveFile
 * come last and also check that asking leaves the archiver's state as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/component/archiver_internals.h"
#include "archive/directory/dir_manager.h"
#include "archive/native_error.h"
#include "archive/zip_builder.h"
#include "morvane/exception.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"
#include "test_data.h"

namespace morvane {
namespace {

// Does not check that the file exists; the missing.zip case relies on that.
std::u16string Fixture(const std::string& name) {
  return (test::TestData() / "fixtures" / "directory" / name).u16string();
}

using test::NativeOf;

// What one fixture must show once open. Names and offsets run in parallel, both indexed by the
// item's place in the directory.
struct FixtureCase {
  std::string file;
  std::vector<std::u16string> names;
  // Empty skips the offset check. Otherwise it needs one value per name, as the test indexes it
  // without checking its length.
  std::vector<uint32_t> offsets;
  bool rebuilt = false;
};

// The order counts, since names are compared index by index. Folders are entries of their own,
// ending in a slash.
const std::vector<std::u16string> kAllFive = {u"a.txt", u"dir/", u"dir/b.txt", u"dir/sub/",
                                              u"dir/sub/c.txt"};
const std::vector<std::u16string> kFilesOnly = {u"a.txt", u"dir/b.txt", u"dir/sub/c.txt"};

class FixtureOpenTest : public ::testing::TestWithParam<FixtureCase> {};

// Every fixture opens through the file path, with names, sizes, CRCs and
// local header offsets as the tools wrote them.
TEST_P(FixtureOpenTest, OpensWithTheItemsTheToolWrote) {
  const FixtureCase& c = GetParam();
  TZipArchiver arc(nullptr);
  arc.SetFileName(Fixture(c.file));
  arc.OpenArchive(0);
  ASSERT_TRUE(arc.Active());
  const TZADirArray& dir = TZAArchiverInternals::Directory(arc)->CDir;
  // Has to stop the test on a mismatch: the loop below indexes c.names by the directory's count
  // and would run past its end.
  ASSERT_EQ(dir.Count(), static_cast<int32_t>(c.names.size()));
  EXPECT_EQ(TZAArchiverInternals::Directory(arc)->Rebuilt, c.rebuilt);
  for (int32_t i = 0; i < dir.Count(); ++i) {
    const TDirItem& item = dir.GetItemPtr(i);
    EXPECT_EQ(item.Name(), c.names[i]) << i;
    if (!c.offsets.empty()) {
      EXPECT_EQ(item.LocalHeaderOffset(), c.offsets[i]) << i;
    }
    // Sizes and CRCs are checked by name, so fixtures holding neither a.txt nor dir/b.txt pass
    // through here on names and offsets alone.
    if (item.Name() == u"a.txt") {
      EXPECT_EQ(item.UncompressedSize(), 6);
      EXPECT_EQ(item.CentralDir.crc32, 0x9f606eecu);
    }
    if (item.Name() == u"dir/b.txt") {
      EXPECT_EQ(item.UncompressedSize(), 240);
      EXPECT_EQ(item.CentralDir.crc32, 0x1f012a5au);
    }
  }
}

// The self-extractor offsets are those of infozip.zip moved by a 512-byte stub: 41 + 512 = 553,
// 163 + 512 = 675. In sfx_unadjusted.exe only the files move, 0, 75 and 163 becoming 512, 587 and
// 675, while the folders stay at 41 and 125.
INSTANTIATE_TEST_SUITE_P(
    Tools, FixtureOpenTest,
    ::testing::Values(FixtureCase{"infozip.zip", kAllFive, {0, 41, 75, 125, 163}},
                      FixtureCase{"infozip_nodirs.zip", kFilesOnly, {0, 41, 91}},
                      FixtureCase{"sevenzip.zip", kAllFive, {0, 41, 75, 137, 175}},
                      FixtureCase{"bsdtar.zip", kAllFive, {0, 91, 157, 255, 325}},
                      FixtureCase{"zip64.zip", kFilesOnly, {0, 61, 360}},
                      FixtureCase{"data_descriptors.zip", kFilesOnly, {0, 57, 352}},
                      FixtureCase{"sfx_adjusted.exe", kAllFive, {512, 553, 587, 637, 675}},
                      // Folder entries keep their offsets as stored.
                      FixtureCase{"sfx_unadjusted.exe", kAllFive, {512, 41, 587, 125, 675}},
                      FixtureCase{"utf8_names.zip", {u"Größe/数据.txt"}, {0}},
                      FixtureCase{"cp437_names.zip", {u"über.txt"}, {0}},
                      FixtureCase{"damaged_cd_cut.zip", kAllFive, {0, 41, 75, 125, 163}, true},
                      FixtureCase{"damaged_no_end.zip", kAllFive, {0, 41, 75, 125, 163}, true},
                      FixtureCase{"damaged_count_ffff.zip", kAllFive, {}, true},
                      FixtureCase{"damaged_truncated_entries.zip", kAllFive, {}, true}),
    [](const auto& caseInfo) {
      // Test names may hold only letters, digits and underscores, so "zip64.zip" becomes
      // "zip64_zip".
      std::string name = caseInfo.param.file;
      for (char& ch : name) {
        if (ch == '.') ch = '_';
      }
      return name;
    });

// The size is 512 whether or not the stored offsets already count the stub.
TEST(ArchiveOpeningTest, StubOfASelfExtractorIsMeasured) {
  for (const char* file : {"sfx_adjusted.exe", "sfx_unadjusted.exe"}) {
    TZipArchiver arc(nullptr);
    arc.SetFileName(Fixture(file));
    arc.OpenArchive(0);
    EXPECT_EQ(TZAArchiverInternals::Directory(arc)->StubSize, 512) << file;
  }
}

// Neither 0xFF nor 0xE9 is valid UTF-8 where it stands, so a conversion on the way would show. The
// space after \xff also ends the escape, which would otherwise take in the "c" of "comment".
TEST(ArchiveOpeningTest, CommentsComeBackByteForByte) {
  TZipArchiver arc(nullptr);
  arc.SetFileName(Fixture("comments.zip"));
  arc.OpenArchive(0);
  EXPECT_EQ(arc.Comment(), "archive \xff comment");
  EXPECT_EQ(TZAArchiverInternals::Directory(arc)->CDir.GetItemPtr(0).Comment(), "item \xe9");
}

// Local headers carry no external attributes, so a rebuild must settle them itself. The trailing
// slash makes item 3 a folder; item 4 is empty but has no slash, and taking zero size for a folder
// would get it wrong.
TEST(ArchiveOpeningTest, RebuiltEmptyFileStaysAFile) {
  TZipArchiver arc(nullptr);
  arc.SetFileName(Fixture("damaged_cd_cut.zip"));
  arc.OpenArchive(0);
  const TZADirArray& dir = TZAArchiverInternals::Directory(arc)->CDir;
  EXPECT_EQ(dir.GetItemPtr(3).CentralDir.externalAttr, 0x10u);  // dir/sub/
  EXPECT_EQ(dir.GetItemPtr(4).CentralDir.externalAttr, 0x20u);  // dir/sub/c.txt
  EXPECT_TRUE(arc.DirectoryRebuilt());
}

struct StrictCase {
  std::string file;
  int32_t native;  // -1: the stream layer's read error
};

class StrictOpenTest : public ::testing::TestWithParam<StrictCase> {};

// Without OpenCorruptedArchives damaged archives are refused, and the
// archiver is left closed.
TEST_P(StrictOpenTest, DamagedArchiveIsRefused) {
  TZipArchiver arc(nullptr);
  arc.SetOpenCorruptedArchives(false);
  arc.SetFileName(Fixture(GetParam().file));
  // No case expects -2, so an open that raises nothing fails the comparison below. NativeOf would
  // not do here: it lets EReadError through and returns -1 for no error.
  int32_t native = -2;
  try {
    arc.OpenArchive(0);
  } catch (const EZAException& e) {
    native = e.NativeError;
  } catch (const EReadError&) {
    native = -1;
  }
  EXPECT_EQ(native, GetParam().native);
  EXPECT_FALSE(arc.Active());
  // A refused open must leave no half-read directory behind, and must not change the setting the
  // caller made.
  EXPECT_EQ(TZAArchiverInternals::Directory(arc), nullptr);
  EXPECT_TRUE(arc.OpenCorruptedArchives() == false);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StrictOpenTest,
                         ::testing::Values(StrictCase{"damaged_cd_cut.zip", 48},
                                           StrictCase{"damaged_no_end.zip", 48},
                                           StrictCase{"not_an_archive.zip", 48},
                                           StrictCase{"damaged_zip64_no_end.zip", 40},
                                           StrictCase{"damaged_truncated_entries.zip", -1}));

// The number for a file that is no archive depends on the setting: 35 here, 48 in StrictOpenTest.
// The Zip64 fixture gives 40 in both. The second open also shows that the archiver can be used
// again after a failure.
TEST(ArchiveOpeningTest, NonArchiveIsNative35WhenRebuildIsAllowed) {
  TZipArchiver arc(nullptr);
  arc.SetFileName(Fixture("not_an_archive.zip"));
  EXPECT_EQ(NativeOf([&] { arc.OpenArchive(0); }), 35);
  EXPECT_FALSE(arc.Active());
  arc.SetFileName(Fixture("damaged_zip64_no_end.zip"));
  EXPECT_EQ(NativeOf([&] { arc.OpenArchive(0); }), 40);
}

TEST(ArchiveOpeningTest, AfterOpenFiresOncePerSuccessfulOpen) {
  TZipArchiver arc(nullptr);
  int fired = 0;
  // The handler runs when the archiver is already active, so it may use the open archive.
  arc.SetAfterOpen([&](TZABaseArchiver& sender) {
    EXPECT_EQ(&sender, &arc);
    EXPECT_TRUE(sender.Active());
    ++fired;
  });
  arc.SetFileName(Fixture("infozip.zip"));
  arc.OpenArchive(0);
  // Opening again without closing counts as a new open. With the failed one below the sum is 1 + 1
  // + 0 = 2.
  arc.OpenArchive(0);
  arc.SetFileName(Fixture("not_an_archive.zip"));
  EXPECT_EQ(NativeOf([&] { arc.OpenArchive(0); }), 35);
  EXPECT_EQ(fired, 2);
}

// Only the extension counts, in capitals or not; "exe" at the start of a folder's name does not.
TEST(ArchiveOpeningTest, SelfExtractorIsRecognisedByItsExtension) {
  EXPECT_TRUE(TZABaseArchiver::IsSFXArchive(u"C:\\kit\\SETUP.EXE"));
  EXPECT_TRUE(TZABaseArchiver::IsSFXArchive(u"setup.exe"));
  EXPECT_FALSE(TZABaseArchiver::IsSFXArchive(u"kit.zip"));
  EXPECT_FALSE(TZABaseArchiver::IsSFXArchive(u"exe.dir\\kit"));
}

TEST(ArchiveOpeningTest, IsValidArchiveFileAnswersWithoutLeavingAnythingOpen) {
  TZipArchiver arc(nullptr);
  arc.SetFileName(Fixture("not_an_archive.zip"));
  EXPECT_FALSE(arc.IsValidArchiveFile());
  // A missing file is answered with false, not with an exception.
  arc.SetFileName(Fixture("missing.zip"));
  EXPECT_FALSE(arc.IsValidArchiveFile());
  arc.SetFileName(Fixture("infozip.zip"));
  EXPECT_TRUE(arc.IsValidArchiveFile());
  EXPECT_FALSE(arc.Active());
  EXPECT_EQ(TZAArchiverInternals::Directory(arc), nullptr);
  EXPECT_TRUE(arc.OpenCorruptedArchives());
  // Intact local headers without an end record, items that test sound.
  arc.SetFileName(Fixture("damaged_cd_cut.zip"));
  EXPECT_TRUE(arc.IsValidArchiveFile());
  EXPECT_FALSE(arc.Active());
  EXPECT_TRUE(arc.OpenCorruptedArchives());
  // An open archive answers at once.
  arc.OpenArchive(0);
  // The new name is ignored while an archive is open: this same file was answered with false
  // above.
  arc.SetFileName(Fixture("not_an_archive.zip"));
  EXPECT_TRUE(arc.IsValidArchiveFile());
}

// The CRC field starts at byte 14 of a local header, after the signature (4 bytes) and five 2-byte
// fields. XOR with a non-zero value is certain to change it.
TEST(ArchiveOpeningTest, IsValidArchiveFileSaysNoWhenARebuiltItemFailsItsTest) {
  test::ZipEntry entry;
  entry.name = "a.txt";
  entry.content = "hello";
  // A wrong CRC in the local header, which is all a rebuild has.
  entry.patchLocal = [](std::string& header) { header[14] ^= 0x5A; };
  test::BuiltZip zip = test::ZipBuilder().Add(entry).Build();
  // Cuts off the central directory and the end record, so that only a rebuild from the local
  // header can find the item.
  zip.bytes.resize(static_cast<size_t>(zip.centralDirOffset));
  test::ScratchFolder folder("valid-bad-crc");
  TZipArchiver arc(nullptr);
  arc.SetFileName(folder.Write("bad.zip", zip.bytes));
  EXPECT_FALSE(arc.IsValidArchiveFile());
  // No handler was set here, so none may remain after the check has met a failing item.
  EXPECT_FALSE(arc.OnProcessFileFailure());
  EXPECT_FALSE(arc.Active());
}

}  // namespace
}  // namespace morvane
