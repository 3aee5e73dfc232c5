// Known-answer tests of the cryptographic primitives, for crypto_test.cpp:
// the same cases check Nettle as Linux has it and as the Windows builds
// compile it, whose suite runs under Wine (also with Nettle's use of the
// processor's AES and SHA instructions turned off).
//
// Each Compute function drives the primitive the way the engine does (many
// blocks per call, data fed in pieces) and returns its output as hex, to be
// compared with the case's Expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto.h"

namespace morvane::test {

inline std::vector<uint8_t> FromHex(std::string_view hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

inline std::string ToHex(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex += kDigits[data[i] >> 4];
    hex += kDigits[data[i] & 0x0F];
  }
  return hex;
}

inline std::vector<uint8_t> Repeat(std::string_view text, size_t times) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < times; ++i) bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

inline std::vector<uint8_t> Bytes(std::string_view text) { return Repeat(text, 1); }

// FIPS PUB 197, appendices B and C: one block under each key size.
struct AesKat {
  const char* Name;
  const char* Key;
  const char* Plain;
  const char* Expected;
};

inline const AesKat kAesKats[] = {
    {"Fips197B_Aes128", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"Fips197C1_Aes128", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"Fips197C2_Aes192", "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"Fips197C3_Aes256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

// The block three times over in one call, in place: each copy must come out
// as the expected block (no chaining between blocks). Returns the hex of
// the blocks that differ from the first, or of the first alone.
inline std::string Compute(const AesKat& kat) {
  constexpr size_t kCopies = 3;
  const std::vector<uint8_t> plain = FromHex(kat.Plain);
  std::vector<uint8_t> blocks;
  for (size_t i = 0; i < kCopies; ++i) blocks.insert(blocks.end(), plain.begin(), plain.end());
  AesEncryptor aes(FromHex(kat.Key));
  aes.EncryptBlocks(blocks.data(), blocks.data(), kCopies);
  const std::string first = ToHex(blocks.data(), AesEncryptor::kBlockSize);
  for (size_t i = 1; i < kCopies; ++i) {
    const std::string copy = ToHex(&blocks[i * AesEncryptor::kBlockSize], AesEncryptor::kBlockSize);
    if (copy != first) return first + " then " + copy;
  }
  return first;
}

// RFC 2202, section 3: HMAC-SHA1.
struct HmacKat {
  const char* Name;
  std::vector<uint8_t> Key;
  std::vector<uint8_t> Data;
  const char* Expected;
};

inline const HmacKat kHmacKats[] = {
    {"Rfc2202Case1", FromHex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b"), Bytes("Hi There"),
     "b617318655057264e28bc0b6fb378c8ef146be00"},
    {"Rfc2202Case2", Bytes("Jefe"), Bytes("what do ya want for nothing?"),
     "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {"Rfc2202Case3", Repeat("\xaa", 20), Repeat("\xdd", 50),
     "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
    {"Rfc2202Case4", FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
     Repeat("\xcd", 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
    {"Rfc2202Case5", Repeat("\x0c", 20), Bytes("Test With Truncation"),
     "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
    {"Rfc2202Case6", Repeat("\xaa", 80),
     Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
     "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    {"Rfc2202Case7", Repeat("\xaa", 80),
     Bytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
     "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
};

// The data fed in three uneven pieces (the last may be empty).
inline std::string Compute(const HmacKat& kat) {
  HmacSha1 hmac(kat.Key);
  const size_t size = kat.Data.size();
  const size_t cuts[] = {0, size / 3, size / 3 + (size + 1) / 2, size};
  for (size_t i = 0; i + 1 < std::size(cuts); ++i) {
    hmac.Update(kat.Data.data() + cuts[i], cuts[i + 1] - cuts[i]);
  }
  const HmacSha1::Digest digest = hmac.Final();
  return ToHex(digest.data(), digest.size());
}

// RFC 6070: PBKDF2-HMAC-SHA1. Its case with 16,777,216 iterations is left
// out: it takes seconds and checks nothing the others do not.
struct Pbkdf2Kat {
  const char* Name;
  std::vector<uint8_t> Password;
  std::vector<uint8_t> Salt;
  uint32_t Iterations;
  const char* Expected;
};

inline const Pbkdf2Kat kPbkdf2Kats[] = {
    {"Rfc6070Case1", Bytes("password"), Bytes("salt"), 1,
     "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
    {"Rfc6070Case2", Bytes("password"), Bytes("salt"), 2,
     "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
    {"Rfc6070Case3", Bytes("password"), Bytes("salt"), 4096,
     "4b007901b765489abead49d926f721d065a429c1"},
    {"Rfc6070Case5", Bytes("passwordPASSWORDpassword"),
     Bytes("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096,
     "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    {"Rfc6070Case6", Bytes(std::string_view("pass\0word", 9)), Bytes(std::string_view("sa\0lt", 5)),
     4096, "56fa6aa75548099dcc37d7f03425e0c3"},
};

inline std::string Compute(const Pbkdf2Kat& kat) {
  std::vector<uint8_t> out(std::string_view(kat.Expected).size() / 2);
  Pbkdf2HmacSha1(kat.Password, kat.Salt, kat.Iterations, out);
  return ToHex(out.data(), out.size());
}

}  // namespace morvane::test
