// Faults of the file layer during extraction, injected through the platform
// wrapper: each ends with a clear error, leaves the items before it intact
// and no half-written file behind, and a file that stood in the failing
// item's place exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "archive/zip_builder.h"
#include "folder_contents.h"
#include "morvane/exception.h"
#include "morvane/platform.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"
#include "platform/temp_folder.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::FilesBelow;
using test::ReadFile;

enum class Fault {
  kShortReads,        // every archive read hands out a few bytes only
  kReadFailsInItem,   // the archive's device fails at a spot of sub/big.bin's data
  kFolderRefused,     // the folder "sub" cannot be created
  kOutputRefused,     // sub/big.bin cannot be created
  kDeviceFullInItem,  // writes of sub/big.bin stop being taken half-way
  kCloseFails,        // closing sub/big.bin reports lost data
};

constexpr int64_t kShortRead = 7;
constexpr int64_t kBigSize = 300000;
constexpr int64_t kRoomForBig = kBigSize / 2;

bool EndsWith(const std::u16string& path, std::u16string_view tail) { return path.ends_with(tail); }

// The archive file as a fault sees it: the position is followed so that a
// read can fail at one offset of the file.
class FaultyArchiveFile : public PlatformFileWrapper {
 public:
  FaultyArchiveFile(std::unique_ptr<PlatformFile> file, Fault fault, int64_t failAt)
      : PlatformFileWrapper(std::move(file)), fault_(fault), failAt_(failAt) {}

  int64_t Read(void* buffer, int64_t count) override {
    if (fault_ == Fault::kShortReads) count = std::min(count, kShortRead);
    // A bad spot at failAt_: a read that starts there fails, one that
    // reaches it comes back short.
    if (fault_ == Fault::kReadFailsInItem && position_ <= failAt_ && position_ + count > failAt_) {
      if (position_ == failAt_) return -1;
      count = failAt_ - position_;
    }
    const int64_t n = target().Read(buffer, count);
    if (n > 0) position_ += n;
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t result = target().Seek(offset, origin);
    if (result >= 0) position_ = result;
    return result;
  }

 private:
  Fault fault_;
  int64_t failAt_;
  int64_t position_ = 0;
};

// The output sub/big.bin under a fault of writing or closing.
class FaultyOutputFile : public PlatformFileWrapper {
 public:
  FaultyOutputFile(std::unique_ptr<PlatformFile> file, Fault fault)
      : PlatformFileWrapper(std::move(file)), fault_(fault) {}

  int64_t Write(const void* buffer, int64_t count) override {
    if (fault_ == Fault::kDeviceFullInItem) count = std::min(count, kRoomForBig - written_);
    const int64_t n = count > 0 ? target().Write(buffer, count) : 0;
    written_ += std::max<int64_t>(n, 0);
    return n;
  }
  bool Commit(TConfinedError& error) override {
    if (fault_ != Fault::kCloseFails) return target().Commit(error);
    target().Close();
    error = {TConfinedFailure::cfData, u"Input/output error"};
    return false;
  }

 private:
  Fault fault_;
  int64_t written_ = 0;
};

class FaultyPlatform : public PlatformWrapper {
 public:
  FaultyPlatform(Fault fault, int64_t failAt)
      : PlatformWrapper(Platform::Default()), fault_(fault), failAt_(failAt) {}

  std::unique_ptr<PlatformFile> OpenFile(const std::u16string& path, uint16_t mode) override {
    std::unique_ptr<PlatformFile> file = target().OpenFile(path, mode);
    if (!EndsWith(path, u"\\a.zip")) return file;
    return std::make_unique<FaultyArchiveFile>(std::move(file), fault_, failAt_);
  }
  std::unique_ptr<PlatformFile> OpenConfinedFolder(ConfinedFolders* folders,
                                                   const std::u16string& base,
                                                   const std::u16string& name, bool create,
                                                   TConfinedError& error) override {
    if (fault_ == Fault::kFolderRefused && name == u"sub") {
      error = {TConfinedFailure::cfFolder, u"Permission denied"};
      return nullptr;
    }
    return target().OpenConfinedFolder(folders, base, name, create, error);
  }
  std::unique_ptr<PlatformFile> CreateConfinedFile(ConfinedFolders* folders,
                                                   const std::u16string& base,
                                                   const std::u16string& name, bool replace,
                                                   TConfinedError& error) override {
    if (fault_ == Fault::kFolderRefused && name.starts_with(u"sub\\")) {
      error = {TConfinedFailure::cfFolder, u"Permission denied"};
      return nullptr;
    }
    const bool big = name == u"sub\\big.bin";
    if (big && fault_ == Fault::kOutputRefused) {
      error = {TConfinedFailure::cfFile, u"No space left on device"};
      return nullptr;
    }
    std::unique_ptr<PlatformFile> file =
        target().CreateConfinedFile(folders, base, name, replace, error);
    if (!file || !big) return file;
    return std::make_unique<FaultyOutputFile>(std::move(file), fault_);
  }

 private:
  Fault fault_;
  int64_t failAt_;
};

struct FaultCase {
  const char* name;
  Fault fault;
  // The failure events: item and native number.
  std::vector<std::pair<std::u16string, int32_t>> failures;
  // Whether the operation ends with the platform's read error.
  bool endsWithReadError;
  // The files the destination holds afterwards.
  std::vector<std::string> files;
  // Whether sub/big.bin was written, replacing a file that stood there.
  bool bigWritten = false;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Incompressible, so that the big item's data spans many reads.
std::string RandomBytes(size_t size) {
  std::mt19937 random(11);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

test::ZipEntry Entry(const std::string& name, const std::string& content) {
  test::ZipEntry e;
  e.name = name;
  e.content = content;
  e.method = 8;
  return e;
}

class FaultInjectionTest : public ::testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    contents_ = {{"first.txt", "first item\n"},
                 {"sub/big.bin", RandomBytes(kBigSize)},
                 {"sub/last.txt", "last item\n"}};
    test::ZipBuilder builder;
    for (const auto& [name, content] : contents_) builder.Add(Entry(name, content));
    const test::BuiltZip zip = builder.Build();
    std::ofstream(folder_.System("a.zip"), std::ios::binary) << zip.bytes;
    // Inside the big item's data, well past its local header.
    failAt_ = zip.localOffsets[1] + kBigSize / 3;
  }

  test::TempFolder folder_;
  std::vector<std::pair<std::string, std::string>> contents_;
  int64_t failAt_ = 0;
};

// The file an earlier extraction left at sub/big.bin: its content, its
// permissions and its time.
struct OldFile {
  std::string content = "the old file\n";
  fs::perms permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::file_time_type time = fs::file_time_type::clock::now() - std::chrono::hours(1000);
};

// Runs once into an empty destination and once over an old sub/big.bin.
TEST_P(FaultInjectionTest, EndsWithAClearErrorAndLeavesNoHalfWrittenFile) {
  const FaultCase& c = GetParam();
  const OldFile old;
  for (const bool overOld : {false, true}) {
    SCOPED_TRACE(overOld ? "over an old file" : "into an empty folder");
    const fs::path dest = folder_.System("dest");
    fs::remove_all(dest);
    fs::create_directories(dest / "sub");
    // As the system took them (Windows keeps only read-only of the bits).
    fs::perms oldPermissions{};
    fs::file_time_type oldTime{};
    if (overOld) {
      std::ofstream(dest / "sub/big.bin", std::ios::binary) << old.content;
      fs::permissions(dest / "sub/big.bin", old.permissions);
      fs::last_write_time(dest / "sub/big.bin", old.time);
      oldPermissions = fs::status(dest / "sub/big.bin").permissions();
      oldTime = fs::last_write_time(dest / "sub/big.bin");
    }
    FaultyPlatform platform(c.fault, failAt_);
    TZipArchiver arc(nullptr, platform);
    arc.SetFileName(folder_.Engine("a.zip"));
    arc.OpenArchive(0);
    arc.SetBaseDir(folder_.Engine("dest"));
    std::vector<std::pair<std::u16string, int32_t>> failures;
    arc.SetOnProcessFileFailure([&](TZABaseArchiver&, const std::u16string& name,
                                    TZAProcessOperation, int32_t native, int32_t,
                                    const std::u16string&, TZAAction& action) {
      failures.emplace_back(name, native);
      action = fxaIgnore;
    });

    if (c.endsWithReadError) {
      EXPECT_THROW(arc.ExtractFiles(u"*.*", DefaultSearchAttr, u""), EReadError);
    } else {
      EXPECT_NO_THROW(arc.ExtractFiles(u"*.*", DefaultSearchAttr, u""));
    }

    EXPECT_EQ(failures, c.failures);
    std::vector<std::string> files = c.files;
    if (overOld && !c.bigWritten) files.push_back("sub/big.bin");
    std::sort(files.begin(), files.end());
    ASSERT_EQ(FilesBelow(dest), files);
    if (overOld && !c.bigWritten) {
      EXPECT_EQ(ReadFile(dest / "sub/big.bin"), old.content);
      EXPECT_EQ(fs::status(dest / "sub/big.bin").permissions(), oldPermissions);
      EXPECT_EQ(fs::last_write_time(dest / "sub/big.bin"), oldTime);
    }
    for (const auto& [name, content] : contents_) {
      if (fs::exists(dest / name) && (name != "sub/big.bin" || c.bigWritten)) {
        EXPECT_EQ(ReadFile(dest / name), content) << name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultInjectionTest,
    ::testing::Values(FaultCase{"ShortReads",
                                Fault::kShortReads,
                                {},
                                false,
                                {"first.txt", "sub/big.bin", "sub/last.txt"},
                                true},
                      FaultCase{
                          "ReadFailsInItem", Fault::kReadFailsInItem, {}, true, {"first.txt"}},
                      FaultCase{"FolderRefused",
                                Fault::kFolderRefused,
                                {{u"sub\\big.bin", 20}, {u"sub\\last.txt", 20}},
                                false,
                                {"first.txt"}},
                      FaultCase{"OutputRefused",
                                Fault::kOutputRefused,
                                {{u"sub\\big.bin", 19}},
                                false,
                                {"first.txt", "sub/last.txt"}},
                      FaultCase{"DeviceFullInItem",
                                Fault::kDeviceFullInItem,
                                {{u"sub\\big.bin", 65}},
                                false,
                                {"first.txt", "sub/last.txt"}},
                      FaultCase{"CloseFails",
                                Fault::kCloseFails,
                                {{u"sub\\big.bin", 65}},
                                false,
                                {"first.txt", "sub/last.txt"}}),
    [](const ::testing::TestParamInfo<FaultCase>& caseInfo) {
      return std::string(caseInfo.param.name);
    });

}  // namespace
}  // namespace morvane
