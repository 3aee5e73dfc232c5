// Overlapping items: found when the directory loads, failing when decoded
// (tests/fixtures/make_ambiguous_fixtures.py), never found in archives of
// real tools.
#include "archive/directory/item_overlaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/component/archiver_internals.h"
#include "archive/directory/dir_manager.h"
#include "archive/native_error.h"
#include "archive/zip_builder.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/zip_archiver.h"
#include "test_data.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

using test::Le16;
using test::Le32;
using test::ZipBuilder;
using test::ZipEntry;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An archiver opened on the bytes through the caller's-stream path.
class LoadedArchive {
 public:
  explicit LoadedArchive(const std::string& bytes) : stream_(bytes) {
    arc.OpenArchive(&stream_, false);
  }
  const TZADirArray& dir() { return TZAArchiverInternals::Directory(arc)->CDir; }
  // Which items overlap, by number.
  std::vector<int32_t> Overlapping() {
    std::vector<int32_t> items;
    for (int32_t i = 0; i < dir().Count(); ++i) {
      if (dir().GetItemPtr(i).Overlaps) items.push_back(i);
    }
    return items;
  }

 private:
  TStringStream stream_;

 public:
  TZipArchiver arc{nullptr};
};

ZipEntry Stored(const std::string& name, size_t size) {
  return {.name = name, .content = std::string(size, 'x')};
}

// Points the entry's directory header at another local header offset.
ZipEntry At(ZipEntry entry, uint32_t offset) {
  entry.patchCentral = [offset](std::string& h) { test::Poke(h, 42, Le32(offset)); };
  return entry;
}

TEST(ItemOverlapsTest, ItemsThatFollowEachOtherDoNotOverlap) {
  ZipBuilder b;
  b.Add(Stored("a", 10)).Add(Stored("b", 0)).Add(Stored("c", 100));
  EXPECT_TRUE(LoadedArchive(b.Build().bytes).Overlapping().empty());
}

TEST(ItemOverlapsTest, SpansThatShareBytesOverlapBothWays) {
  // a at 0 spans 30 + 1 + 10 bytes; b's own header lies at 41.
  ZipBuilder shared;
  shared.Add(Stored("a", 10)).Add(At(Stored("b", 10), 0));
  EXPECT_EQ(LoadedArchive(shared.Build().bytes).Overlapping(), (std::vector<int32_t>{0, 1}));

  // b points one byte into a's data.
  ZipBuilder inside;
  inside.Add(Stored("a", 10)).Add(At(Stored("b", 10), 40));
  EXPECT_EQ(LoadedArchive(inside.Build().bytes).Overlapping(), (std::vector<int32_t>{0, 1}));

  // A large first item holds the third item's header; the second item,
  // placed after both by its offset, overlaps nothing.
  ZipEntry big = Stored("big", 200);
  ZipBuilder nested;
  nested.Add(big).Add(Stored("far", 5)).Add(At(Stored("in", 5), 100));
  LoadedArchive a(nested.Build().bytes);
  EXPECT_EQ(a.Overlapping(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(a.dir().OverlappedItem(2), 0);
  EXPECT_EQ(a.dir().OverlappedItem(0), 2);
}

TEST(ItemOverlapsTest, OnlyItemsOnOneVolumeAndNotFoldersAreCompared) {
  ZipEntry onSecond = At(Stored("b", 10), 0);
  onSecond.patchCentral = [](std::string& h) { test::Poke(h, 34, Le16(1)); };
  ZipBuilder volumes;
  volumes.Add(Stored("a", 10)).Add(onSecond);
  EXPECT_TRUE(LoadedArchive(volumes.Build().bytes).Overlapping().empty());

  ZipEntry folder = At(Stored("dir/", 0), 0);
  folder.externalAttr = 0x10;
  ZipBuilder folders;
  folders.Add(Stored("a", 10)).Add(folder);
  EXPECT_TRUE(LoadedArchive(folders.Build().bytes).Overlapping().empty());
}

// A Zip64 size that no 64-bit end can hold still overlaps what follows.
TEST(ItemOverlapsTest, SizeBeyond64BitsReachesEveryLaterItem) {
  ZipEntry huge = Stored("huge", 1);
  huge.centralExtra = test::ExtraBlock(0x0001, test::Le64(0x7FFFFFFFFFFFFFFFULL));
  huge.patchCentral = [](std::string& h) { test::Poke(h, 20, Le32(0xFFFFFFFF)); };
  ZipBuilder b;
  b.Add(huge).Add(Stored("next", 1));
  EXPECT_EQ(LoadedArchive(b.Build().bytes).Overlapping(), (std::vector<int32_t>{0, 1}));
}

struct BombCase {
  const char* archive;
  int items;
};

class OverlapFixtureTest : public testing::TestWithParam<BombCase> {};

// Every item fails, test and extraction alike, naming an item it overlaps;
// nothing is written.
TEST_P(OverlapFixtureTest, EveryItemFailsNamingAnother) {
  const fs::path archive = test::TestData() / "fixtures/ambiguous" / GetParam().archive;
  test::ScratchFolder dest("overlap");
  TZipArchiver arc(nullptr);
  std::vector<std::u16string> messages;
  arc.SetOnProcessFileFailure([&](TZABaseArchiver&, const std::u16string&, TZAProcessOperation,
                                  int32_t native, int32_t, const std::u16string& message,
                                  TZAAction& action) {
    EXPECT_EQ(native, neOverlappingItem);
    messages.push_back(message);
    action = fxaIgnore;
  });
  arc.SetFileName(archive.u16string());
  arc.OpenArchive(fmOpenRead | fmShareDenyNone);
  arc.SetBaseDir(dest.Path(""));
  arc.TestFiles(u"*.*", DefaultSearchAttr, u"");
  arc.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  ASSERT_EQ(messages.size(), 2u * GetParam().items);
  EXPECT_NE(messages[0].find(u"overlap those of the item \""), std::u16string::npos);
  EXPECT_TRUE(fs::is_empty(fs::path(dest.Path(""))));
  TStringStream out;
  EXPECT_EQ(test::NativeOf([&] { arc.ExtractToStream(u"*.bin", out); }), neOverlappingItem);
}

INSTANTIATE_TEST_SUITE_P(Bombs, OverlapFixtureTest,
                         testing::Values(BombCase{"overlap_shared_header.zip", 20},
                                         BombCase{"overlap_quoted.zip", 10}));

// Archives of zip, 7-Zip, bsdtar and Python, self-extractors among them.
TEST(ItemOverlapsTest, RealToolsArchivesNeverOverlap) {
  int archives = 0;
  for (const fs::path& path : test::RealToolsArchives()) {
    try {
      LoadedArchive a(ReadFile(path));
      EXPECT_TRUE(a.Overlapping().empty()) << path;
      ++archives;
    } catch (const std::exception&) {
      // Not an archive the engine opens.
    }
  }
  EXPECT_GT(archives, 20);
}

}  // namespace
}  // namespace morvane
