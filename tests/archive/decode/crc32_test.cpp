/*
 * Checks the CRC-32 routines against a known value and against each other, with the byte-at-a-time
 * UpdCRC as the reference for the buffer versions. All of them pass on the running value, not
 * inverted; only the final result is.
 */
#include "archive/decode/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(Crc32Test, StandardCheckValue) {
  const std::string data = "123456789";
  EXPECT_EQ(~CRC32(kCrc32Preset, data.data(), 9), 0xCBF43926u);
  // No input leaves the preset as it was, and its inverse is 0.
  EXPECT_EQ(~CRC32(kCrc32Preset, data.data(), 0), 0u);
}

TEST(Crc32Test, ByteStepAndChunkedUpdatesAgreeWithTheWholeBuffer) {
  std::vector<unsigned char> data(100000);
  // The odd factor makes the low byte run through all 256 values before it repeats.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);
  const uint32_t whole = CRC32(kCrc32Preset, data.data(), static_cast<int64_t>(data.size()));

  uint32_t stepped = kCrc32Preset;
  for (unsigned char b : data) stepped = UpdCRC(b, stepped);
  EXPECT_EQ(stepped, whole);

  uint32_t chunked = kCrc32Preset;
  // The running value is updated in place, so the second call continues from the first.
  UpdateCRC32(data.data(), 12345, chunked);
  UpdateCRC32(data.data() + 12345, static_cast<int64_t>(data.size()) - 12345, chunked);
  EXPECT_EQ(chunked, whole);
}

// The fast backends fold wide blocks and finish with a tail: every length
// around their block sizes, from aligned and unaligned starts, must agree
// with the byte step.
TEST(Crc32Test, EveryLengthAndAlignmentAgreesWithTheByteStep) {
  // Just large enough for the last case: offset 13 plus length 4987 is 5000.
  std::vector<unsigned char> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 197 + 3);
  for (const size_t offset : {0, 1, 7, 13}) {
    for (const size_t length : {1,   3,   15,  16,  17,  31,  32,  33,  63,   64,   65,  127,
                                128, 129, 255, 256, 257, 511, 512, 513, 1023, 4096, 4987}) {
      uint32_t stepped = kCrc32Preset;
      for (size_t i = 0; i < length; ++i) stepped = UpdCRC(data[offset + i], stepped);
      EXPECT_EQ(CRC32(kCrc32Preset, data.data() + offset, static_cast<int64_t>(length)), stepped)
          << "offset " << offset << " length " << length;
    }
  }
}

}  // namespace
}  // namespace morvane
