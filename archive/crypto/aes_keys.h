// The keys of an AES item, derived from its password and salt:
// PBKDF2-HMAC-SHA1 with 1000 iterations gives the AES key, then the HMAC key
// (each as long as the AES key), then the two-byte password verification
// value, in that order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

constexpr uint32_t kAesKeyIterations = 1000;
constexpr size_t kAesPasswordVerificationSize = 2;

struct TAesKeys {
  std::vector<uint8_t> EncryptionKey;
  std::vector<uint8_t> HashKey;
  std::array<uint8_t, kAesPasswordVerificationSize> PasswordVerificationValue{};
};

// REQUIRES: KeyLengthBytes is 16, 24 or 32. Password's bytes are used as
// stored; any length works.
TAesKeys DeriveAesKeys(std::string_view Password, std::span<const uint8_t> Salt,
                       size_t KeyLengthBytes);

// The most recent derivation, kept: a derivation costs 1000 iterations, and
// reading an item asks for the same password and salt more than once
// (loading the start block, checking the password, a second transform for
// the same item). A repeated request returns the very same keys.
//
// Not thread-safe; one cache per reader.
class TAesKeyCache {
 public:
  // The keys of Password and Salt; valid until the next call.
  const TAesKeys& Derive(std::string_view Password, std::span<const uint8_t> Salt,
                         size_t KeyLengthBytes);

 private:
  bool valid_ = false;
  std::string password_;
  std::vector<uint8_t> salt_;
  TAesKeys keys_;
};

}  // namespace morvane
