// The standard cryptographic primitives the engine's ciphers are built from:
// Nettle's on every system (nettle_crypto.cpp), and the system's own random
// generator (posix/posix_random.cpp, win32/win32_random.cpp). Internal to the
// engine: nothing here is part of the public headers.
//
// Each primitive is exactly what its standard defines: AES (FIPS PUB 197),
// HMAC (RFC 2104) over SHA-1 (FIPS PUB 180), PBKDF2 (RFC 2898) with
// HMAC-SHA1. A refused argument or a failure of the system's generator
// throws ECryptoError; none depends on the data.
//
// Objects are not shared between threads; distinct objects may be used on
// distinct threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "morvane/exception.h"

namespace morvane {

class ECryptoError : public Exception {
 public:
  // What names the library call that failed.
  explicit ECryptoError(const char* What);
};

// AES block encryption under one key, many blocks per call: counter mode
// encrypts a batch of counter blocks at a time.
class AesEncryptor {
 public:
  static constexpr size_t kBlockSize = 16;

  // REQUIRES: Key.size() is 16, 24 or 32 bytes (AES-128, -192, -256).
  explicit AesEncryptor(std::span<const uint8_t> Key);
  ~AesEncryptor();
  AesEncryptor(const AesEncryptor&) = delete;
  AesEncryptor& operator=(const AesEncryptor&) = delete;

  // Encrypts BlockCount whole blocks, each on its own (no chaining), from In
  // to Out. In and Out may be the same buffer; otherwise they must not
  // overlap.
  void EncryptBlocks(const uint8_t* In, uint8_t* Out, size_t BlockCount);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// HMAC-SHA1 fed in pieces of any size.
class HmacSha1 {
 public:
  static constexpr size_t kDigestSize = 20;
  using Digest = std::array<uint8_t, kDigestSize>;

  // Key may have any length, also zero.
  explicit HmacSha1(std::span<const uint8_t> Key);
  ~HmacSha1();
  HmacSha1(const HmacSha1&) = delete;
  HmacSha1& operator=(const HmacSha1&) = delete;

  void Update(const uint8_t* Data, size_t Size);
  // The code of everything fed so far. REQUIRES: called once; no Update
  // after it.
  Digest Final();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Fills Out with the first Out.size() bytes of PBKDF2-HMAC-SHA1 of Password
// and Salt. REQUIRES: Iterations >= 1; Password, Salt and Out each shorter
// than 2 GiB.
void Pbkdf2HmacSha1(std::span<const uint8_t> Password, std::span<const uint8_t> Salt,
                    uint32_t Iterations, std::span<uint8_t> Out);

// Fills Out from the system's cryptographic random generator: values that
// cannot be predicted, not a clock-seeded sequence.
void CryptoRandomBytes(std::span<uint8_t> Out);

}  // namespace morvane
