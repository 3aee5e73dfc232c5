/*
 * Encrypts or decrypts by XOR with a keystream made 4096 bytes at a time. Transform spends the
 * batch and calls Refill once it is used up.
 */
#include "archive/crypto/aes_ctr.h"

#include <algorithm>
#include <cstring>

namespace morvane {

namespace {

// XOR eight bytes at a time: the compiler keeps this to a few wide loads
// and stores.
void XorInto(const uint8_t* in, const uint8_t* keystream, uint8_t* out, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, in + i, 8);
    std::memcpy(&b, keystream + i, 8);
    a ^= b;
    std::memcpy(out + i, &a, 8);
  }
  for (; i < size; ++i) out[i] = in[i] ^ keystream[i];
}

}  // namespace

void TAesCtr::Transform(const uint8_t* In, uint8_t* Out, size_t Size) {
  while (Size > 0) {
    // position_ starts at kBatchBytes, so the first byte forces a Refill. A first call of 5000
    // bytes uses one whole batch, refills, and ends with position_ at 904.
    if (position_ == kBatchBytes) Refill();
    const size_t n = std::min(Size, kBatchBytes - position_);
    XorInto(In, &keystream_[position_], Out, n);
    position_ += n;
    In += n;
    Out += n;
    Size -= n;
  }
}

void TAesCtr::Refill() {
  for (size_t block = 0; block < kBatchBlocks; ++block) {
    uint8_t* counterBlock = &keystream_[block * AesEncryptor::kBlockSize];
    uint64_t value = ++counter_;
    for (size_t i = 0; i < 8; ++i, value >>= 8) {
      counterBlock[i] = static_cast<uint8_t>(value);
    }
    // The batch is encrypted in place, so old keystream still fills these bytes and must be
    // cleared for each new counter block.
    std::memset(counterBlock + 8, 0, 8);
  }
  aes_.EncryptBlocks(keystream_.data(), keystream_.data(), kBatchBlocks);
  position_ = 0;
}

}  // namespace morvane
