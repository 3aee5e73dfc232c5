// The Win32 file layer on a real file system: sharing as the system enforces
// it, the last-write time set through an open handle, and the error texts.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "case_name.h"
#include "morvane/exception.h"
#include "platform/temp_folder.h"
#include "platform/win32/win32_platform.h"

namespace morvane {
namespace {

class Win32FileTest : public testing::Test {
 protected:
  Win32Platform platform_;
  test::TempFolder folder_;
};

// Resizing moves the system's file pointer; the file's position must come
// back to where it was.
TEST_F(Win32FileTest, SetSizeKeepsThePositionAndRefusesANegativeSize) {
  auto file = platform_.OpenFile(folder_.Engine("a.bin"), fmCreate);
  ASSERT_EQ(file->Write("hello", 5), 5);
  EXPECT_EQ(file->Seek(-1, TSeekOrigin::soCurrent), 4);
  EXPECT_TRUE(file->SetSize(2));
  EXPECT_EQ(file->Seek(0, TSeekOrigin::soCurrent), 4);
  EXPECT_EQ(file->Size(), 2);
  EXPECT_FALSE(file->SetSize(-1));
  EXPECT_EQ(file->Size(), 2);
  EXPECT_EQ(file->Seek(-1, TSeekOrigin::soBeginning), -1);
  file.reset();
  EXPECT_EQ(folder_.Read("a.bin"), "he");
}

// The message is the engine's sentence with the system's reason after it,
// without the line break the system ends its texts with.
TEST_F(Win32FileTest, FailuresCarryTheSystemReasonOnOneLine) {
  const std::u16string missing = folder_.Engine("missing.zip");
  try {
    platform_.OpenFile(missing, fmOpenRead | fmShareDenyNone);
    FAIL() << "no exception";
  } catch (const EFOpenError& error) {
    const std::u16string prefix = u"Cannot open file \"" + missing + u"\". ";
    ASSERT_EQ(error.Message().rfind(prefix, 0), 0u);
    const std::u16string reason = error.Message().substr(prefix.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find_first_of(u"\r\n"), std::u16string::npos);
    EXPECT_NE(reason.back(), u' ');
  }
  const std::u16string inMissingFolder = folder_.Engine("no\\such\\file");
  try {
    platform_.OpenFile(inMissingFolder, fmCreate);
    FAIL() << "no exception";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.Message().rfind(u"Cannot create file \"" + inMissingFolder + u"\". ", 0), 0u);
  }
  folder_.Write("data", "abc");
  EXPECT_THROW(platform_.OpenFile(folder_.Engine("data"), 0x0003), EFOpenError);
  EXPECT_THROW(platform_.OpenFile(folder_.Engine(), fmOpenRead), EFOpenError);
}

struct ShareCase {
  const char* name;
  uint16_t first;
  uint16_t second;
  bool secondOpens;
};

class Win32FileShareTest : public Win32FileTest, public testing::WithParamInterface<ShareCase> {};

// Unlike POSIX, where only advisory locks exist, the system refuses a second
// handle whose access or sharing clashes with the first one's.
TEST_P(Win32FileShareTest, TheSystemEnforcesTheShareValues) {
  const ShareCase& c = GetParam();
  folder_.Write("data", "abc");
  const std::u16string path = folder_.Engine("data");
  auto holder = platform_.OpenFile(path, c.first);
  if (c.secondOpens) {
    auto second = platform_.OpenFile(path, c.second);
    if ((c.second & 0x0003) != fmOpenWrite) {
      char buffer[3];
      EXPECT_EQ(second->Read(buffer, 3), 3);
      EXPECT_EQ(std::string(buffer, 3), "abc");
    }
  } else if (c.second == fmCreate) {
    EXPECT_THROW(platform_.OpenFile(path, c.second), EFCreateError);
  } else {
    EXPECT_THROW(platform_.OpenFile(path, c.second), EFOpenError);
  }
  holder.reset();
  // A refused create must not have emptied the file it could not own.
  EXPECT_EQ(folder_.Read("data"), "abc");
}

INSTANTIATE_TEST_SUITE_P(
    Shares, Win32FileShareTest,
    testing::Values(
        // How the engine opens an archive that another program is writing.
        ShareCase{"ReaderBesideAWriter", fmOpenReadWrite | fmShareDenyNone,
                  fmOpenRead | fmShareDenyNone, true},
        ShareCase{"TwoReadersDenyingWrites", fmOpenRead | fmShareDenyWrite,
                  fmOpenRead | fmShareDenyWrite, true},
        ShareCase{"WriterBesideAReaderThatDeniesReads", fmOpenRead | fmShareDenyRead,
                  fmOpenWrite | fmShareDenyNone, true},
        ShareCase{"WriterAgainstDenyWrite", fmOpenRead | fmShareDenyWrite,
                  fmOpenReadWrite | fmShareDenyNone, false},
        ShareCase{"ReaderAgainstExclusive", fmOpenRead | fmShareExclusive,
                  fmOpenRead | fmShareDenyNone, false},
        ShareCase{"ReaderAgainstCompatible", fmOpenRead | fmShareCompat,
                  fmOpenRead | fmShareDenyNone, false},
        ShareCase{"ExclusiveAgainstAReader", fmOpenRead | fmShareDenyNone,
                  fmOpenRead | fmShareExclusive, false},
        ShareCase{"ReaderThatDeniesWritesAgainstAWriter", fmOpenReadWrite | fmShareDenyNone,
                  fmOpenRead | fmShareDenyWrite, false},
        ShareCase{"CreateAgainstAReader", fmOpenRead | fmShareDenyNone, fmCreate, false}),
    test::CaseName());

TEST_F(Win32FileTest, AFileBeingCreatedIsSharedWithNobody) {
  auto output = platform_.OpenFile(folder_.Engine("out"), fmCreate);
  EXPECT_THROW(platform_.OpenFile(folder_.Engine("out"), fmOpenRead | fmShareDenyNone),
               EFOpenError);
}

// A file opened for reading on a fixed drive is read from its mapping: the
// view holds the file's bytes, and while it exists nobody can cut the file
// short under it (which would fault its reader instead of failing a read).
// A file opened for writing is never mapped.
TEST_F(Win32FileTest, AReadOnlyFileIsMappedAndCannotBeCutShortMeanwhile) {
  folder_.Write("a.zip", "archive bytes");
  auto reader = platform_.OpenFile(folder_.Engine("a.zip"), fmOpenRead | fmShareDenyNone);
  const std::unique_ptr<FileView> view = reader->View();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view->Data()), view->Size()),
            "archive bytes");
  auto writer = platform_.OpenFile(folder_.Engine("a.zip"), fmOpenReadWrite | fmShareDenyNone);
  EXPECT_EQ(writer->View(), nullptr);
  EXPECT_FALSE(writer->SetSize(3));
  EXPECT_EQ(writer->Size(), 13);
}

struct TimeCase {
  const char* name;
  int64_t unixTimeUtc;
};

class Win32LastWriteTimeTest : public Win32FileTest,
                               public testing::WithParamInterface<TimeCase> {};

// Extraction sets the time on the handle it wrote through, before closing:
// the close must not replace it with the time of the last write.
TEST_P(Win32LastWriteTimeTest, SetThroughTheOpenHandleAndReadBack) {
  const std::u16string path = folder_.Engine("t");
  {
    auto file = platform_.OpenFile(path, fmCreate);
    ASSERT_EQ(file->Write("x", 1), 1);
    ASSERT_TRUE(file->SetLastWriteTime(GetParam().unixTimeUtc));
  }
  int64_t readBack = 0;
  ASSERT_TRUE(platform_.GetLastWriteTime(path, readBack));
  EXPECT_EQ(readBack, GetParam().unixTimeUtc);
}

INSTANTIATE_TEST_SUITE_P(Times, Win32LastWriteTimeTest,
                         testing::Values(TimeCase{"DosEpoch", 315532800},    // 1980-01-01 00:00:00
                                         TimeCase{"OddSecond", 1316529001},  // 2011-09-20 14:30:01
                                         TimeCase{"DosEnd", 4354819198},     // 2107-12-31 23:59:58
                                         TimeCase{"BeforeUnixEpoch", -86400}),  // 1969-12-31
                         test::CaseName());

}  // namespace
}  // namespace morvane
