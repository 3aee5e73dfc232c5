#include "archive/decode/item_data_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/decode/decoding_harness.h"
#include "archive/zip_builder.h"
#include "morvane/exception.h"

namespace morvane {
namespace {

const std::string kData = "0123456789abcdefghijklmnopqrstuvwxyz";

// A local header naming "n.txt" with a 4-byte extra field, then both.
std::string LocalHeader() {
  std::string header = test::Le32(0x04034B50) + std::string(22, '\0');
  header += test::Le16(5) + test::Le16(4);
  return header + "n.txt" + "xtra";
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
  TItemDataReader reader(volumes, Volume(0, 2), std::ssize(kData), 0);
  EXPECT_EQ(reader.LocalHeader().nameLength, 5);
  EXPECT_EQ(reader.Remaining(), std::ssize(kData));
  int64_t got = 0;
  EXPECT_EQ(ReadAll(reader, 100, got), kData);
  EXPECT_EQ(volumes.opened, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(reader.Read(nullptr, 100), 0);
}

// Data said to run on past the last volume: the read fails there, and no
// volume beyond the last is asked for (the user would be asked to insert
// it).
TEST(ItemDataReaderTest, NeverPastTheLastVolume) {
  test::MemoryVolumes volumes(ThreeVolumes(), smSplitting);
  volumes.StandAt(0, 0);
  TItemDataReader reader(volumes, Volume(0, 2), std::ssize(kData) + 1, 0);
  int64_t got = 0;
  ReadAll(reader, 100, got);
  EXPECT_EQ(got, kReadFailed);
  EXPECT_EQ(volumes.opened, (std::vector<int32_t>{1, 2}));
}

// One file: the data is cut at the central directory, and a short read
// ends at once, with no volume to go on to.
TEST(ItemDataReaderTest, OneFileStopsAtTheCentralDirectory) {
  const std::string file = LocalHeader() + kData + "central directory";
  const int64_t centralDir = std::ssize(LocalHeader() + kData);
  for (const int64_t most : {int64_t{0}, int64_t{3}}) {
    test::MemoryVolumes volumes({file});
    volumes.Trickle(most);
    TItemDataReader reader(volumes, Volume(0, 0), 1000, centralDir);
    EXPECT_EQ(reader.Remaining(), std::ssize(kData));
    int64_t got = 0;
    EXPECT_EQ(ReadAll(reader, 1000, got), kData);

    test::MemoryVolumes cut({LocalHeader() + kData.substr(0, 20)});
    TItemDataReader cutReader(cut, Volume(0, 0), std::ssize(kData), 1000);
    ReadAll(cutReader, 100, got);
    EXPECT_EQ(got, kReadFailed);
    EXPECT_TRUE(cut.opened.empty());
  }
}

TEST(ItemDataReaderTest, ACutLocalHeaderIsAReadError) {
  test::MemoryVolumes volumes({LocalHeader().substr(0, 29)});
  EXPECT_THROW(TItemDataReader(volumes, Volume(0, 0), 10, 1000), EReadError);
}

}  // namespace
}  // namespace morvane
