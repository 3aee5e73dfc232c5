// A Reader on an archive in memory or behind a caller's Source reads and
// writes what it reads and writes from the archive's file, and reads a
// source from several threads only when the source says it may.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "archive/zip/reader_told.h"
#include "archive/zip_builder.h"
#include "folder_contents.h"
#include "morvane/za_const.h"
#include "morvane/zip.h"
#include "platform/temp_folder.h"
#include "test_data.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
namespace zip = morvane::zip;

// A caller's source over bytes. It counts the threads that read it and the
// most reads in progress at once, and fails every read that touches
// [failFrom, failTo).
class TestSource final : public zip::Source {
 public:
  TestSource(std::string bytes, bool concurrent)
      : bytes_(std::move(bytes)), concurrent_(concurrent) {}

  void FailBetween(std::uint64_t from, std::uint64_t to) { failFrom_ = from, failTo_ = to; }

  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read_at(std::uint64_t offset, std::span<std::byte> buffer) override {
    const int inside = ++inside_;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      mostInside_ = std::max(mostInside_, inside);
      threads_.insert(std::this_thread::get_id());
    }
    anotherThread_.notify_all();
    const std::uint64_t end = std::min<std::uint64_t>(offset + buffer.size(), bytes_.size());
    if (offset < failTo_ && end > failFrom_) {
      --inside_;
      throw std::runtime_error("the network is down");
    }
    const std::size_t n = offset < end ? static_cast<std::size_t>(end - offset) : 0;
    std::memcpy(buffer.data(), bytes_.data() + offset, n);
    --inside_;
    return n;
  }
  bool concurrent() const noexcept override { return concurrent_; }

  int MostInside() const { return mostInside_; }
  std::size_t Threads() const { return threads_.size(); }
  // Waits, a few seconds at most, until a thread other than the first has
  // read.
  void AwaitAnotherThread() {
    std::unique_lock<std::mutex> lock(mutex_);
    anotherThread_.wait_for(lock, std::chrono::seconds(10), [&] { return threads_.size() > 1; });
  }

 private:
  const std::string bytes_;
  const bool concurrent_;
  std::uint64_t failFrom_ = 0;
  std::uint64_t failTo_ = 0;
  std::atomic<int> inside_{0};
  std::mutex mutex_;
  int mostInside_ = 0;
  std::set<std::thread::id> threads_;
  std::condition_variable anotherThread_;
};

std::span<const std::byte> BytesOf(const std::string& bytes) {
  return std::as_bytes(std::span(bytes.data(), bytes.size()));
}

// Everything a reader tells of its archive: its listing, a test on four
// threads, an extraction, and a read of each entry; or, when it did not
// open, why.
std::vector<std::string> AllAsTold(std::optional<zip::Reader> reader, std::error_code opening,
                                   const fs::path& dest) {
  if (!reader) return {"not opened " + std::to_string(opening.value())};
  std::vector<std::string> told = test::ListingAsTold(*reader);
  for (const std::string& line : test::BatchAsTold(*reader, 4, "secret")) told.push_back(line);
  for (const std::string& line : test::BatchAsTold(*reader, 4, "secret", dest))
    told.push_back(line);
  for (const zip::Entry& e : *reader) {
    std::error_code ec;
    zip::Options options;
    options.password = [](const zip::Entry&) { return std::optional<std::string>("secret"); };
    const std::string data = reader->read(e, options, ec);
    told.push_back("read " + e.name() + " " + std::to_string(ec.value()) + " " +
                   std::to_string(test::Crc32Of(data)));
  }
  return told;
}

// Every fixture a real tool made, and the crafted ambiguous ones, with the
// same results from each source; a split set stays a path.
TEST(ReaderSourceTest, EveryArchiveReadsFromMemoryAndASourceAsFromItsFile) {
  std::vector<fs::path> archives = test::RealToolsArchives();
  for (const auto& entry : fs::directory_iterator(test::TestData() / "fixtures" / "ambiguous"))
    archives.push_back(entry.path());
  const test::TempFolder folder;
  // The same folder for each extraction (messages name it), moved away
  // after it: some write read-only files, which stay.
  int extractions = 0;
  const auto dest = [&] {
    const fs::path path(folder.System("dest"));
    if (fs::exists(path)) fs::rename(path, folder.System(std::to_string(++extractions)));
    return path;
  };
  for (const fs::path& archive : archives) {
    if (archive.stem() == "split") continue;
    std::error_code ec;
    const std::vector<std::string> fromFile =
        AllAsTold(zip::Reader::try_open(archive, {}, ec), ec, dest());
    const std::string bytes = test::ReadFile(archive);
    EXPECT_EQ(AllAsTold(zip::Reader::try_open(BytesOf(bytes), {}, ec), ec, dest()), fromFile)
        << archive;
    for (const bool concurrent : {false, true}) {
      TestSource source(bytes, concurrent);
      EXPECT_EQ(AllAsTold(zip::Reader::try_open(source, {}, ec), ec, dest()), fromFile)
          << archive << (concurrent ? " concurrent" : "");
    }
  }
}

// The last volume of a split set, read from memory, is read alone, and
// the reader says so; the entry on the other volume fails.
TEST(ReaderSourceTest, ALastVolumeReadAloneIsANotice) {
  const std::string bytes =
      test::ReadFile(test::TestData() / "fixtures" / "extraction" / "split.zip");
  zip::Reader reader(BytesOf(bytes));
  ASSERT_EQ(reader.notices().size(), 1u);
  EXPECT_EQ(reader.notices()[0].name, "");
  EXPECT_NE(reader.notices()[0].message.find("last of 2 volumes"), std::string::npos)
      << reader.notices()[0].message;
  EXPECT_EQ(reader.test_all().failed, 1u);
  EXPECT_TRUE(
      zip::Reader(test::TestData() / "fixtures" / "extraction" / "split.zip").notices().empty());
}

// Many entries, each decoded on its own.
std::string ManyEntries() {
  test::ZipBuilder builder;
  for (int i = 0; i < 200; ++i) {
    test::ZipEntry e;
    e.name = "f";
    e.name.append(std::to_string(i)).append(".txt");
    e.content =
        std::string(static_cast<size_t>(100 + i * 31 % 3000), static_cast<char>('a' + i % 26));
    e.method = 8;
    builder.Add(e);
  }
  return builder.Build().bytes;
}

// A source that may not be read from several threads is read on the
// calling thread alone, one read at a time, with the same results. (The
// archive is small enough for the calling thread to hold it whole; so that
// a busy machine cannot let that thread test every entry before a worker
// starts, a second test waits at its first entry for a worker's read.)
TEST(ReaderSourceTest, ASourceIsReadByWorkersOnlyWhenItIsConcurrent) {
  const std::string bytes = ManyEntries();
  std::optional<std::vector<std::string>> first;
  for (const bool concurrent : {false, true}) {
    TestSource source(bytes, concurrent);
    zip::Reader reader(source);
    const std::vector<std::string> told = test::BatchAsTold(reader, 4, std::nullopt);
    if (!first) first = told;
    EXPECT_EQ(told, *first);
    if (concurrent) {
      zip::Options options;
      options.threads = 4;
      bool waited = false;
      options.finished = [&](const zip::Entry&, const zip::Problem*) {
        if (!std::exchange(waited, true)) source.AwaitAnotherThread();
      };
      EXPECT_TRUE(reader.test_all(options).ok());
      EXPECT_GE(source.Threads(), 2u);
    } else {
      EXPECT_EQ(source.Threads(), 1u);
      EXPECT_EQ(source.MostInside(), 1);
    }
  }
}

// The source's failure is a read error of the archive: what needed the
// bytes fails with the source's reason, the rest is read. (b.txt is larger
// than what a handle reads ahead, so that its middle is read when needed.)
TEST(ReaderSourceTest, ASourceThatFailsFailsWhatNeededItsBytes) {
  const test::BuiltZip zip = test::ZipBuilder()
                                 .Add({.name = "a.txt", .content = "first"})
                                 .Add({.name = "b.txt", .content = std::string(300000, 'b')})
                                 .Add({.name = "c.txt", .content = "third"})
                                 .Build();
  TestSource source(zip.bytes, false);
  zip::Reader reader(source);
  const std::uint64_t b = static_cast<std::uint64_t>(zip.localOffsets[1]);
  source.FailBetween(b + 100000, b + 100001);
  const zip::Report report = reader.test_all();
  EXPECT_EQ(report.extracted, 2u);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].name, "b.txt");
  EXPECT_EQ(report.problems[0].error, std::error_code(neInvalidCheckSum, zip::category()));
  EXPECT_NE(report.problems[0].message.find("the network is down"), std::string::npos)
      << report.problems[0].message;
  std::error_code ec;
  EXPECT_EQ(reader.read(*reader.find("b.txt"), {}, ec), "");
  EXPECT_EQ(ec, std::error_code(neInvalidCheckSum, zip::category()));
  EXPECT_EQ(reader.read(*reader.find("c.txt")), "third");

  // Opening reads the end of the archive first.
  source.FailBetween(static_cast<std::uint64_t>(zip.endOffset), zip.bytes.size());
  try {
    zip::Reader failed(source);
    FAIL() << "opened an archive whose end cannot be read";
  } catch (const zip::Error& e) {
    EXPECT_EQ(e.code(), std::error_code(neArchiveDamaged, zip::category()));
    EXPECT_NE(std::string(e.what()).find("the network is down"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace morvane
