/*
 * Derives the three AES key parts in one PBKDF2 run and remembers the latest result, so that
 * repeated requests skip the iterations.
 */
#include "archive/crypto/aes_keys.h"

#include <algorithm>

#include "platform/crypto.h"

namespace morvane {

TAesKeys DeriveAesKeys(std::string_view Password, std::span<const uint8_t> Salt,
                       size_t KeyLengthBytes) {
  // For a 32-byte key this is 66 bytes: 0 to 31 encrypt, 32 to 63 key the HMAC, 64 and 65 verify
  // the password.
  std::vector<uint8_t> derived(2 * KeyLengthBytes + kAesPasswordVerificationSize);
  Pbkdf2HmacSha1({reinterpret_cast<const uint8_t*>(Password.data()), Password.size()}, Salt,
                 kAesKeyIterations, derived);
  const auto hashKey = derived.begin() + static_cast<std::ptrdiff_t>(KeyLengthBytes);
  const auto verification = hashKey + static_cast<std::ptrdiff_t>(KeyLengthBytes);
  TAesKeys keys;
  keys.EncryptionKey.assign(derived.begin(), hashKey);
  keys.HashKey.assign(hashKey, verification);
  std::copy(verification, derived.end(), keys.PasswordVerificationValue.begin());
  return keys;
}

const TAesKeys& TAesKeyCache::Derive(std::string_view Password, std::span<const uint8_t> Salt,
                                     size_t KeyLengthBytes) {
  const bool same = valid_ && password_ == Password && std::ranges::equal(salt_, Salt) &&
                    keys_.EncryptionKey.size() == KeyLengthBytes;
  if (!same) {
    // Cleared first: if the derivation or a copy throws, the cache must not match an old password
    // and salt to new keys.
    valid_ = false;
    keys_ = DeriveAesKeys(Password, Salt, KeyLengthBytes);
    password_.assign(Password);
    salt_.assign(Salt.begin(), Salt.end());
    valid_ = true;
  }
  return keys_;
}

}  // namespace morvane
