/*
 * Checks that TJoinedFileStream presents several files as one read-only stream while keeping at
 * most one of them open. The fixture's parts hold 5, 0 and 7 bytes, so offsets 0 to 4 lie in the
 * first and 5 to 11 in the third. CountingPlatform wraps each file opened through it to record how
 * many are open at once.
 */
#include "archive/streams/joined_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvane/exception.h"
#include "platform/temp_folder.h"

namespace morvane {
namespace {

// Counts the files open at once.
class CountingPlatform : public PlatformWrapper {
 public:
  CountingPlatform() : PlatformWrapper(Platform::Default()) {}

  std::unique_ptr<PlatformFile> OpenFile(const std::u16string& path, uint16_t mode) override {
    class CountedFile : public PlatformFileWrapper {
     public:
      CountedFile(std::unique_ptr<PlatformFile> file, CountingPlatform& owner)
          : PlatformFileWrapper(std::move(file)), owner_(owner) {
        owner_.mostOpen = std::max(owner_.mostOpen, ++owner_.open);
      }
      ~CountedFile() override { --owner_.open; }

     private:
      CountingPlatform& owner_;
    };
    // The file is opened before the CountedFile is built, so an open that throws leaves both
    // counts as they were.
    return std::make_unique<CountedFile>(target().OpenFile(path, mode), *this);
  }

  int open = 0;
  int mostOpen = 0;
};

class JoinedStreamTest : public ::testing::Test {
 protected:
  // "abcde", an empty file and "fghijkl".
  std::vector<std::u16string> Parts() {
    std::vector<std::u16string> names;
    const char* contents[] = {"abcde", "", "fghijkl"};
    for (int i = 0; i < 3; ++i) {
      const std::string name = "part" + std::to_string(i);
      // The temporary stream closes its file at the end of the statement, so writing the parts
      // never raises mostOpen above 1.
      TFileStream(platform_, folder_.Engine(name), fmCreate)
          .WriteBuffer(contents[i],
                       static_cast<int64_t>(std::char_traits<char>::length(contents[i])));
      names.push_back(folder_.Engine(name));
    }
    return names;
  }

  std::string ReadAt(TStream& stream, int64_t position, int64_t count) {
    std::string bytes(static_cast<size_t>(count), '\0');
    stream.SetPosition(position);
    bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), count)));
    return bytes;
  }

  test::TempFolder folder_;
  CountingPlatform platform_;
};

TEST_F(JoinedStreamTest, ReadsAcrossFileEndsAsOneStream) {
  TJoinedFileStream stream(platform_, Parts(), fmOpenRead);
  EXPECT_EQ(stream.Size(), 12);
  EXPECT_EQ(ReadAt(stream, 0, 12), "abcdefghijkl");
  // Takes de from the first file, passes over the empty one and goes on with fg.
  EXPECT_EQ(ReadAt(stream, 3, 4), "defg");
  EXPECT_EQ(ReadAt(stream, 5, 2), "fg");
  EXPECT_EQ(ReadAt(stream, 10, 5), "kl");
  EXPECT_EQ(ReadAt(stream, 12, 1), "");
  EXPECT_EQ(stream.Seek(-3, TSeekOrigin::soEnd), 9);
  EXPECT_EQ(ReadAt(stream, stream.Position(), 3), "jkl");
  // Going back to an earlier file after the last one was read.
  EXPECT_EQ(ReadAt(stream, 1, 1), "b");
  EXPECT_EQ(platform_.mostOpen, 1);
}

TEST_F(JoinedStreamTest, IsReadOnly) {
  TJoinedFileStream stream(platform_, Parts(), fmOpenRead);
  EXPECT_EQ(stream.Write("x", 1), 0);
  EXPECT_THROW(stream.SetSize(0), EWriteError);
  EXPECT_EQ(ReadAt(stream, 0, 1), "a");
}

TEST_F(JoinedStreamTest, FileThatShrankEndsTheStreamEarly) {
  const std::vector<std::u16string> names = Parts();
  TJoinedFileStream stream(platform_, names, fmOpenRead);
  // The joined stream keeps the layout it had before this cut. The first read stops after ab
  // instead of running on into the next file at a wrong offset, and position 5 still means f.
  TFileStream(platform_, names[0], fmOpenReadWrite).SetSize(2);
  EXPECT_EQ(ReadAt(stream, 0, 12), "ab");
  EXPECT_EQ(ReadAt(stream, 5, 7), "fghijkl");
}

TEST_F(JoinedStreamTest, MissingFileIsTheOpenError) {
  std::vector<std::u16string> names = Parts();
  // The missing file is the last one, so the constructor has to notice it up front, not when a
  // read gets there.
  names.push_back(folder_.Engine("absent"));
  EXPECT_THROW(TJoinedFileStream(platform_, names, fmOpenRead), EFOpenError);
}

}  // namespace
}  // namespace morvane
