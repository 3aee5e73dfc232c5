/*
 * Checks that one call, single-byte steps and split updates of the CRC-32 code all reach the same
 * running state.
 */
#include "archive/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(Crc32Test, StandardCheckValue) {
  const std::string data = "123456789";
  // The result is the running state, so the caller does the final inversion; after zero bytes it
  // must still be all ones, which inverts to 0.
  EXPECT_EQ(~CRC32(kCrc32Preset, data.data(), 9), 0xCBF43926u);
  EXPECT_EQ(~CRC32(kCrc32Preset, data.data(), 0), 0u);
}

TEST(Crc32Test, ByteStepAndChunkedUpdatesAgreeWithTheWholeBuffer) {
  std::vector<unsigned char> data(100000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);
  const uint32_t whole = CRC32(kCrc32Preset, data.data(), static_cast<int64_t>(data.size()));

  uint32_t stepped = kCrc32Preset;
  for (unsigned char b : data) stepped = UpdCRC(b, stepped);
  EXPECT_EQ(stepped, whole);

  uint32_t chunked = kCrc32Preset;
  // The state is updated in place, so the second call continues from the first.
  UpdateCRC32(data.data(), 12345, chunked);
  UpdateCRC32(data.data() + 12345, static_cast<int64_t>(data.size()) - 12345, chunked);
  EXPECT_EQ(chunked, whole);
}

}  // namespace
}  // namespace morvane
