/*
 * Exercises the path, DOS time and file system helpers on ordinary and edge input. The path tests
 * compare strings only, while the DOS tests send packed words to calendar fields and back, so the
 * two directions check each other. The rest work in a real temporary folder that each test gets
 * anew: paths from Engine go to the helpers and paths from System to the standard library. A
 * wrapper platform serves the test that needs refusals and a call count.
 */
#include "morvane/file_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/temp_folder.h"

namespace morvane {
namespace {

TEST(PathHelpersTest, TrailingBackslashAndSlashedDir) {
  EXPECT_EQ(aaIncludeTrailingBackslash(u"a"), u"a\\");
  EXPECT_EQ(aaIncludeTrailingBackslash(u"a\\"), u"a\\");
  EXPECT_EQ(aaIncludeTrailingBackslash(u""), u"\\");
  EXPECT_EQ(aaExcludeTrailingBackslash(u"a\\"), u"a");
  // One call removes one backslash, so two at the end leave one.
  EXPECT_EQ(aaExcludeTrailingBackslash(u"a\\\\"), u"a\\");
  EXPECT_EQ(aaExcludeTrailingBackslash(u"a"), u"a");
  EXPECT_EQ(GetSlashedDir(u"base", u"cur"), u"base\\");
  // The second folder is used only when the first is empty.
  EXPECT_EQ(GetSlashedDir(u"", u"cur"), u"cur\\");
}

TEST(PathHelpersTest, FloppyDrivesAreAAndB) {
  EXPECT_TRUE(IsFloppyDrive(u"a:\\x"));
  EXPECT_TRUE(IsFloppyDrive(u"B:"));
  EXPECT_FALSE(IsFloppyDrive(u"C:\\x"));
  // The letter must come first with a colon right after it, so neither a leading double backslash
  // nor a lone letter passes.
  EXPECT_FALSE(IsFloppyDrive(u"\\\\a:\\x"));
  EXPECT_FALSE(IsFloppyDrive(u"a"));
}

// Rows with valid false leave calendar empty; the test returns before reading it.
struct DosCase {
  uint16_t date;
  uint16_t time;
  bool valid;
  TCalendarTime calendar;
};

class DosDateTimeTest : public ::testing::TestWithParam<DosCase> {};

TEST_P(DosDateTimeTest, ConvertsValidWordsAndRejectsTheRest) {
  const DosCase& c = GetParam();
  TCalendarTime t;
  ASSERT_EQ(DosDateTimeToCalendar(c.date, c.time, t), c.valid);
  if (!c.valid) return;
  EXPECT_EQ(t.Year, c.calendar.Year);
  EXPECT_EQ(t.Month, c.calendar.Month);
  EXPECT_EQ(t.Day, c.calendar.Day);
  EXPECT_EQ(t.Hour, c.calendar.Hour);
  EXPECT_EQ(t.Minute, c.calendar.Minute);
  EXPECT_EQ(t.Second, c.calendar.Second);
  uint16_t date = 0;
  uint16_t time = 0;
  // Packing again loses nothing, since an unpacked second is always even.
  ASSERT_TRUE(CalendarToDosDateTime(t, date, time));
  EXPECT_EQ(date, c.date);
  EXPECT_EQ(time, c.time);
}

// Year minus 1980 sits above 4 bits of month and 5 of day: 2024-02-29 gives 44 << 9 | 2 << 5 | 29
// = 0x585D. Nothing is range-checked, which lets the rows below build month 13 or day 0.
constexpr uint16_t Date(int y, int m, int d) { return uint16_t(((y - 1980) << 9) | (m << 5) | d); }
constexpr uint16_t Time(int h, int m, int s) { return uint16_t((h << 11) | (m << 5) | (s / 2)); }

// Each invalid row breaks a single field. The last one's time word 0x1E puts 30 in the seconds
// field, which doubles to 60.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosDateTimeTest,
    ::testing::Values(
        DosCase{Date(1980, 1, 1), Time(0, 0, 0), true, {1980, 1, 1, 0, 0, 0}},
        DosCase{Date(2107, 12, 31), Time(23, 59, 58), true, {2107, 12, 31, 23, 59, 58}},
        DosCase{Date(2024, 2, 29), Time(12, 30, 10), true, {2024, 2, 29, 12, 30, 10}},
        DosCase{Date(2023, 2, 29), 0, false, {}}, DosCase{Date(2023, 13, 1), 0, false, {}},
        DosCase{Date(2023, 0, 1), 0, false, {}}, DosCase{Date(2023, 4, 0), 0, false, {}},
        DosCase{Date(2023, 4, 31), 0, false, {}},
        DosCase{Date(2023, 4, 1), Time(24, 0, 0), false, {}},
        DosCase{Date(2023, 4, 1), Time(1, 60, 0), false, {}},
        DosCase{Date(2023, 4, 1), 0x1E, false, {}}));

TEST(DosDateTimeTest, CalendarOutsideTheDosYearsHasNoWords) {
  uint16_t date = 0;
  uint16_t time = 0;
  EXPECT_FALSE(CalendarToDosDateTime({1979, 12, 31, 23, 59, 59}, date, time));
  EXPECT_FALSE(CalendarToDosDateTime({2108, 1, 1, 0, 0, 0}, date, time));
  // An odd second is rounded down: 31 / 2 is stored as 15 and reads back as 30.
  ASSERT_TRUE(CalendarToDosDateTime({2000, 6, 15, 10, 20, 31}, date, time));
  EXPECT_EQ(time, Time(10, 20, 30));
}

class FileSystemHelpersTest : public ::testing::Test {
 protected:
  Platform& platform_ = Platform::Default();
  test::TempFolder folder_;
};

TEST_F(FileSystemHelpersTest, ForceDirectoriesCreatesEveryMissingLevel) {
  const std::u16string deep = folder_.Engine("a\\b\\c\\d");
  EXPECT_TRUE(ZAForceDirectories(platform_, deep + u"\\"));
  EXPECT_TRUE(ZADirectoryExists(platform_, deep));
  EXPECT_TRUE(ZAForceDirectories(platform_, deep));
  // A file in the way cannot become a folder.
  std::ofstream(folder_.System("file")) << "x";
  EXPECT_FALSE(ZAForceDirectories(platform_, folder_.Engine("file\\sub")));
  EXPECT_FALSE(ZAForceDirectories(platform_, u""));
}

// Refuses to create folders more than kDeepest levels below the test's
// folder, as a system refuses a path beyond its limit, and counts the
// calls that test or create a folder.
class ShallowPlatform : public PlatformWrapper {
 public:
  static constexpr size_t kDeepest = 10;
  explicit ShallowPlatform(std::u16string root)
      : PlatformWrapper(Platform::Default()), root_(std::move(root)) {}

  bool DirectoryExists(const std::u16string& path) override {
    ++calls;
    return target().DirectoryExists(path);
  }
  bool CreateDir(const std::u16string& path) override {
    ++calls;
    // Backslashes past the root count the levels, so root\a\a has depth 2. The path must be at
    // least as long as the root, or the range would start past its end.
    const size_t depth = std::count(path.begin() + root_.size(), path.end(), u'\\');
    return depth <= kDeepest && target().CreateDir(path);
  }

  int calls = 0;

 private:
  std::u16string root_;
};

TEST_F(FileSystemHelpersTest, ForceDirectoriesStopsAtTheFirstRefusedLevel) {
  ShallowPlatform shallow(folder_.Engine());
  std::u16string deep = folder_.Engine();
  for (int level = 0; level < 5000; ++level) deep += u"\\a";

  // Ten levels are created and the eleventh is refused. The limit of 100 calls below allows
  // several per level yet stays far under the 5000 requested.
  EXPECT_FALSE(ZAForceDirectories(shallow, deep));
  EXPECT_TRUE(ZADirectoryExists(platform_, folder_.Engine("a\\a\\a")));
  // Each level costs a path as long as itself: levels beyond the refused
  // one must not be visited at all.
  EXPECT_LT(shallow.calls, 100);
}

TEST_F(FileSystemHelpersTest, ExistenceAttributesAndDeletion) {
  const std::u16string file = folder_.Engine("f.txt");
  EXPECT_FALSE(ZAFileExists(platform_, file));
  EXPECT_EQ(ZAGetFileAttr(platform_, file), -1);
  std::ofstream(folder_.System("f.txt")) << "x";
  EXPECT_TRUE(ZAFileExists(platform_, file));
  EXPECT_FALSE(ZAFileExists(platform_, folder_.Engine()));
  EXPECT_TRUE(ZASetFileAttr(platform_, file, faReadOnly));
  EXPECT_NE(ZAGetFileAttr(platform_, file) & faReadOnly, 0);
  // Read-only is cleared first, because Windows refuses to delete a file that carries it.
  EXPECT_TRUE(ZASetFileAttr(platform_, file, 0));
  EXPECT_TRUE(ZADeleteFile(platform_, file));
  EXPECT_FALSE(ZAFileExists(platform_, file));
}

TEST_F(FileSystemHelpersTest, FileAgeIsTheLocalDosTimeOfTheLastWrite) {
  const std::u16string file = folder_.Engine("aged");
  EXPECT_EQ(ZAFileAge(platform_, file), -1);
  EXPECT_EQ(ZAFileAge(platform_, folder_.Engine()), -1);
  std::ofstream(folder_.System("aged")) << "x";
  int64_t utc = 0;
  // The local time is turned into UTC through the same platform, so the expected age does not
  // depend on the machine's time zone.
  ASSERT_TRUE(DosDateTimeToUtc(platform_, Date(2015, 7, 4), Time(9, 8, 6), utc));
  std::filesystem::last_write_time(folder_.System("aged"),
                                   std::filesystem::file_time_type::clock::from_sys(
                                       std::chrono::sys_seconds(std::chrono::seconds(utc))));
  // The date fills the upper 16 bits and the time the lower: 0x46E4 and 0x4903 give 0x46E44903.
  EXPECT_EQ(ZAFileAge(platform_, file), int32_t(uint32_t(Date(2015, 7, 4)) << 16 | Time(9, 8, 6)));
  EXPECT_EQ(UtcToFileAge(platform_, utc), ZAFileAge(platform_, file));
}

}  // namespace
}  // namespace morvane
