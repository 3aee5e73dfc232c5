/*
 * Checks what PosixPlatform::OpenFile returns or throws: reading, writing and seeking, access and
 * share modes, and the errors for what cannot be opened. Each test works in its own temporary
 * folder and hands the platform engine paths, while file contents are prepared and read back with
 * standard streams, independent of the code under test. Where the content is read back, the open
 * file is reset first.
 */
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "morvane/exception.h"
#include "platform/posix/posix_platform.h"
#include "platform/temp_folder.h"

namespace morvane {
namespace {

class PosixFileTest : public testing::Test {
 protected:
  void WriteFile(const std::string& name, const std::string& content) {
    // The stream is a temporary that closes at the end of the statement, so the content is in the
    // file before a test opens it.
    std::ofstream(folder_.System(name), std::ios::binary) << content;
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(folder_.System(name), std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  PosixPlatform platform_;
  test::TempFolder folder_;
};

TEST_F(PosixFileTest, CreateWritesReadsBackAndTruncatesAnOldFile) {
  WriteFile("a.bin", "old content that is longer");
  auto file = platform_.OpenFile(folder_.Engine("a.bin"), fmCreate);
  ASSERT_EQ(file->Size(), 0);
  ASSERT_EQ(file->Write("hello", 5), 5);
  EXPECT_EQ(file->Seek(1, TSeekOrigin::soBeginning), 1);
  // From position 1 four of the five bytes remain, so a request for eight gives 4. The next read
  // stands at the end and gives 0, not an error.
  char buffer[8] = {};
  EXPECT_EQ(file->Read(buffer, sizeof(buffer)), 4);
  EXPECT_EQ(std::string(buffer, 4), "ello");
  EXPECT_EQ(file->Read(buffer, sizeof(buffer)), 0);
  // Two back from the end of five bytes is position 3. The cut to 2 then falls before the current
  // position and leaves "he".
  EXPECT_EQ(file->Seek(-2, TSeekOrigin::soEnd), 3);
  EXPECT_TRUE(file->SetSize(2));
  EXPECT_EQ(file->Size(), 2);
  EXPECT_TRUE(file->Flush());
  file.reset();
  EXPECT_EQ(ReadFile("a.bin"), "he");
}

struct AccessCase {
  uint16_t mode;
  bool canRead;
  bool canWrite;
};

// Readable names for the test list.
void PrintTo(const AccessCase& c, std::ostream* os) { *os << "mode" << c.mode; }

class PosixFileAccessTest : public PosixFileTest, public testing::WithParamInterface<AccessCase> {};

TEST_P(PosixFileAccessTest, AccessFollowsTheLowBits) {
  WriteFile("data", "abc");
  auto file = platform_.OpenFile(folder_.Engine("data"), GetParam().mode);
  char buffer[3];
  // A refused read gives -1 but a refused write gives 0, so the two cannot be tested alike.
  EXPECT_EQ(file->Read(buffer, 3), GetParam().canRead ? 3 : -1);
  // A read that worked has moved the position to 3; without going back, "XY" would land behind
  // "abc" instead of over "ab".
  file->Seek(0, TSeekOrigin::soBeginning);
  EXPECT_EQ(file->Write("XY", 2), GetParam().canWrite ? 2 : 0);
  file.reset();
  // The surviving "c" shows that opening for writing does not empty the file.
  EXPECT_EQ(ReadFile("data"), GetParam().canWrite ? "XYc" : "abc");
}

INSTANTIATE_TEST_SUITE_P(Modes, PosixFileAccessTest,
                         testing::Values(AccessCase{fmOpenRead | fmShareDenyNone, true, false},
                                         AccessCase{fmOpenWrite | fmShareDenyNone, false, true},
                                         AccessCase{fmOpenReadWrite | fmShareDenyWrite, true,
                                                    true}));

TEST_F(PosixFileTest, MissingFileThrowsOpenErrorWithTheSystemReason) {
  const std::u16string path = folder_.Engine("missing.zip");
  try {
    platform_.OpenFile(path, fmOpenRead);
    FAIL() << "no exception";
  } catch (const EFOpenError& error) {
    // The ending is the C library's untranslated text for ENOENT, so the whole message can be
    // compared.
    EXPECT_EQ(error.Message(), u"Cannot open file \"" + path + u"\". No such file or directory");
  }
}

TEST_F(PosixFileTest, CreateInAMissingFolderThrowsCreateError) {
  const std::u16string path = folder_.Engine("no\\such\\file");
  try {
    platform_.OpenFile(path, fmCreate);
    FAIL() << "no exception";
  } catch (const EFCreateError& error) {
    // Only the beginning is compared; the system's reason after it is left open.
    EXPECT_EQ(error.Message().rfind(u"Cannot create file \"" + path + u"\". ", 0), 0u);
  }
}

TEST_F(PosixFileTest, RefusesFoldersAndAnInvalidAccessValue) {
  // POSIX open accepts a folder for reading, so the refusal has to come from OpenFile itself.
  EXPECT_THROW(platform_.OpenFile(folder_.Engine(), fmOpenRead), EFOpenError);
  WriteFile("data", "abc");
  // The file exists, so the access value is the only thing left to refuse.
  EXPECT_THROW(platform_.OpenFile(folder_.Engine("data"), 0x0003), EFOpenError);
}

TEST_F(PosixFileTest, OpeningAFifoDoesNotWaitForAWriter) {
  // A blocking open for reading would wait for a writer, and the test would hang instead of
  // failing. Without a writer, a read gives 0 as at the end of a file.
  ASSERT_EQ(::mkfifo(folder_.System("pipe").c_str(), 0600), 0);
  auto file = platform_.OpenFile(folder_.Engine("pipe"), fmOpenRead);
  char c;
  EXPECT_EQ(file->Read(&c, 1), 0);
}

// The first mode stays open while the second is tried on the same file.
struct ShareCase {
  uint16_t first;
  uint16_t second;
  bool secondOpens;
};

void PrintTo(const ShareCase& c, std::ostream* os) {
  *os << "mode" << c.first << "_then_mode" << c.second;
}

class PosixFileShareTest : public PosixFileTest, public testing::WithParamInterface<ShareCase> {};

TEST_P(PosixFileShareTest, SharingIsHonouredWithoutWaiting) {
  WriteFile("data", "abc");
  const std::u16string path = folder_.Engine("data");
  auto holder = platform_.OpenFile(path, GetParam().first);
  if (GetParam().secondOpens) {
    // The returned file is dropped at once, so the second open holds nothing afterwards.
    EXPECT_NO_THROW(platform_.OpenFile(path, GetParam().second));
  } else if (GetParam().second == fmCreate) {
    // The exception class follows the refused mode: EFCreateError for a create, EFOpenError for an
    // open.
    EXPECT_THROW(platform_.OpenFile(path, GetParam().second), EFCreateError);
  } else {
    EXPECT_THROW(platform_.OpenFile(path, GetParam().second), EFOpenError);
  }
  holder.reset();
  // A refused create must not have emptied the file it could not own.
  if (!GetParam().secondOpens) {
    EXPECT_EQ(ReadFile("data"), "abc");
  }
}

// A reader that denies writing admits a second such reader, but neither an exclusive read-write
// open nor a create. One that denies nothing does not even stop an exclusive open.
INSTANTIATE_TEST_SUITE_P(
    Shares, PosixFileShareTest,
    testing::Values(
        ShareCase{fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyWrite, false},
        ShareCase{fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
        ShareCase{fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareExclusive, false},
        ShareCase{fmOpenReadWrite | fmShareDenyRead, fmOpenRead | fmShareDenyWrite, false},
        ShareCase{fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive, true},
        ShareCase{fmOpenRead | fmShareDenyWrite, fmCreate, false}));

TEST_F(PosixFileTest, LastWriteTimeSetThroughTheOpenFileReadsBack) {
  constexpr int64_t kTime = 1234567890;
  {
    auto file = platform_.OpenFile(folder_.Engine("t"), fmCreate);
    file->Write("x", 1);
    // Set after the Write, which changes the time itself; the block then closes the file, and the
    // time has to survive that.
    ASSERT_TRUE(file->SetLastWriteTime(kTime));
  }
  int64_t readBack = 0;
  ASSERT_TRUE(platform_.GetLastWriteTime(folder_.Engine("t"), readBack));
  EXPECT_EQ(readBack, kTime);
}

}  // namespace
}  // namespace morvane
