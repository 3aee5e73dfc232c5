// The output sinks: an output prepared on the batch's thread takes its
// bytes from any one thread and becomes the item's only when committed;
// abandoned, it leaves nothing, and what stood at its place stays.
#include "archive/extract/output_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "archive/directory/dir_array.h"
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
    // The exact time, as an extended-timestamp field gives it.
    list_.SetItemText(0, "a.txt",
                      test::ExtraBlock(0x5455, std::string(1, '\1') + test::Le32(kTime)), {});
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
  ASSERT_NE(batch_.Outputs().WrittenBy(folder_.Engine("a.txt")), nullptr);
  EXPECT_EQ(*batch_.Outputs().WrittenBy(folder_.Engine("a.txt")), u"a.txt");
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
  EXPECT_EQ(batch_.Outputs().WrittenBy(folder_.Engine("a.txt")), nullptr);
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

}  // namespace
}  // namespace morvane
