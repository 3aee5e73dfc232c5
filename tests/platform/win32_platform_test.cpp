// The Win32 platform layer's files, folders, drives and clock, on a real
// file system.
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"
#include "case_name.h"
#include "platform/central_european_time.h"
#include "platform/temp_folder.h"
#include "platform/win32/win32_later_functions.h"
#include "platform/win32/win32_platform.h"

namespace morvane {
namespace {

class Win32PlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("file", "x");
    ASSERT_TRUE(platform_.CreateDir(folder_.Engine("dir")));
  }
  void TearDown() override {
    // A read-only file would stay behind in the temporary folder.
    platform_.SetFileAttr(folder_.Engine("file"), 0);
  }

  Win32Platform platform_;
  test::TempFolder folder_;
};

TEST_F(Win32PlatformTest, ExistenceTellsFilesFromFolders) {
  EXPECT_TRUE(platform_.FileExists(folder_.Engine("file")));
  EXPECT_FALSE(platform_.DirectoryExists(folder_.Engine("file")));
  EXPECT_TRUE(platform_.DirectoryExists(folder_.Engine("dir")));
  EXPECT_TRUE(platform_.DirectoryExists(folder_.Engine("dir") + u"\\"));
  EXPECT_FALSE(platform_.FileExists(folder_.Engine("dir")));
  EXPECT_FALSE(platform_.FileExists(folder_.Engine("missing")));
  EXPECT_FALSE(platform_.DirectoryExists(folder_.Engine("missing")));
}

TEST_F(Win32PlatformTest, AttributesAreTheDosWord) {
  const std::u16string file = folder_.Engine("file");
  EXPECT_EQ(platform_.GetFileAttr(folder_.Engine("missing")), -1);
  EXPECT_EQ(platform_.GetFileAttr(folder_.Engine("dir")) & faDirectory, faDirectory);

  ASSERT_TRUE(platform_.SetFileAttr(file, faReadOnly | faHidden | faArchive));
  EXPECT_EQ(platform_.GetFileAttr(file), faReadOnly | faHidden | faArchive);
  EXPECT_EQ(::GetFileAttributesW(ToWide(file).c_str()),
            DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE});

  ASSERT_TRUE(platform_.SetFileAttr(file, faArchive));
  EXPECT_EQ(platform_.GetFileAttr(file), faArchive);
  // Windows then reports the normal attribute, Wine the archive bit.
  ASSERT_TRUE(platform_.SetFileAttr(file, 0));
  EXPECT_EQ(platform_.GetFileAttr(file) & (faReadOnly | faHidden | faSysFile), 0);
  EXPECT_FALSE(platform_.SetFileAttr(folder_.Engine("missing"), 0));
}

// Archives made on Unix keep the file's mode in the upper half of the
// attribute word; only the DOS bits below it are the file's attributes.
TEST_F(Win32PlatformTest, UnixModeBitsAboveTheDosWordAreIgnored) {
  const std::u16string file = folder_.Engine("file");
  constexpr uint32_t kRegularFile0644 = 0100644u << 16;
  ASSERT_TRUE(platform_.SetFileAttr(file, kRegularFile0644 | faReadOnly | faArchive));
  EXPECT_EQ(platform_.GetFileAttr(file), faReadOnly | faArchive);
}

TEST_F(Win32PlatformTest, CurrentDirIsTheProcessFolderWithoutSeparator) {
  std::wstring saved(MAX_PATH, L'\0');
  saved.resize(::GetCurrentDirectoryW(MAX_PATH, saved.data()));
  ASSERT_TRUE(::SetCurrentDirectoryW(ToWide(folder_.Engine("dir")).c_str()));
  const std::u16string current = platform_.CurrentDir();
  ASSERT_TRUE(::SetCurrentDirectoryW(saved.c_str()));
  EXPECT_EQ(current, folder_.Engine("dir"));
}

struct DriveCase {
  const char* name;
  std::u16string drive;
};

class Win32DriveTest : public Win32PlatformTest, public testing::WithParamInterface<DriveCase> {};

// The removable-drive test decides whether an archive is read as spanned
// disks and whether outputs are flushed: a fixed drive, a drive that does
// not exist and a malformed name all say no.
TEST_P(Win32DriveTest, IsNotRemovable) {
  EXPECT_FALSE(platform_.IsRemovableDrive(GetParam().drive));
}

INSTANTIATE_TEST_SUITE_P(Drives, Win32DriveTest,
                         testing::Values(DriveCase{"SystemDrive", u"C:"},
                                         DriveCase{"WithSeparator", u"C:\\"},
                                         DriveCase{"NoSuchDrive", u"Q:"}, DriveCase{"Empty", u""}),
                         test::CaseName());

TEST_F(Win32PlatformTest, TheTemporaryFoldersDriveIsFixedAndHasRoom) {
  const std::u16string drive = folder_.Engine().substr(0, 2);
  ASSERT_EQ(drive[1], u':');
  const std::wstring root = ToWide(drive) + L"\\";
  EXPECT_EQ(::GetDriveTypeW(root.c_str()), UINT{DRIVE_FIXED});
  EXPECT_FALSE(platform_.IsRemovableDrive(drive));
  EXPECT_GT(platform_.DiskFree(folder_.Engine()), 0);
  EXPECT_EQ(platform_.DiskFree(folder_.Engine("missing")), -1);
}

// Central European time, which tests/run_windows_tests.sh gives this program
// through TZ. Wine takes its zone from the host.
class Win32ClockTest : public testing::Test {
 protected:
  void SetUp() override {
    TIME_ZONE_INFORMATION zone;
    ::GetTimeZoneInformation(&zone);
    if (zone.Bias != -60 || zone.DaylightBias != -60) {
      GTEST_SKIP() << "the system's time zone is not Central European time";
    }
  }
  Win32Platform platform_;
};

class Win32ClockRoundTripTest : public Win32ClockTest,
                                public testing::WithParamInterface<test::ClockCase> {};

TEST_P(Win32ClockRoundTripTest, LocalAndUtcConvertBothWays) {
  test::ExpectRoundTrip(platform_, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Times, Win32ClockRoundTripTest,
                         testing::ValuesIn(test::kCentralEuropeanTimes), test::CaseName());

TEST_F(Win32ClockTest, TimesThatDoNotExistAreRefused) {
  test::ExpectTimesThatDoNotExistRefused(platform_);
  TCalendarTime local;
  EXPECT_FALSE(platform_.UtcToLocal(-11644473601LL, local));  // before 1601
}

// As on Windows 2000, which lacks TzSpecificLocalTimeToSystemTime.
class Win32ClockFallbackTest : public Win32ClockTest {
 protected:
  void SetUp() override {
    Win32ClockTest::SetUp();
    PretendLaterFunctionsMissing(true);
  }
  void TearDown() override { PretendLaterFunctionsMissing(false); }
};

class Win32ClockFallbackRoundTripTest : public Win32ClockFallbackTest,
                                        public testing::WithParamInterface<test::ClockCase> {};

TEST_P(Win32ClockFallbackRoundTripTest, LocalAndUtcConvertBothWays) {
  test::ExpectRoundTrip(platform_, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Times, Win32ClockFallbackRoundTripTest,
                         testing::ValuesIn(test::kCentralEuropeanTimes), test::CaseName());

TEST_F(Win32ClockFallbackTest, TimesThatDoNotExistAreRefused) {
  test::ExpectTimesThatDoNotExistRefused(platform_);
}

// Every quarter of an hour across both clock changes of a year, the hour
// that is skipped and the hour that comes twice among them.
TEST_F(Win32ClockFallbackTest, AgreesWithTheSystemAcrossTheClockChanges) {
  EXPECT_EQ(LaterFunctions().TzSpecificLocalTimeToSystemTime, nullptr);
  PretendLaterFunctionsMissing(false);
  ASSERT_NE(LaterFunctions().TzSpecificLocalTimeToSystemTime, nullptr) << "nothing to compare with";
  for (const int day : {28, 31}) {
    const int month = day == 28 ? 3 : 10;
    for (int minutes = 0; minutes < 5 * 60; minutes += 15) {
      const TCalendarTime local{2021, month, day, minutes / 60, minutes % 60, 0};
      int64_t system = 0;
      int64_t fallback = 0;
      PretendLaterFunctionsMissing(false);
      const bool systemConverts = platform_.LocalToUtc(local, system);
      PretendLaterFunctionsMissing(true);
      const bool fallbackConverts = platform_.LocalToUtc(local, fallback);
      SCOPED_TRACE(testing::Message()
                   << "2021-" << month << "-" << day << " " << local.Hour << ":" << local.Minute);
      EXPECT_EQ(fallbackConverts, systemConverts);
      if (systemConverts && fallbackConverts) {
        EXPECT_EQ(fallback, system);
      }
    }
  }
}

}  // namespace
}  // namespace morvane
