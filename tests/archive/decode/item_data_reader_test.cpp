#include "archive/decode/item_data_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archive/decode/decoding_harness.h"
#include "archive/directory/dir_array.h"
#include "archive/native_error.h"
#include "archive/zip_builder.h"
#include "morvane/exception.h"
#include "morvane/utf.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"
#include "test_data.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

const std::string kData = "0123456789abcdefghijklmnopqrstuvwxyz";

// A local header naming "n.txt" (stored, sizes and CRC zero as with a
// data descriptor) with a 4-byte extra field, then both.
std::string LocalHeader(std::string_view name = "n.txt", uint16_t method = 0) {
  std::string header = test::Le32(0x04034B50) + std::string(4, '\0') + test::Le16(method);
  header += std::string(16, '\0') + test::Le16(static_cast<uint16_t>(name.size())) + test::Le16(4);
  return header + std::string(name) + "xtra";
}

// The directory's entry for that local header: CompressedSize bytes.
TDirItem Item(int64_t CompressedSize) {
  // The name lives in a list's storage, which the copies share.
  static TZADirArray list;
  if (list.Count() == 0) {
    list.SetCount(1);
    list.SetItemText(0, "n.txt", {}, {});
    list.SetItemNameAsStored(0);
  }
  TDirItem item = list.GetItem(0);
  item.CentralDir.compSize = static_cast<uint32_t>(CompressedSize);
  item.CentralDir.crc32 = 0x12345678;
  return item;
}

TZAVolumeNumberInfo Volume(int32_t number, int32_t last) {
  TZAVolumeNumberInfo volume;
  volume.SetLastVolumeNumber(last);
  volume.SetVolumeNumber(number);
  return volume;
}

std::string ReadAll(TItemDataReader& reader, int64_t count, int64_t& got) {
  std::string data(static_cast<size_t>(count), '\0');
  got = reader.Read(reinterpret_cast<unsigned char*>(data.data()), count);
  data.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  return data;
}

// Volumes 0 to 2 of a split archive, the item's data running through all.
std::vector<std::string> ThreeVolumes() {
  return {LocalHeader() + kData.substr(0, 10), kData.substr(10, 15), kData.substr(25)};
}

TEST(ItemDataReaderTest, DataRunsOnAcrossVolumes) {
  test::MemoryVolumes volumes(ThreeVolumes(), smSplitting);
  volumes.StandAt(0, 0);
  TItemDataReader reader(volumes, Volume(0, 2), Item(std::ssize(kData)), 0);
  EXPECT_EQ(reader.LocalHeader().nameLength, 5);
  EXPECT_EQ(reader.Remaining(), std::ssize(kData));
  int64_t got = 0;
  EXPECT_EQ(ReadAll(reader, 100, got), kData);
  EXPECT_EQ(volumes.opened, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(reader.Read(nullptr, 100), 0);
}

// Data said to run on past the last volume: the volume after it is asked
// for, as any other; here it holds nothing, so the read fails.
TEST(ItemDataReaderTest, PastTheLastVolumeTheNextIsAskedFor) {
  std::vector<std::string> volumes = ThreeVolumes();
  volumes.push_back("");
  test::MemoryVolumes source(volumes, smSplitting);
  source.StandAt(0, 0);
  TItemDataReader reader(source, Volume(0, 2), Item(std::ssize(kData) + 1), 0);
  int64_t got = 0;
  ReadAll(reader, 100, got);
  EXPECT_EQ(got, kReadFailed);
  EXPECT_EQ(source.opened, (std::vector<int32_t>{1, 2, 3}));
}

// One file: the data is cut at the central directory, and a short read
// ends at once, with no volume to go on to.
TEST(ItemDataReaderTest, OneFileStopsAtTheCentralDirectory) {
  const std::string file = LocalHeader() + kData + "central directory";
  const int64_t centralDir = std::ssize(LocalHeader() + kData);
  for (const int64_t most : {int64_t{0}, int64_t{3}}) {
    test::MemoryVolumes volumes({file});
    volumes.Trickle(most);
    TItemDataReader reader(volumes, Volume(0, 0), Item(1000), centralDir);
    EXPECT_EQ(reader.Remaining(), std::ssize(kData));
    int64_t got = 0;
    EXPECT_EQ(ReadAll(reader, 1000, got), kData);

    test::MemoryVolumes cut({LocalHeader() + kData.substr(0, 20)});
    TItemDataReader cutReader(cut, Volume(0, 0), Item(std::ssize(kData)), 1000);
    ReadAll(cutReader, 100, got);
    EXPECT_EQ(got, kReadFailed);
    EXPECT_TRUE(cut.opened.empty());
  }
}

TEST(ItemDataReaderTest, ACutLocalHeaderIsAReadError) {
  for (const size_t cut : {29, 32}) {
    test::MemoryVolumes volumes({LocalHeader().substr(0, cut)});
    EXPECT_THROW(TItemDataReader(volumes, Volume(0, 0), Item(10), 1000), EReadError) << cut;
  }
}

// The local header must repeat the directory's name, byte for byte, and
// its method; its sizes and CRC may be zero (a data descriptor holds them).
TEST(ItemDataReaderTest, ALocalHeaderThatContradictsTheDirectoryFailsNaming70) {
  struct Case {
    std::string name;
    uint16_t method;
    bool accepted;
  };
  for (const Case& c :
       {Case{"n.txt", 0, true}, Case{"../evil.txt", 0, false}, Case{"N.txt", 0, false},
        Case{"n.txt/", 0, false}, Case{"n.txt", 8, false}}) {
    test::MemoryVolumes volumes({LocalHeader(c.name, c.method) + kData});
    if (c.accepted) {
      EXPECT_EQ(TItemDataReader(volumes, Volume(0, 0), Item(10), 1000).Remaining(), 10) << c.name;
      continue;
    }
    try {
      TItemDataReader(volumes, Volume(0, 0), Item(10), 1000);
      ADD_FAILURE() << c.name << " accepted";
    } catch (const EZAException& e) {
      EXPECT_EQ(e.NativeError, neLocalHeaderMismatch);
      const std::string message = ToUtf8(e.Message());
      EXPECT_NE(message.find("\"n.txt\" (method 0)"), std::string::npos) << message;
      EXPECT_NE(message.find("(method " + std::to_string(c.method) + ")"), std::string::npos)
          << message;
    }
  }
}

// Through the component (tests/fixtures/make_ambiguous_fixtures.py): the
// item whose local header names "../evil.txt" and the one whose local
// header says deflated fail, test and extraction alike; nothing lands
// outside, and the honest item is extracted.
TEST(LocalHeaderFixtureTest, ItemsWhoseLocalHeaderDiffersFail) {
  const fs::path archive = test::TestData() / "fixtures/ambiguous/local_header_differs.zip";
  test::ScratchFolder folder("local-header");
  TZipArchiver arc(nullptr);
  std::vector<std::u16string> failed;
  arc.SetOnProcessFileFailure([&](TZABaseArchiver&, const std::u16string& name, TZAProcessOperation,
                                  int32_t native, int32_t, const std::u16string& message,
                                  TZAAction& action) {
    EXPECT_EQ(native, neLocalHeaderMismatch) << ToUtf8(message);
    failed.push_back(name + u": " + message);
    action = fxaIgnore;
  });
  arc.SetFileName(archive.u16string());
  arc.OpenArchive(fmOpenRead | fmShareDenyNone);
  arc.TestFiles(u"*.*", DefaultSearchAttr, u"");
  arc.SetBaseDir(folder.Path("dest"));
  arc.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  ASSERT_EQ(failed.size(), 4u);
  EXPECT_NE(failed[0].find(u"names \"../evil.txt\" (method 0), its directory entry \"safe.txt\""),
            std::u16string::npos)
      << ToUtf8(failed[0]);
  EXPECT_NE(failed[1].find(u"(method 8), its directory entry \"method.txt\" (method 0)"),
            std::u16string::npos)
      << ToUtf8(failed[1]);
  EXPECT_EQ(ReadFile(fs::path(folder.Path("dest/good.txt"))), "good.txt\n");
  EXPECT_FALSE(fs::exists(fs::path(folder.Path("dest/safe.txt"))));
  EXPECT_FALSE(fs::exists(fs::path(folder.Path("evil.txt"))));
  TStringStream out;
  EXPECT_EQ(test::NativeOf([&] { arc.ExtractToStream(u"safe.txt", out); }), neLocalHeaderMismatch);
}

// Archives of zip, 7-Zip, bsdtar and Python, data-descriptor items among
// them: no item's local header contradicts its directory entry.
TEST(LocalHeaderFixtureTest, RealToolsArchivesAgree) {
  int archives = 0;
  for (const fs::path& path : test::RealToolsArchives()) {
    TZipArchiver arc(nullptr);
    int mismatches = 0;
    arc.SetOnProcessFileFailure([&](TZABaseArchiver&, const std::u16string&, TZAProcessOperation,
                                    int32_t native, int32_t, const std::u16string&,
                                    TZAAction& action) {
      if (native == neLocalHeaderMismatch) ++mismatches;
      action = fxaIgnore;
    });
    arc.SetOnPassword(
        [](TZABaseArchiver&, const std::u16string&, std::string&, bool& skip) { skip = true; });
    try {
      arc.SetFileName(path.u16string());
      arc.OpenArchive(fmOpenRead | fmShareDenyNone);
      arc.TestFiles(u"*.*", DefaultSearchAttr, u"");
      ++archives;
    } catch (const std::exception&) {
      // Not an archive the engine opens, or a volume missing.
    }
    EXPECT_EQ(mismatches, 0) << path;
  }
  EXPECT_GT(archives, 20);
}

}  // namespace
}  // namespace morvane
