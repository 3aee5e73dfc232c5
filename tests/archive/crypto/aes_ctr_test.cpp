#include "archive/crypto/aes_ctr.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace morvane {
namespace {

const std::array<uint8_t, 32> kKey = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                      12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                      23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// The keystream block of a counter value: bytes 0 to 7 the value, little
// endian; bytes 8 to 15 zero.
std::array<uint8_t, 16> KeystreamBlock(AesEncryptor& aes, uint64_t counter) {
  std::array<uint8_t, 16> block{};
  for (size_t i = 0; i < 8; ++i) block[i] = static_cast<uint8_t>(counter >> (8 * i));
  aes.EncryptBlocks(block.data(), block.data(), 1);
  return block;
}

// Zeros in odd-sized pieces across two batch boundaries come out as the
// keystream itself: block i under counter i + 1 (the carry into byte 1 at
// block 255 included).
TEST(AesCtrTest, KeystreamIsTheEncryptedLittleEndianCounterFromOne) {
  TAesCtr ctr(kKey);
  std::vector<uint8_t> data(2 * TAesCtr::kBatchBytes + 40, 0);
  for (size_t done = 0, n = 1; done < data.size(); done += n, n = n * 2 + 3) {
    n = std::min(n, data.size() - done);
    ctr.Transform(data.data() + done, data.data() + done, n);
  }
  AesEncryptor aes(kKey);
  for (size_t block = 0; block * 16 < data.size(); ++block) {
    const std::array<uint8_t, 16> expected = KeystreamBlock(aes, block + 1);
    const size_t size = std::min<size_t>(16, data.size() - block * 16);
    ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + size, &data[block * 16]))
        << "block " << block;
  }
}

TEST(AesCtrTest, SeparateOutputLeavesTheInputAlone) {
  TAesCtr ctr(kKey);
  const std::vector<uint8_t> in(100, 0x5A);
  std::vector<uint8_t> out(in.size());
  ctr.Transform(in.data(), out.data(), in.size());
  EXPECT_EQ(in, std::vector<uint8_t>(100, 0x5A));
  AesEncryptor aes(kKey);
  EXPECT_EQ(out[0], in[0] ^ KeystreamBlock(aes, 1)[0]);
}

}  // namespace
}  // namespace morvane
