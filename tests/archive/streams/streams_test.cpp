/*
 * Checks the contract the stream classes share: Read may return fewer bytes than asked, while
 * ReadBuffer and WriteBuffer transfer the whole count, and ReadBuffer raises EReadError when it
 * can't. The memory, null and string streams need no files; the file stream works on real ones in
 * a folder that lives as long as its test.
 */
#include "morvane/streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "morvane/exception.h"

namespace morvane {
namespace {

class TempFolder {
 public:
  TempFolder() {
    // The running test's name is part of the path, so the object must be created inside a test,
    // and tests with different names get different folders.
    path_ =
        std::filesystem::temp_directory_path() /
        ("morvane-streams-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  std::u16string File(const std::string& name) const { return (path_ / name).u16string(); }

 private:
  std::filesystem::path path_;
};

TEST(TMemoryStreamTest, WritesSeeksAndReads) {
  TMemoryStream s;
  s.WriteBuffer("hello world", 11);
  EXPECT_EQ(s.Size(), 11);
  s.SetPosition(6);
  char buf[5];
  s.ReadBuffer(buf, 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(s.Read(buf, 5), 0);
  EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
  // Shrinking the stream below the position, here 11, pulls the position back to the new end.
  s.SetSize(5);
  EXPECT_EQ(s.Position(), 5);
}

// Hands out at most three bytes per call, like a pipe.
class TrickleStream : public TMemoryStream {
 public:
  // ReadBuffer and WriteBuffer go through these overrides, so ten bytes take four calls: 3, 3, 3
  // and 1.
  int64_t Read(void* Buffer, int64_t Count) override {
    return TMemoryStream::Read(Buffer, std::min<int64_t>(Count, 3));
  }
  int64_t Write(const void* Buffer, int64_t Count) override {
    return TMemoryStream::Write(Buffer, std::min<int64_t>(Count, 3));
  }
};

TEST(TStreamTest, ReadAndWriteBufferCopeWithShortTransfers) {
  TrickleStream s;
  s.WriteBuffer("0123456789", 10);
  EXPECT_EQ(s.Size(), 10);
  s.SetPosition(0);
  char buf[10];
  s.ReadBuffer(buf, 10);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
}

TEST(TNullStreamTest, DiscardsEverythingAndStaysAtZero) {
  TNullStream s;
  EXPECT_EQ(s.Write("abc", 3), 3);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(s.Seek(100, TSeekOrigin::soBeginning), 0);
  char buf[4] = {'x', 'x', 'x', 'x'};
  // Read reports the full count but leaves the buffer untouched, so the caller gets no zeros from
  // it.
  EXPECT_EQ(s.Read(buf, 4), 4);
  EXPECT_EQ(buf[0], 'x');
}

TEST(TStringStreamTest, KeepsBytes) {
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  TStringStream s(std::string("\x81\x00z", 3));
  EXPECT_EQ(s.DataString(), std::string("\x81\x00z", 3));
  EXPECT_EQ(s.Position(), 0);
}

TEST(TFileStreamTest, BufferedReadsFollowSeeksAndWrites) {
  TempFolder folder;
  const std::u16string name = folder.File("data.bin");
  std::string content;
  for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 7);
  {
    TFileStream out(Platform::Default(), name, fmCreate);
    out.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
  }
  TFileStream in(Platform::Default(), name, fmOpenReadWrite);
  EXPECT_EQ(in.Size(), 200000);
  // Small reads served from the buffer, across buffer boundaries.
  std::string got(10, '\0');
  // Ten bytes from 65530 and from 131070 cross 65536 and 131072; those from 199990 stop exactly at
  // the end of the file.
  for (int64_t pos : {0, 65530, 131070, 199990}) {
    in.SetPosition(pos);
    in.ReadBuffer(got.data(), 10);
    EXPECT_EQ(got, content.substr(pos, 10)) << pos;
  }
  // A write lands where the caller stands, and later reads see it.
  in.SetPosition(5);
  // Buffered reads can leave the underlying file further on than Position, so the write must go to
  // the position set here, and bytes buffered before it must not be served afterwards.
  in.WriteBuffer("ABCDE", 5);
  in.SetPosition(0);
  in.ReadBuffer(got.data(), 10);
  EXPECT_EQ(got, content.substr(0, 5) + "ABCDE");
  // A large read past the end returns what exists.
  std::string big(300000, '\0');
  in.SetPosition(100000);
  EXPECT_EQ(in.Read(big.data(), 300000), 100000);
  EXPECT_THROW(in.ReadBuffer(big.data(), 1), EReadError);
}

TEST(TFileStreamTest, MissingFileRaisesOpenError) {
  TempFolder folder;
  // The folder is newly made and empty, so the name cannot exist, and the constructor itself must
  // throw.
  EXPECT_THROW(TFileStream(Platform::Default(), folder.File("absent.zip"), fmOpenRead),
               EFOpenError);
}

}  // namespace
}  // namespace morvane
