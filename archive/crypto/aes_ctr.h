// Counter mode of AES items. The counter block's bytes 0 to 7 hold a
// little-endian number that is 1 for the item's first block and grows by
// one per block; bytes 8 to 15 stay zero. Keystream comes from encrypting a
// batch of counter blocks in one call, and carries over from call to call,
// so data may arrive in pieces of any size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/crypto.h"

namespace morvane {

class TAesCtr {
 public:
  // Counter blocks encrypted per call to the cipher.
  static constexpr size_t kBatchBlocks = 256;
  static constexpr size_t kBatchBytes = kBatchBlocks * AesEncryptor::kBlockSize;

  // REQUIRES: Key.size() is 16, 24 or 32.
  explicit TAesCtr(std::span<const uint8_t> Key) : aes_(Key) {}

  // Combines Size bytes of In with the keystream into Out. In and Out may be
  // the same buffer; otherwise they must not overlap. Encrypting and
  // decrypting are the same operation.
  void Transform(const uint8_t* In, uint8_t* Out, size_t Size);

 private:
  void Refill();

  AesEncryptor aes_;
  uint64_t counter_ = 0;  // of the last block encrypted
  std::array<uint8_t, kBatchBytes> keystream_;
  size_t position_ = kBatchBytes;  // keystream used up
};

}  // namespace morvane
