/*
 * Runs the archiver from end to end: an archive is built in memory or taken from the fixtures,
 * opened from a real file, extracted into "dest" and compared with what is on disk. ExtractionTest
 * supplies the temporary folder, the archiver and a failure handler that records events and gives
 * scripted answers; most other test classes build on it. The disk-full tests have a setup of their
 * own, because their archiver needs a platform whose files write short. Options and handlers must
 * be set before the extraction call they are meant to affect.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/zip_builder.h"
#include "folder_contents.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/streams.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"
#include "platform/temp_folder.h"
#include "test_data.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::FilesBelow;
using test::ReadFile;

// One failure event as the handler saw it. The tests compare the native number, which is finer
// than the general error code.
struct Failure {
  std::u16string fileName;
  int32_t nativeError;
  std::u16string message;
};

// An archive file and a destination folder "dest" side by side in a fresh
// temporary folder, and an archiver that records its failure events.
class ExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(folder_.System("dest")); }

  void Open(const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so all bytes are on disk before
    // OpenFile opens the archive.
    std::ofstream(folder_.System("a.zip"), std::ios::binary) << bytes;
    OpenFile(folder_.Engine("a.zip"));
  }
  void OpenFile(const std::u16string& fileName) {
    arc_.SetFileName(fileName);
    arc_.OpenArchive(0);
    arc_.SetBaseDir(folder_.Engine("dest"));
    // Set after opening, so failures_ holds only what later operations report. An error while
    // opening reaches the test as an exception.
    arc_.SetOnProcessFileFailure([this](TZABaseArchiver&, const std::u16string& name,
                                        TZAProcessOperation, int32_t native, int32_t,
                                        const std::u16string& message, TZAAction& action) {
      failures_.push_back({name, native, message});
      // Answers are used up from the front, one for each event. Once none is left the answer is
      // fxaIgnore, which lets the batch go on with the next item.
      action = failureAnswers_.empty() ? fxaIgnore : failureAnswers_.front();
      if (!failureAnswers_.empty()) failureAnswers_.erase(failureAnswers_.begin());
    });
  }
  // Names are UTF-8; a narrow path on Windows would read them as ANSI.
  fs::path Dest(const std::string& name = "") const {
    return fs::path(folder_.System("dest")) / fs::path(FromUtf8(name));
  }

  // System gives paths for the standard library, Engine the same paths in the form the archiver
  // takes, with backslashes. The folder is declared before arc_, so the archiver is destroyed
  // before the folder that holds its open file.
  test::TempFolder folder_;
  TZipArchiver arc_{nullptr};
  std::vector<Failure> failures_;
  // Scripted replies for the next failures; a test that needs a retry or an abort fills this
  // before it extracts.
  std::vector<TZAAction> failureAnswers_;
};

// Method 8 is deflate, the default here; 0 stores the content as it is, which folder items and
// tests about exact sizes use.
test::ZipEntry Entry(const std::string& name, const std::string& content, uint16_t method = 8) {
  test::ZipEntry e;
  e.name = name;
  e.content = content;
  e.method = method;
  return e;
}

// --- Archives made by real tools ----------------------------------------------

class ToolArchiveTest : public ExtractionTest, public ::testing::WithParamInterface<const char*> {
 protected:
  static fs::path Fixtures() { return test::TestData() / "fixtures" / "extraction"; }
};

TEST_P(ToolArchiveTest, ExtractsByteExactWithFoldersTimesAndAttributes) {
  OpenFile((Fixtures() / GetParam()).u16string());
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());

  const fs::path tree = Fixtures() / "tree";
  // Comparing the whole lists shows a missing file as well as one too many.
  EXPECT_EQ(FilesBelow(Dest()), FilesBelow(tree));
  EXPECT_TRUE(fs::is_directory(Dest("docs")));
  Platform& platform = Platform::Default();
  // An MS-DOS date in the high half and time in the low half, here 2019-03-04 05:06:08. Years
  // count from 1980 and seconds are halved, so 39, 3, 4 and 5, 6, 4 are packed.
  const int32_t age = int32_t(uint32_t(((2019 - 1980) << 9) | (3 << 5) | 4) << 16 |
                              ((5 << 11) | (6 << 5) | (8 / 2)));
  for (const std::string& name : FilesBelow(tree)) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(Dest(name)), ReadFile(tree / name));
    const std::u16string engineName = folder_.Engine("dest/" + name);
    EXPECT_EQ(ZAFileAge(platform, engineName), age);
    TZAArchiveItem item;
    std::string stored = name;
    ASSERT_TRUE(arc_.FindFirst(FromUtf8(stored), item, DefaultSearchAttr, u""));
    // Every maker here runs on Unix and keeps the file's mode (0444 for the
    // library) in the high half; not all of them set the DOS bit as well.
    const uint32_t mode = item.ExternalFileAttributes >> 16;
    // A file counts as read-only when no write bit is set: 0444 & 0222 is 0, 0644 & 0222 is not.
    // Without a mode the DOS bit decides. The bool converts to 1, the value of the DOS read-only
    // bit, so both branches compare with the attribute read back below.
    const uint32_t readOnly =
        mode != 0 ? (mode & 0222) == 0 : item.ExternalFileAttributes & faReadOnly;
    EXPECT_EQ(uint32_t(ZAGetFileAttr(platform, engineName) & faReadOnly), readOnly);
  }
}

// Testing decodes like extraction does, but has to leave the destination empty.
TEST_P(ToolArchiveTest, TestsCleanWithoutWritingAnything) {
  OpenFile((Fixtures() / GetParam()).u16string());
  arc_.TestFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  EXPECT_TRUE(FilesBelow(Dest()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Makers, ToolArchiveTest,
    ::testing::Values("infozip.zip", "sevenzip.zip", "bsdtar.zip", "pyzipfile.zip"),
    [](const auto& caseInfo) {
      // Test names may not hold a dot, so "infozip.zip" becomes "infozip".
      return std::string(caseInfo.param).substr(0, std::string(caseInfo.param).find('.'));
    });

// --- Archives made on Unix ---------------------------------------------------

struct UnixMaker {
  const char* file;
  // The maker keeps exact times in an extra field (else only MS-DOS times,
  // whose seconds are even and whose clock is local).
  bool exactTimes;
  // Whether the archive holds inside.lnk and outside.lnk; the link tests are skipped for a maker
  // without them.
  bool hasLinks;
};

class UnixArchiveTest : public ExtractionTest, public ::testing::WithParamInterface<UnixMaker> {
 protected:
  // 2021-03-04 05:06:07 UTC for the files, 2020-01-02 03:04:05 UTC for docs.
  static constexpr int64_t kFileTime = 1614834367;
  // Both times have an odd second, so an MS-DOS time with its two-second steps can't hit them by
  // chance.
  static constexpr int64_t kFolderTime = 1577934245;

  // What the item's file should get: the exact time, or else the MS-DOS
  // time. zipfile rounds its seconds down, and the fixtures were made under
  // TZ=UTC, so its fields are the UTC ones, which the engine reads as local.
  int64_t Expected(int64_t exact) const {
    // With an extra field the time must match to the second; the rest of the function works out
    // what the coarser MS-DOS fields lead to.
    if (GetParam().exactTimes) return exact;
    using namespace std::chrono;
    // Rounds down to an even second: 1614834367 becomes 1614834366, that is 05:06:06.
    const sys_seconds dosTime{seconds(exact - exact % 2)};
    const sys_days day = floor<days>(dosTime);
    const year_month_day date{day};
    const hh_mm_ss clock{dosTime - day};
    const TCalendarTime dosFields{
        int(date.year()),           int(unsigned(date.month())),  int(unsigned(date.day())),
        int(clock.hours().count()), int(clock.minutes().count()), int(clock.seconds().count())};
    int64_t result = 0;
    // The fields are read as local time, so the expected value depends on the zone of the machine
    // that runs the test. Asking the platform keeps the test independent of that zone.
    EXPECT_TRUE(Platform::Default().LocalToUtc(dosFields, result));
    return result;
  }

  // If the time can't be read the check fails here, and the 0 returned makes the caller's
  // comparison fail too.
  int64_t TimeOf(const std::string& name) const {
    int64_t time = 0;
    EXPECT_TRUE(Platform::Default().GetLastWriteTime(folder_.Engine("dest/" + name), time));
    return time;
  }
};

TEST_P(UnixArchiveTest, NamesContentAndTimesComeOutExact) {
  OpenFile((test::TestData() / "fixtures" / "unix" / GetParam().file).u16string());
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  const std::pair<std::string, std::string> files[] = {
      {"caf\xC3\xA9.txt", "caf\xC3\xA9\n"},
      {"run.sh", "#!/bin/sh\necho hello\n"},
      {"secret.txt", "secret\n"},
      {"docs/readme.txt", "read me\n"},
  };
  for (const auto& [name, content] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(Dest(name)), content);
    EXPECT_EQ(TimeOf(name), Expected(kFileTime));
  }
  EXPECT_TRUE(fs::is_directory(Dest("docs")));
  // Writing readme.txt into docs renews the folder's own time, so this holds only if the folder's
  // time is set after its content.
  EXPECT_EQ(TimeOf("docs"), Expected(kFolderTime));
}

// Modes and links are POSIX matters; Windows keeps read-only only.
bool PosixFileSystem() { return fs::path::preferred_separator == '/'; }

TEST_P(UnixArchiveTest, FilesGetTheirPermissionBits) {
  if (!PosixFileSystem()) GTEST_SKIP() << "no Unix modes here";
  OpenFile((test::TestData() / "fixtures" / "unix" / GetParam().file).u16string());
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  using fs::perms;
  // These are the modes 0755, 0600 and 0644. Three different values show that the bits come from
  // the archive and not from the default for new files.
  const std::pair<std::string, perms> modes[] = {
      {"run.sh", perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                     perms::others_exec},
      {"secret.txt", perms::owner_read | perms::owner_write},
      {"caf\xC3\xA9.txt",
       perms::owner_read | perms::owner_write | perms::group_read | perms::others_read},
  };
  for (const auto& [name, mode] : modes) {
    EXPECT_EQ(fs::status(Dest(name)).permissions(), mode) << name;
  }
}

TEST_P(UnixArchiveTest, LinksAreMadeOnlyWhenTheyStayInside) {
  if (!PosixFileSystem()) GTEST_SKIP() << "no links here";
  if (!GetParam().hasLinks) GTEST_SKIP() << "this maker packs no links";
  // Links are restored only on request; the test after this one covers the same archives with the
  // option left alone.
  arc_.Options().RestoreSymLinks = true;
  OpenFile((test::TestData() / "fixtures" / "unix" / GetParam().file).u16string());
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  // Only the link that points out of the destination fails. The handler ignores it, and the other
  // items still come out.
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].fileName, u"outside.lnk");
  EXPECT_EQ(failures_[0].nativeError, 19);
  // symlink_status looks at the link itself. Plain exists would follow it and report a link with a
  // missing target as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Dest("outside.lnk"))));
  ASSERT_TRUE(fs::is_symlink(Dest("inside.lnk")));
  EXPECT_EQ(fs::read_symlink(Dest("inside.lnk")).string(), "caf\xC3\xA9.txt");
}

TEST_P(UnixArchiveTest, WithoutTheOptionLinksAreFilesHoldingTheTarget) {
  if (!GetParam().hasLinks) GTEST_SKIP() << "this maker packs no links";
  OpenFile((test::TestData() / "fixtures" / "unix" / GetParam().file).u16string());
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  // The target is mere content here, so a path that leads outside is no failure. Had a link been
  // made, this would read the file it points to instead.
  EXPECT_EQ(ReadFile(Dest("outside.lnk")), "../../etc/hostname");
}

INSTANTIATE_TEST_SUITE_P(Makers, UnixArchiveTest,
                         ::testing::Values(UnixMaker{"infozip.zip", true, true},
                                           UnixMaker{"sevenzip.zip", true, true},
                                           UnixMaker{"pyzipfile.zip", false, false}),
                         [](const auto& caseInfo) {
                           const std::string file = caseInfo.param.file;
                           return file.substr(0, file.find('.'));
                         });

// --- Stored names that would leave the destination --------------------------

constexpr const char16_t* kClimbs = u"\"..\" would leave the folder";
constexpr const char16_t* kAbsolute = u"The name is absolute";

// One stored name that must not decide where a file lands, with the outcome for both settings of
// CreateDirs.
struct HostileName {
  const char* testName;
  std::string stored;
  // What CreateDirs false writes below the destination; empty: it fails.
  std::string flattened;
  // The rule the failure names.
  std::u16string reason = kClimbs;
};

class HostileNameTest : public ExtractionTest, public ::testing::WithParamInterface<HostileName> {
 protected:
  // Everything outside "dest" must stay as it was: the archive only.
  void ExpectNothingOutsideDest() {
    std::vector<std::string> outside;
    for (const auto& entry : fs::recursive_directory_iterator(folder_.System())) {
      const std::string rel = fs::relative(entry.path(), folder_.System()).generic_string();
      // rfind with position 0 tests whether the path starts with "dest/", so a neighbour such as
      // "destination" would still count as outside.
      if (rel != "a.zip" && rel != "dest" && rel.rfind("dest/", 0) != 0) outside.push_back(rel);
    }
    // The streamed part is evaluated only when the check fails, and then the list has a first
    // element, so front() is valid.
    EXPECT_TRUE(outside.empty()) << outside.front();
  }
};

TEST_P(HostileNameTest, FailsWithCreateDirsAndNeverWritesOutside) {
  Open(test::ZipBuilder().Add(Entry(GetParam().stored, "payload")).Build().bytes);
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  // One archive item gives one failure: the name is refused as a whole, not repaired and then
  // written somewhere else.
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].nativeError, 19);
  EXPECT_NE(failures_[0].message.find(GetParam().reason), std::u16string::npos)
      << ToUtf8(failures_[0].message);
  EXPECT_TRUE(FilesBelow(Dest()).empty());
  ExpectNothingOutsideDest();
}

TEST_P(HostileNameTest, KeepsOnlyTheFileNameWithoutCreateDirs) {
  // Now the folder part of the name is dropped before the destination is built, so a climb or a
  // drive in it no longer matters.
  arc_.Options().CreateDirs = false;
  Open(test::ZipBuilder().Add(Entry(GetParam().stored, "payload")).Build().bytes);
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  // "a/.." has ".." as its last part, which can't name a file, so the item fails in this mode too.
  if (GetParam().flattened.empty()) {
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_EQ(failures_[0].nativeError, 19);
    EXPECT_TRUE(FilesBelow(Dest()).empty());
  } else {
    EXPECT_TRUE(failures_.empty());
    EXPECT_EQ(FilesBelow(Dest()), std::vector<std::string>{GetParam().flattened});
  }
  ExpectNothingOutsideDest();
}

// DeepClimb goes down two folders and up three, ending one above dest. Windows drops blanks and
// dots at the end of a name, so ".. " and "..." are refused like "..". "C:drive.txt" has no
// separator, yet counts as absolute because of its drive, and the drive is cut off in the
// flattened name.
INSTANTIATE_TEST_SUITE_P(
    Names, HostileNameTest,
    ::testing::Values(HostileName{"DotDotSlash", "../evil.txt", "evil.txt"},
                      HostileName{"DotDotBackslash", "..\\evil.txt", "evil.txt"},
                      HostileName{"DeepClimb", "a/b/../../../up.txt", "up.txt"},
                      HostileName{"LeadingSlash", "/abs.txt", "abs.txt", kAbsolute},
                      HostileName{"LeadingBackslash", "\\abs.txt", "abs.txt", kAbsolute},
                      HostileName{"DriveSlash", "C:/drive.txt", "drive.txt", kAbsolute},
                      HostileName{"DriveRelative", "C:drive.txt", "drive.txt", kAbsolute},
                      HostileName{"Network", "\\\\server\\share\\net.txt", "net.txt", kAbsolute},
                      HostileName{"TrailingDotDot", "a/..", ""},
                      HostileName{"DotDotWithBlank", "../x/.. /y.txt", "y.txt"},
                      HostileName{"ThreeDots", ".../z.txt", "z.txt"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

// --- Links already in the destination ----------------------------------------

struct PlantedLink {
  const char* testName;
  std::string link;    // below dest
  std::string target;  // below the temporary folder
  std::string item;
  int32_t nativeError;  // 0: the item is extracted, as a file of its own
};

// Beside dest an "outside" folder holds a read-only "victim"; a link in dest
// aims there, and whatever the item does, outside stays as it was.
class PlantedLinkTest : public ExtractionTest, public ::testing::WithParamInterface<PlantedLink> {
 protected:
  void SetUp() override {
    // Creates dest first, because the test puts its link in there.
    ExtractionTest::SetUp();
    fs::create_directory(folder_.System("outside"));
    folder_.Write("outside/victim", "victim");
    // Comes after the write, which a read-only file would refuse.
    fs::permissions(folder_.System("outside/victim"), kReadOnly);
  }
  static constexpr fs::perms kReadOnly =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
};

TEST_P(PlantedLinkTest, NothingIsWrittenThroughIt) {
  std::error_code error;
  // The overload with an error code doesn't throw, so a system or account that may not make links
  // skips the test.
  fs::create_symlink(folder_.System(GetParam().target), Dest(GetParam().link), error);
  if (error) GTEST_SKIP() << "no symbolic links here: " << error.message();
  // With overwriting and read-only replacement both allowed, no overwrite rule can be what spares
  // the victim; only the treatment of the link can.
  arc_.Options().OverwriteMode = omAlways;
  arc_.Options().ReplaceReadOnly = true;
  Open(test::ZipBuilder().Add(Entry(GetParam().item, "payload")).Build().bytes);
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");

  if (GetParam().nativeError == 0) {
    EXPECT_TRUE(failures_.empty());
    // symlink_status shows that the link itself was replaced by a regular file, not that it leads
    // to one.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Dest(GetParam().item))));
    EXPECT_EQ(ReadFile(Dest(GetParam().item)), "payload");
  } else {
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_EQ(failures_[0].nativeError, GetParam().nativeError);
  }
  EXPECT_EQ(FilesBelow(folder_.System("outside")), std::vector<std::string>{"victim"});
  EXPECT_EQ(ReadFile(folder_.System("outside/victim")), "victim");
  // Compares the mode as well, since ReplaceReadOnly could have cleared it through the link
  // without touching the content.
  EXPECT_EQ(fs::status(folder_.System("outside/victim")).permissions() & fs::perms::all, kReadOnly);
}

// A link used as a folder on the way fails with 20, a link whose target doesn't exist with 19. A
// link to an existing file is replaced by the item, and the file it pointed to stays as it was.
INSTANTIATE_TEST_SUITE_P(
    Links, PlantedLinkTest,
    ::testing::Values(PlantedLink{"FolderLink", "evil", "outside", "evil/pwned.txt", 20},
                      PlantedLink{"DanglingLink", "x", "outside/created.txt", "x", 19},
                      PlantedLink{"LinkToReadOnlyFile", "y", "outside/victim", "y", 0}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

// 32,700 components of one letter: far beyond any system's path limit. It
// fails at once, before a folder is made, instead of making every prefix.
TEST_F(ExtractionTest, NameBeyondThePathLimitFailsBeforeAnythingIsMade) {
  std::string name;
  // Gives 65400 characters and "f" makes 65401, which still fits the 16-bit name length of a ZIP
  // header.
  for (int i = 0; i < 32700; ++i) name += "a/";
  Open(test::ZipBuilder().Add(Entry(name + "f", "deep")).Build().bytes);
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].nativeError, 19);
  EXPECT_TRUE(fs::is_empty(Dest()));
}

TEST_F(ExtractionTest, ComponentOf256CharactersFailsBeforeAnythingIsMade) {
  // The too-long part comes second. An empty dest shows that the whole name is checked before the
  // folder "a" is made.
  Open(test::ZipBuilder().Add(Entry("a/" + std::string(256, 'n') + "/f", "x")).Build().bytes);
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].nativeError, 19);
  EXPECT_TRUE(fs::is_empty(Dest()));
}

// --- Folders, overwrite rules and events --------------------------------------

TEST_F(ExtractionTest, FolderItemsAndCreateDirs) {
  const std::string bytes = test::ZipBuilder()
                                .Add([] {
                                  auto e = Entry("docs/", "", 0);
                                  // 0x10 is the MS-DOS directory attribute.
                                  e.externalAttr = 0x10;
                                  return e;
                                }())
                                .Add(Entry("bin/fbclient.dll", "dll"))
                                .Build()
                                .bytes;
  Open(bytes);
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(fs::is_directory(Dest("docs")));
  EXPECT_EQ(ReadFile(Dest("bin/fbclient.dll")), "dll");

  // Starts the second run from an empty destination, so that nothing from the first can be
  // mistaken for its result. The folder is made again because BaseDir still names it.
  fs::remove_all(Dest());
  fs::create_directory(Dest());
  // Without CreateDirs a folder item is passed over without a failure, and a file keeps only its
  // last name part.
  arc_.Options().CreateDirs = false;
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_EQ(FilesBelow(Dest()), std::vector<std::string>{"fbclient.dll"});
  EXPECT_FALSE(fs::exists(Dest("docs")));
  EXPECT_TRUE(failures_.empty());
}

// Makes a folder item known by its attribute; whether the name ends in a slash is left to the
// caller.
test::ZipEntry FolderByAttribute(const std::string& name) {
  test::ZipEntry e = Entry(name, "", 0);
  e.externalAttr = 0x10;
  return e;
}

// MS-DOS and some Windows tools mark folder items by the attribute alone.
TEST_F(ExtractionTest, FolderItemWithoutTrailingSlashCreatesTheWholeFolder) {
  Open(test::ZipBuilder()
           .Add(FolderByAttribute("abc/jkl"))
           .Add(FolderByAttribute("empty"))
           .Build()
           .bytes);
  // "*.*" also selects names without a dot, such as "empty".
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  EXPECT_TRUE(fs::is_directory(Dest("abc/jkl")));
  EXPECT_TRUE(fs::is_directory(Dest("empty")));

  // A file in the folder's place is a failure, not a silent success.
  fs::remove_all(Dest("empty"));
  std::ofstream(Dest("empty")) << "file";
  // The folder abc/jkl is still there from the first run and causes no failure; only "empty", now
  // a file, does.
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].fileName, u"empty");
  EXPECT_EQ(failures_[0].nativeError, 20);
}

// A folder's time changes with every entry written into it, so folder items
// get theirs when the batch ends, also when they come before their content.
TEST_F(ExtractionTest, FolderTimesAreSetAfterTheirContent) {
  constexpr int32_t kDocsTime = 1577934245;  // 2020-01-02 03:04:05 UTC
  test::ZipEntry docs = FolderByAttribute("docs/");
  // The two folders take their time from different sources: docs from a timestamp field with an
  // odd second, plain from the MS-DOS fields of its header.
  docs.centralExtra = test::TimestampField(kDocsTime);
  test::ZipEntry plain = FolderByAttribute("plain");
  plain.date = (40 << 9) | (1 << 5) | 2;  // 2020-01-02 03:04:06 local
  // Seconds are stored halved, so 3 stands for 06.
  plain.time = (3 << 11) | (4 << 5) | 3;
  Open(test::ZipBuilder()
           .Add(docs)
           .Add(plain)
           .Add(Entry("docs/a.txt", "a"))
           .Add(Entry("plain/b.txt", "b"))
           .Build()
           .bytes);
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  Platform& platform = Platform::Default();
  int64_t time = 0;
  ASSERT_TRUE(platform.GetLastWriteTime(folder_.Engine("dest/docs"), time));
  EXPECT_EQ(time, kDocsTime);
  int64_t plainTime = 0;
  // The same local-to-UTC conversion gives the expected value, so the test holds in any time zone.
  ASSERT_TRUE(DosDateTimeToUtc(platform, plain.date, plain.time, plainTime));
  ASSERT_TRUE(platform.GetLastWriteTime(folder_.Engine("dest/plain"), time));
  EXPECT_EQ(time, plainTime);
}

TEST_F(ExtractionTest, PlainNameWithoutRecursionExtractsOneItem) {
  Open(test::ZipBuilder()
           .Add(Entry("bin/fbclient.dll", "dll"))
           .Add(Entry("fbclient.dll", "root"))
           .Build()
           .bytes);
  // Without recursion the mask must match the whole path, so the item of the same name in the root
  // is not taken. The backslash in the mask matches the stored slash.
  arc_.Options().Recurse = false;
  int overallStarts = 0;
  arc_.SetOnOverallProgress([&](TZABaseArchiver&, double, TZAProcessOperation,
                                TZAProgressPhase phase,
                                bool&) { overallStarts += phase == ppStart; });
  arc_.ExtractFiles(u"bin\\fbclient.dll", DefaultSearchAttr, u"");
  EXPECT_EQ(FilesBelow(Dest()), std::vector<std::string>{"bin/fbclient.dll"});
  arc_.ExtractFiles(u"absent.dll", DefaultSearchAttr, u"");
  // Covers both calls: the one that matches nothing sends no start event and reports no failure
  // either.
  EXPECT_EQ(overallStarts, 1);
  EXPECT_TRUE(failures_.empty());
}

// Reports a folder of the test's own as the process's current folder.
class CurrentDirPlatform : public PlatformWrapper {
 public:
  explicit CurrentDirPlatform(std::u16string dir)
      : PlatformWrapper(Platform::Default()), dir_(std::move(dir)) {}
  // Only this answer is replaced; the other calls go on to the default platform.
  std::u16string CurrentDir() override { return dir_; }

 private:
  std::u16string dir_;
};

TEST_F(ExtractionTest, EmptyBaseDirMeansTheCurrentFolder) {
  std::ofstream(folder_.System("a.zip"), std::ios::binary)
      << test::ZipBuilder().Add(Entry("x/y.txt", "y")).Build().bytes;
  // Declared before the archiver that uses it, so it is destroyed after it. BaseDir is left unset
  // on purpose, and the item must land in the folder that CurrentDir reports.
  CurrentDirPlatform platform(folder_.Engine("dest"));
  TZipArchiver arc(nullptr, platform);
  arc.SetFileName(folder_.Engine("a.zip"));
  arc.OpenArchive(0);
  arc.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_EQ(FilesBelow(Dest()), std::vector<std::string>{"x/y.txt"});
}

struct OverwriteCase {
  const char* testName;
  TZAOverwriteMode mode;
  int targetAgeOffsetDays;  // target's date relative to the item's
  // What the handler answers; it matters only for omPrompt, since the other modes must not ask.
  bool promptAnswer;
  bool replaced;
};

class OverwriteTest : public ExtractionTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteTest, AppliesTheModeToAnExistingTarget) {
  const OverwriteCase& c = GetParam();
  test::ZipEntry e = Entry("f.txt", "new");
  // The item is dated 2020-06-15 12:00 local time.
  e.date = uint16_t(((2020 - 1980) << 9) | (6 << 5) | 15);
  e.time = uint16_t(12 << 11);
  Open(test::ZipBuilder().Add(e).Build().bytes);
  // The stream is closed within this statement. A write at a later close would renew the file's
  // time after it is set below.
  std::ofstream(Dest("f.txt")) << "old";
  int64_t utc = 0;
  ASSERT_TRUE(DosDateTimeToUtc(Platform::Default(), e.date, e.time, utc));
  // An offset of 0 gives the target the item's own time once that is converted to UTC; -1 makes it
  // 86400 seconds older.
  fs::last_write_time(Dest("f.txt"),
                      fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(
                          std::chrono::seconds(utc + c.targetAgeOffsetDays * 86400))));
  int prompts = 0;
  arc_.SetOnConfirmOverwrite(
      [&](TZABaseArchiver&, const std::u16string& source, std::u16string& dest, bool& confirm) {
        ++prompts;
        // The question starts out as "no", so a handler that does nothing keeps the existing file.
        EXPECT_FALSE(confirm);
        EXPECT_EQ(source, u"f.txt");
        EXPECT_EQ(dest, folder_.Engine("dest") + u"\\f.txt");
        confirm = c.promptAnswer;
      });
  arc_.Options().OverwriteMode = c.mode;
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_EQ(ReadFile(Dest("f.txt")), c.replaced ? "new" : "old");
  EXPECT_EQ(prompts, c.mode == omPrompt ? 1 : 0);
  EXPECT_TRUE(failures_.empty());
}

// At equal age neither omIfNewer nor omIfOlder replaces the target: both comparisons are strict.
INSTANTIATE_TEST_SUITE_P(
    Modes, OverwriteTest,
    ::testing::Values(OverwriteCase{"Always", omAlways, 0, false, true},
                      OverwriteCase{"Never", omNever, -1, false, false},
                      OverwriteCase{"PromptYes", omPrompt, 0, true, true},
                      OverwriteCase{"PromptNo", omPrompt, 0, false, false},
                      OverwriteCase{"IfNewerTargetOlder", omIfNewer, -1, false, true},
                      OverwriteCase{"IfNewerTargetNewer", omIfNewer, 1, false, false},
                      OverwriteCase{"IfNewerSameAge", omIfNewer, 0, false, false},
                      OverwriteCase{"IfOlderTargetNewer", omIfOlder, 1, false, true},
                      OverwriteCase{"IfOlderTargetOlder", omIfOlder, -1, false, false},
                      OverwriteCase{"IfOlderSameAge", omIfOlder, 0, false, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

TEST_F(ExtractionTest, ReadOnlyTargetIsReplacedOnlyWhenAllowed) {
  Open(test::ZipBuilder().Add(Entry("ro.txt", "new")).Build().bytes);
  std::ofstream(Dest("ro.txt")) << "old";
  ASSERT_TRUE(ZASetFileAttr(Platform::Default(), folder_.Engine("dest/ro.txt"), faReadOnly));
  // A read-only target that may not be replaced is passed over; it is not reported as a failure.
  arc_.Options().ReplaceReadOnly = false;
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_EQ(ReadFile(Dest("ro.txt")), "old");
  arc_.Options().ReplaceReadOnly = true;
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_EQ(ReadFile(Dest("ro.txt")), "new");
  EXPECT_TRUE(failures_.empty());
}

TEST_F(ExtractionTest, CrcMismatchDeletesThePartialFileAndRetryDecodesAgain) {
  test::ZipEntry bad = Entry("bad.txt", std::string(5000, 'x'));
  // Offset 16 of the directory header holds the CRC-32. The data itself stays intact, so decoding
  // succeeds and only the final comparison fails.
  bad.patchCentral = [](std::string& h) { test::Poke(h, 16, test::Le32(0x12345678)); };
  Open(test::ZipBuilder().Add(Entry("good.txt", "good")).Add(bad).Build().bytes);
  int decodes = 0;
  arc_.SetOnFileProgress([&](TZABaseArchiver&, const std::u16string& name, double,
                             TZAProcessOperation, TZAProgressPhase phase, bool&) {
    if (name == u"bad.txt" && phase == ppProcess) ++decodes;
  });
  // The first failure is answered with a retry, the second ends the item; hence two failure events
  // for one item.
  failureAnswers_ = {fxaRetry, fxaIgnore};
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  ASSERT_EQ(failures_.size(), 2u);
  EXPECT_EQ(failures_[0].fileName, u"bad.txt");
  EXPECT_EQ(failures_[0].nativeError, 8);
  // A pass may report progress more than once, so this is a lower bound: at least one event for
  // each of the two passes.
  EXPECT_GE(decodes, 2);
  EXPECT_EQ(FilesBelow(Dest()), std::vector<std::string>{"good.txt"});

  failures_.clear();
  arc_.SetExtractCorruptedFiles(true);
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  // The content is right because only the checksum was changed; accepting the item keeps the file
  // that was deleted before.
  EXPECT_EQ(ReadFile(Dest("bad.txt")), std::string(5000, 'x'));
}

// --- An existing file outlives every item that does not end intact ---------

enum class Ending {
  kDamaged,
  // The same damage as kDamaged, but the failure is answered with an abort, which has to clean up
  // as well.
  kAbortAfterDamage,
  kNoPassword,
  kWrongPassword,
  // The item itself is whole; the progress handler stops it while its data is being decoded.
  kCancelled,
  kKeptCorrupted
};

struct EndingCase {
  const char* testName;
  Ending ending;
};

class ExistingFileTest : public ExtractionTest, public ::testing::WithParamInterface<EndingCase> {
 protected:
  // The item text.txt as the case needs it: encrypted, damaged or whole.
  std::string ArchiveFor(Ending ending) {
    // The builder's items are not encrypted, so the password cases use a fixture, which also holds
    // an item text.txt.
    if (ending == Ending::kNoPassword || ending == Ending::kWrongPassword)
      return ReadFile(test::TestData() / "fixtures" / "encryption" / "classic_zip.zip");
    test::ZipEntry item = Entry("text.txt", std::string(300000, 'n'));
    if (ending != Ending::kCancelled)
      item.patchCentral = [](std::string& h) { test::Poke(h, 16, test::Le32(0x12345678)); };
    return test::ZipBuilder().Add(item).Build().bytes;
  }
  // The answers that end the item as the case wants.
  void Arrange(Ending ending) {
    arc_.SetOnPassword([ending, asked = 0](TZABaseArchiver&, const std::u16string&,
                                           std::string& password, bool& skip) mutable {
      // Without a password the item is skipped at the first question. With a wrong one the counter
      // lets "wrong" through once and skips from the second question on, so the operation can't go
      // on asking forever.
      skip = ending == Ending::kNoPassword || asked++ > 0;
      password = "wrong";
    });
    arc_.SetOnFileProgress([ending](TZABaseArchiver&, const std::u16string&, double,
                                    TZAProcessOperation, TZAProgressPhase phase, bool& cancel) {
      // Assigned on every event, so the flag is true only in the decoding phase of the cancelled
      // case.
      cancel = ending == Ending::kCancelled && phase == ppProcess;
    });
    if (ending == Ending::kAbortAfterDamage) failureAnswers_ = {fxaAbort};
    arc_.SetExtractCorruptedFiles(ending == Ending::kKeptCorrupted);
  }
};

// Content, mode and time stay as they were, and nothing else is left in the
// folder; only ExtractCorruptedFiles puts the damaged item in its place.
TEST_P(ExistingFileTest, StaysAsItWasUnlessTheItemEndsIntact) {
  const Ending ending = GetParam().ending;
  Open(ArchiveFor(ending));
  std::ofstream(Dest("text.txt")) << "old";
  fs::permissions(Dest("text.txt"), fs::perms::owner_read | fs::perms::owner_write);
  // Moves the time back by 50 hours, so that a file written anew can't have the same time by
  // accident.
  fs::last_write_time(Dest("text.txt"),
                      fs::last_write_time(Dest("text.txt")) - std::chrono::hours(50));
  const fs::perms oldPermissions = fs::status(Dest("text.txt")).permissions();
  // Read back after setting, since a file system may round the time it stores.
  const fs::file_time_type oldTime = fs::last_write_time(Dest("text.txt"));
  Arrange(ending);
  arc_.Options().OverwriteMode = omAlways;
  arc_.ExtractFiles(u"text.txt", DefaultSearchAttr, u"");

  // Lists the folder itself, so a temporary file left beside the target would show.
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(Dest()))
    entries.push_back(entry.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"text.txt"});
  // The one ending in which the item replaces the old file, so the checks on old content, mode and
  // time don't apply.
  if (ending == Ending::kKeptCorrupted) {
    EXPECT_EQ(ReadFile(Dest("text.txt")), std::string(300000, 'n'));
    return;
  }
  EXPECT_EQ(ReadFile(Dest("text.txt")), "old");
  EXPECT_EQ(fs::status(Dest("text.txt")).permissions(), oldPermissions);
  EXPECT_EQ(fs::last_write_time(Dest("text.txt")), oldTime);
}

INSTANTIATE_TEST_SUITE_P(Endings, ExistingFileTest,
                         ::testing::Values(EndingCase{"Damaged", Ending::kDamaged},
                                           EndingCase{"AbortAfterDamage",
                                                      Ending::kAbortAfterDamage},
                                           EndingCase{"NoPassword", Ending::kNoPassword},
                                           EndingCase{"WrongPassword", Ending::kWrongPassword},
                                           EndingCase{"Cancelled", Ending::kCancelled},
                                           EndingCase{"KeptCorrupted", Ending::kKeptCorrupted}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

TEST_F(ExtractionTest, CancelInTheThirdItemsStartKeepsTheFirstTwo) {
  test::ZipBuilder builder;
  for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt"}) builder.Add(Entry(name, name));
  Open(builder.Build().bytes);
  std::vector<TZAProgressPhase> overall;
  arc_.SetOnOverallProgress([&](TZABaseArchiver&, double, TZAProcessOperation,
                                TZAProgressPhase phase, bool&) { overall.push_back(phase); });
  arc_.SetOnFileProgress([&](TZABaseArchiver&, const std::u16string& name, double,
                             TZAProcessOperation, TZAProgressPhase phase, bool& cancel) {
    // Cancelling at the start of 3.txt comes before any of its data, so no file is made for it and
    // 4.txt is never reached.
    if (name == u"3.txt" && phase == ppStart) cancel = true;
  });
  // A cancel is a normal end of the call: it throws nothing, and the overall progress still closes
  // with ppEnd.
  EXPECT_NO_THROW(arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u""));
  EXPECT_EQ(FilesBelow(Dest()), (std::vector<std::string>{"1.txt", "2.txt"}));
  ASSERT_FALSE(overall.empty());
  EXPECT_EQ(overall.front(), ppStart);
  EXPECT_EQ(overall.back(), ppEnd);
}

TEST_F(ExtractionTest, UnconfirmedItemsArePassedOver) {
  Open(test::ZipBuilder().Add(Entry("a.txt", "a")).Add(Entry("b.txt", "b")).Build().bytes);
  arc_.SetOnConfirmProcessFile([](TZABaseArchiver&, const std::u16string& name, TZAProcessOperation,
                                  bool& confirm) { confirm = name != u"a.txt"; });
  // A passed-over item does not count as done: b.txt is the first of two.
  double mostDone = 0;
  arc_.SetOnOverallProgress(
      [&](TZABaseArchiver&, double progress, TZAProcessOperation, TZAProgressPhase phase, bool&) {
        if (phase == ppProcess) mostDone = std::max(mostDone, progress);
      });
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_EQ(FilesBelow(Dest()), std::vector<std::string>{"b.txt"});
  // If a.txt counted as done, b.txt would begin at 50 percent; counted as the first of two, it
  // stays below that.
  EXPECT_LT(mostDone, 50.0);
}

TEST_F(ExtractionTest, ExtractFileHandlerMayRedirectTheOutput) {
  Open(test::ZipBuilder().Add(Entry("in/a.txt", "a")).Add(Entry("b.txt", "b")).Build().bytes);
  // A name with ":" or "\\" is a complete destination: a path with a drive
  // as it is, a POSIX path with its leading separator doubled. Any other
  // new name stays below BaseDir.
  const std::u16string target = folder_.Engine("elsewhere.dat");
  std::u16string elsewhere;
  // A target without a colon is a POSIX path, which needs the second leading separator to be taken
  // as complete.
  if (target.find(u':') == std::u16string::npos) elsewhere = u"\\";
  elsewhere += target;
  arc_.SetOnExtractFile([&](TZABaseArchiver&, std::u16string& name, uint32_t&, const std::string&) {
    // The handler gets the name with backslashes, although the archive stores a slash.
    name = name == u"in\\a.txt" ? elsewhere : u"sub\\b.dat";
  });
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(ReadFile(folder_.System("elsewhere.dat")), "a");
  EXPECT_EQ(FilesBelow(Dest()), std::vector<std::string>{"sub/b.dat"});
}

// --- Disk full ------------------------------------------------------------------

// A file that accepts only half of every write.
class HalfWriteFile : public PlatformFileWrapper {
 public:
  using PlatformFileWrapper::PlatformFileWrapper;
  // Writes and reports fewer bytes than asked, with no error. That short count is how the engine
  // learns that the disk is full.
  int64_t Write(const void* b, int64_t n) override { return target().Write(b, n / 2); }
};

class FullDiskPlatform : public PlatformWrapper {
 public:
  FullDiskPlatform() : PlatformWrapper(Platform::Default()) {}
  std::unique_ptr<PlatformFile> CreateConfinedFile(ConfinedFolders* folders,
                                                   const std::u16string& base,
                                                   const std::u16string& name, bool replace,
                                                   TConfinedError& error) override {
    // The real platform creates the file, so an actual creation error passes through unchanged and
    // only a file that exists gets wrapped.
    auto file = target().CreateConfinedFile(folders, base, name, replace, error);
    if (!file) return file;
    return std::make_unique<HalfWriteFile>(std::move(file));
  }
};

class DiskFullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder_.System("dest"));
    std::ofstream(folder_.System("a.zip"), std::ios::binary)
        << test::ZipBuilder().Add(Entry("big.txt", std::string(100000, 'q'))).Build().bytes;
    arc_.SetFileName(folder_.Engine("a.zip"));
    arc_.OpenArchive(0);
    arc_.SetBaseDir(folder_.Engine("dest"));
    arc_.SetOnProcessFileFailure([this](TZABaseArchiver&, const std::u16string&,
                                        TZAProcessOperation, int32_t native, int32_t,
                                        const std::u16string&, TZAAction& action) {
      natives_.push_back(native);
      action = fxaIgnore;
    });
  }

  test::TempFolder folder_;
  // Declared before arc_, which uses it until it is destroyed.
  FullDiskPlatform platform_;
  TZipArchiver arc_{nullptr, platform_};
  std::vector<int32_t> natives_;
};

TEST_F(DiskFullTest, WithoutHandlerTheItemFailsWithNative65) {
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_EQ(natives_, std::vector<int32_t>{65});
  // The half that was written must not stay behind as a short file.
  EXPECT_TRUE(FilesBelow(folder_.System("dest")).empty());
}

TEST_F(DiskFullTest, HandlerRetriesThenCancels) {
  int calls = 0;
  arc_.SetOnDiskFull(
      [&](TZABaseArchiver&, int32_t volume, const std::u16string& name, bool& cancel) {
        EXPECT_EQ(volume, 0);
        EXPECT_EQ(name, folder_.Engine("a.zip"));
        // False asks for another try, which fails again on this platform; the third call cancels.
        // That makes three calls, no failure event and no exception. The name passed is the
        // archive's, not that of the file being written.
        cancel = ++calls == 3;
      });
  EXPECT_NO_THROW(arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u""));
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(natives_.empty());
  EXPECT_TRUE(FilesBelow(folder_.System("dest")).empty());
}

// --- Damaged data ---------------------------------------------------------------

TEST_F(ExtractionTest, DataCutAtTheCentralDirectoryFailsAndLeavesNoFile) {
  // Both sizes claim more than lies before the central directory.
  test::ZipEntry e = Entry("cut.bin", std::string(3000, 's'), 0);
  // The compressed and uncompressed sizes lie side by side at offsets 20 and 24. Both claim 90000
  // bytes while the stored data has 3000.
  e.patchCentral = [](std::string& h) { test::Poke(h, 20, test::Le32(90000) + test::Le32(90000)); };
  Open(test::ZipBuilder().Add(e).Build().bytes);
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  ASSERT_EQ(failures_.size(), 1u);
  EXPECT_EQ(failures_[0].nativeError, 8);
  EXPECT_TRUE(FilesBelow(Dest()).empty());
}

TEST_F(ExtractionTest, TruncatedLocalHeaderEndsTheOperationAndLeavesNoFile) {
  test::ZipEntry e = Entry("x.txt", "x");
  test::BuiltZip zip = test::ZipBuilder().Add(e).Build();
  // Point the item at the end record's last bytes: fewer than 30 remain.
  const auto offset = static_cast<uint32_t>(zip.bytes.size() - 10);
  // Offset 42 of the directory header is the position of the local header. Ten bytes remain there,
  // fewer than the 30 a local header takes.
  test::Poke(zip.bytes, zip.centralDirOffset + 42, test::Le32(offset));
  Open(zip.bytes);
  // A header that can't be read ends the whole call with an exception, while damaged data is
  // reported as the failure of one item.
  EXPECT_THROW(arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u""), EReadError);
  EXPECT_TRUE(FilesBelow(Dest()).empty());
}

TEST_F(ExtractionTest, TestFilesReportsOnlyTheCorruptedItem) {
  test::ZipEntry bad = Entry("bad.txt", "content");
  bad.patchCentral = [](std::string& h) { test::Poke(h, 16, test::Le32(1)); };
  Open(test::ZipBuilder().Add(Entry("a.txt", "a")).Add(bad).Add(Entry("c.txt", "c")).Build().bytes);
  arc_.TestFiles(u"*.*", DefaultSearchAttr, u"");
  ASSERT_EQ(failures_.size(), 1u);
  // c.txt comes after the damaged item and is still tested, without a failure of its own.
  EXPECT_EQ(failures_[0].fileName, u"bad.txt");
  EXPECT_TRUE(FilesBelow(Dest()).empty());
}

// --- Extraction into memory -----------------------------------------------------

TEST_F(ExtractionTest, ExtractsOneNamedItemIntoMemory) {
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyz";
  Open(test::ZipBuilder().Add(Entry("dir/t.txt", text)).Build().bytes);

  std::u16string asText;
  // The lookup ignores case and treats both separators alike.
  arc_.ExtractToString(u"DIR\\T.TXT", asText);
  EXPECT_EQ(asText, FromUtf8(text));

  char part[10];
  // Takes 10 bytes from offset 5 of the item, that is "56789abcde".
  arc_.ExtractToBuffer(u"dir/t.txt", part, 10, 5);
  EXPECT_EQ(std::string(part, 10), text.substr(5, 10));
  // One byte more than the item holds. Asking for it must throw instead of leaving the buffer
  // partly filled.
  std::vector<char> whole(text.size() + 1);
  EXPECT_THROW(
      arc_.ExtractToBuffer(u"dir/t.txt", whole.data(), static_cast<int32_t>(whole.size()), 0),
      EReadError);

  TMemoryStream stream;
  arc_.ExtractToStream(u"dir/t.txt", stream);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()),
                        static_cast<size_t>(stream.DataSize())),
            text);
  // Extraction into memory works without recursion, but the caller's option must read as before
  // afterwards.
  EXPECT_TRUE(arc_.Options().Recurse);

  try {
    // Extraction into memory does not recurse: a bare name is a root item.
    arc_.ExtractToStream(u"t.txt", stream);
    FAIL() << "no error";
  } catch (const EZAException& e) {
    // Where ExtractFiles passes over a mask without a match in silence, extraction into memory
    // reports it, as there is no result to hand back.
    EXPECT_EQ(e.NativeError, 15);
  }
}

TEST_F(ExtractionTest, ClosedArchiveIsRefused) {
  // Never opened, so the call must fail at once and before any item is looked for.
  TZipArchiver closed(nullptr);
  try {
    closed.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
    FAIL() << "no error";
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, 13);
  }
}

}  // namespace
}  // namespace morvane
