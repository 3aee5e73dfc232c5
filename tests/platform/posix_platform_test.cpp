/*
 * Checks the path, attribute, disk and clock calls of PosixPlatform against the running system.
 * The first fixture fills a temporary folder with a file, a folder and three links; tests pass
 * engine paths with backslashes to the platform and use POSIX calls on the system form to prepare
 * or verify. The clock fixture needs no files: it sets the time zone of the process, on which the
 * conversions between local time and UTC depend.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "case_name.h"
#include "platform/central_european_time.h"
#include "platform/posix/posix_platform.h"
#include "platform/temp_folder.h"

namespace morvane {
namespace {

class PosixPlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(folder_.System("file")) << "x";
    ASSERT_EQ(::mkdir(folder_.System("dir").c_str(), 0755), 0);
    // Link targets are relative and so resolve inside the test's folder. "gone" is not made, which
    // leaves the third link dangling.
    ASSERT_EQ(::symlink("file", folder_.System("linkToFile").c_str()), 0);
    ASSERT_EQ(::symlink("dir", folder_.System("linkToDir").c_str()), 0);
    ASSERT_EQ(::symlink("gone", folder_.System("dangling").c_str()), 0);
  }
  mode_t Permissions(const std::string& name) {
    struct stat info;
    ::stat(folder_.System(name).c_str(), &info);
    // The mask drops the file type, so the result compares with plain modes such as 0644.
    return info.st_mode & 0777;
  }

  PosixPlatform platform_;
  test::TempFolder folder_;
};

// The name is both the entry looked up and the text shown in the test list.
struct ExistenceCase {
  const char* name;
  bool isFile;
  bool isDirectory;
};

// Readable names for the test list.
void PrintTo(const ExistenceCase& c, std::ostream* os) { *os << c.name; }

class PosixExistenceTest : public PosixPlatformTest,
                           public testing::WithParamInterface<ExistenceCase> {};

// Both answers come from the link's target, so a dangling link is neither file nor folder, the
// same as a missing name.
TEST_P(PosixExistenceTest, FollowsLinks) {
  const std::u16string path = folder_.Engine(GetParam().name);
  EXPECT_EQ(platform_.FileExists(path), GetParam().isFile);
  EXPECT_EQ(platform_.DirectoryExists(path), GetParam().isDirectory);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PosixExistenceTest,
                         testing::Values(ExistenceCase{"file", true, false},
                                         ExistenceCase{"dir", false, true},
                                         ExistenceCase{"linkToFile", true, false},
                                         ExistenceCase{"linkToDir", false, true},
                                         ExistenceCase{"dangling", false, false},
                                         ExistenceCase{"missing", false, false}));

TEST_F(PosixPlatformTest, BackslashSeparatesFoldersAtTheSystemCall) {
  ASSERT_TRUE(platform_.CreateDir(folder_.Engine("dir\\sub")));
  EXPECT_TRUE(platform_.DirectoryExists(folder_.Engine("dir") + u"\\sub"));
  struct stat info;
  // A backslash is an ordinary character in a POSIX name: passed on unchanged, it would have made
  // one folder called dir\sub beside "dir". Finding dir/sub proves the conversion.
  EXPECT_EQ(::stat(folder_.System("dir/sub").c_str(), &info), 0);
}

TEST_F(PosixPlatformTest, CreateDirNeedsTheParentAndANewName) {
  // One call makes one level: a missing parent is not made on the way, and a folder that already
  // exists counts as a failure.
  EXPECT_FALSE(platform_.CreateDir(folder_.Engine("no\\parent")));
  EXPECT_FALSE(platform_.CreateDir(folder_.Engine("dir")));
}

TEST_F(PosixPlatformTest, DeleteFileRemovesFilesOnly) {
  EXPECT_FALSE(platform_.DeleteFile(folder_.Engine("dir")));
  EXPECT_FALSE(platform_.DeleteFile(folder_.Engine("missing")));
  ASSERT_TRUE(platform_.DeleteFile(folder_.Engine("file")));
  EXPECT_FALSE(platform_.FileExists(folder_.Engine("file")));
}

TEST_F(PosixPlatformTest, AttributesMapReadOnlyToWriteBitsAndFolderToType) {
  // -1 marks the failure because 0 is a valid answer, that of a writable file.
  EXPECT_EQ(platform_.GetFileAttr(folder_.Engine("missing")), -1);
  EXPECT_EQ(platform_.GetFileAttr(folder_.Engine("dir")), faDirectory);
  ::chmod(folder_.System("file").c_str(), 0664);
  EXPECT_EQ(platform_.GetFileAttr(folder_.Engine("file")), 0);

  // Read-only takes the write bit from owner, group and others, so 0664 becomes 0444. Hidden and
  // archive are accepted but leave no trace, and only faReadOnly reads back.
  ASSERT_TRUE(platform_.SetFileAttr(folder_.Engine("file"), faReadOnly | faHidden | faArchive));
  EXPECT_EQ(Permissions("file"), 0444u);
  EXPECT_EQ(platform_.GetFileAttr(folder_.Engine("file")), faReadOnly);

  // Without faReadOnly the owner's write bit returns, 0444 to 0644; the group's bit from the
  // earlier 0664 does not.
  ASSERT_TRUE(platform_.SetFileAttr(folder_.Engine("file"), faArchive));
  EXPECT_EQ(Permissions("file"), 0644u);
  EXPECT_EQ(platform_.GetFileAttr(folder_.Engine("file")), 0);
  EXPECT_FALSE(platform_.SetFileAttr(folder_.Engine("missing"), 0));
}

TEST_F(PosixPlatformTest, CurrentDirUsesBackslashesAndRoundTrips) {
  char previous[4096];
  // The current folder belongs to the whole process. It is saved here and put back before the
  // results are checked, so that a failed check cannot leave later tests in the temporary folder.
  ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(::chdir(folder_.System().c_str()), 0);
  const std::u16string current = platform_.CurrentDir();
  const bool fileFound = platform_.FileExists(current + u"\\file");
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(current, folder_.Engine());
  EXPECT_EQ(current.find(u'/'), std::u16string::npos);
  EXPECT_TRUE(fileFound);
}

TEST_F(PosixPlatformTest, NoRemovableDrivesAndFreeSpaceOfTheVolume) {
  EXPECT_FALSE(platform_.IsRemovableDrive(u"A:"));
  EXPECT_GT(platform_.DiskFree(folder_.Engine()), 0);
  // -1 keeps an unknown volume apart from a full one, which would have 0 bytes free.
  EXPECT_EQ(platform_.DiskFree(folder_.Engine("missing")), -1);
}

// Central European time, given as a rule so that no zone database is needed.
class PosixClockTest : public testing::Test {
 protected:
  // The rule puts standard time one hour ahead of UTC, with summer time from the last Sunday in
  // March at 2:00 to the last Sunday in October at 3:00. The C library takes up a changed TZ at
  // tzset, so that call has to follow.
  void SetUp() override {
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  PosixPlatform platform_;
};

class PosixClockRoundTripTest : public PosixClockTest,
                                public testing::WithParamInterface<test::ClockCase> {};

TEST_P(PosixClockRoundTripTest, LocalAndUtcConvertBothWays) {
  test::ExpectRoundTrip(platform_, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Times, PosixClockRoundTripTest,
                         testing::ValuesIn(test::kCentralEuropeanTimes), test::CaseName());

TEST_F(PosixClockTest, TimesThatDoNotExistAreRefused) {
  test::ExpectTimesThatDoNotExistRefused(platform_);
}

TEST_F(PosixClockTest, AnHourThatRepeatsGivesOneOfItsTwoTimes) {
  int64_t utc = 0;
  // On this day clocks went back from 3:00 to 2:00, so 2:30 came twice: in summer time at 00:30
  // UTC, 1635640200, and in standard time 3600 seconds later, 1635643800. Either answer is
  // accepted.
  ASSERT_TRUE(platform_.LocalToUtc({2021, 10, 31, 2, 30, 0}, utc));
  EXPECT_TRUE(utc == 1635640200 || utc == 1635643800) << utc;
}

}  // namespace
}  // namespace morvane
