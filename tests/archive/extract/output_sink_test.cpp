// The output sinks: an output prepared on the batch's thread takes its
// bytes from any one thread and becomes the item's only when committed;
// abandoned, it leaves nothing, and what stood at its place stays.
#include "archive/extract/output_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "archive/directory/dir_array.h"
#include "archive/extract/background_writer.h"
#include "archive/extract/batch.h"
#include "archive/extract/extract_settings.h"
#include "archive/extract/file_system_sink.h"
#include "archive/extract/memory_sink.h"
#include "archive/extract/stream_sink.h"
#include "archive/zip_builder.h"
#include "folder_contents.h"
#include "morvane/file_helpers.h"
#include "morvane/streams.h"
#include "platform/temp_folder.h"

namespace morvane {
namespace {

constexpr int64_t kTime = 1700000000;

// One stored item named "a.txt" with an exact time, a batch of it, and the
// file-system sink of that batch below a fresh folder.
class FileSystemSinkTest : public ::testing::Test {
 protected:
  FileSystemSinkTest() {
    list_.SetCount(1);
    // The exact time, as an extended-timestamp field gives it (built in
    // place: MinGW's GCC 12 warns wrongly about the sum of two strings).
    std::string flagsAndTime(1, '\1');
    flagsAndTime += test::Le32(kTime);
    list_.SetItemText(0, "a.txt", test::ExtraBlock(0x5455, flagsAndTime), {});
    list_.SetItemNameAsStored(0);
    list_.GetItemPtr(0).CentralDir.externalAttr = faArchive;
  }

  TZAOutputPlan Plan(bool mayExist) const {
    return {.ItemNo = 0,
            .Item = list_.GetItemPtr(0),
            .Place = {folder_.Engine() + u"\\", u"a.txt", u"a.txt"},
            .MayExist = mayExist,
            .Attributes = faArchive};
  }

  static void Write(TZAItemOutput& output, const std::string& bytes) {
    output.Bytes().WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }

  test::TempFolder folder_;
  TZADirArray list_;
  TZAExtractSettings settings_;
  TZABatch batch_{poExtract, TZASelection::Of(0), {}};
  TZAFileSystemSink sink_{Platform::Default(), settings_, batch_};
};

TEST_F(FileSystemSinkTest, AnOutputWrittenOnAnotherThreadIsTheItemsOnceCommitted) {
  std::unique_ptr<TZAItemOutput> output = sink_.Prepare(Plan(false));
  std::thread writer([&] { Write(*output, "written elsewhere"); });
  writer.join();
  // Until its commit the output is a temporary: the item's name is free.
  EXPECT_FALSE(std::filesystem::exists(folder_.System("a.txt")));
  output->Commit();
  EXPECT_EQ(folder_.Read("a.txt"), "written elsewhere");
  EXPECT_EQ(std::filesystem::last_write_time(folder_.System("a.txt")),
            std::filesystem::file_time_type::clock::from_sys(
                std::chrono::system_clock::from_time_t(kTime)));
  // The batch knows who wrote the file.
  EXPECT_EQ(batch_.Outputs().WrittenBy(folder_.Engine("a.txt")), 0);
  EXPECT_EQ(test::FilesBelow(folder_.System()), std::vector<std::string>{"a.txt"});
}

TEST_F(FileSystemSinkTest, AnAbandonedOutputLeavesWhatStoodThere) {
  folder_.Write("a.txt", "what was there");
  {
    std::unique_ptr<TZAItemOutput> output = sink_.Prepare(Plan(true));
    Write(*output, "never the item's");
  }
  EXPECT_EQ(folder_.Read("a.txt"), "what was there");
  EXPECT_EQ(test::FilesBelow(folder_.System()), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(batch_.Outputs().WrittenBy(folder_.Engine("a.txt")), std::nullopt);
}

TEST(MemorySinkTest, HandsOverTheCommittedOutputOnly) {
  TDirItem item;
  TZAMemorySink sink;
  {
    std::unique_ptr<TZAItemOutput> dropped = sink.Prepare({.Item = item});
    dropped->Bytes().WriteBuffer("dropped", 7);
  }
  EXPECT_EQ(sink.Take(), "");
  std::unique_ptr<TZAItemOutput> output = sink.Prepare({.Item = item});
  output->Bytes().WriteBuffer("kept", 4);
  output->Commit();
  EXPECT_EQ(sink.Take(), "kept");
}

TEST(StreamSinkTest, WritesStraightToTheCallersStream) {
  TDirItem item;
  TStringStream dest;
  TZAStreamSink sink(dest);
  std::unique_ptr<TZAItemOutput> output = sink.Prepare({.Item = item});
  output->Bytes().WriteBuffer("as it comes", 11);
  EXPECT_EQ(dest.DataString(), "as it comes");
}

// A target that takes Room bytes and then no more until it is given room.
class FillingStream : public TStringStream {
 public:
  int64_t Write(const void* Buffer, int64_t Count) override {
    const int64_t n = std::min(Count, room);
    room -= n;
    return TStringStream::Write(Buffer, n);
  }
  int64_t room = INT64_MAX;
};

// The bytes reach the target in order, written by a thread beside the
// writing one; a target that fills up stops the writing until it takes
// bytes again, and nothing is lost or written twice.
TEST(BackgroundWriterTest, WritesEveryByteInOrderAndWaitsOutAFullTarget) {
  std::string bytes;
  for (int i = 0; i < 5 * (1 << 20) + 12345; ++i) bytes += static_cast<char>(i * 7 + i / 4099);
  for (const int64_t room : {INT64_MAX, int64_t{3 << 20} + 17}) {
    FillingStream target;
    target.room = room;
    TZABackgroundWriter writer(target);
    int64_t done = 0;
    int refused = 0;
    while (done < static_cast<int64_t>(bytes.size())) {
      const int64_t n = std::min<int64_t>(65535, static_cast<int64_t>(bytes.size()) - done);
      const int64_t position = writer.Position();
      if (writer.Write(bytes.data() + done, n) == n) {
        done += n;
        continue;
      }
      // Full: the writer's position stays; room comes, the piece goes again.
      EXPECT_EQ(writer.Position(), position);
      ++refused;
      target.room = INT64_MAX;
    }
    // The last bytes may meet the full target only once they are written.
    while (!writer.Finish()) {
      ++refused;
      target.room = INT64_MAX;
    }
    EXPECT_EQ(refused > 0, room != INT64_MAX);
    EXPECT_TRUE(target.DataString() == bytes) << room;
  }
}

}  // namespace
}  // namespace morvane
