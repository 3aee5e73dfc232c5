// TAESCryptoTransform: items encrypted in the WinZip AES format (vendor ID
// "AE", AE-1 and AE-2). Layout of an item's data:
//
//   salt (key length / 2) | verification value (2) | encrypted data |
//   authentication code (10)
//
// The keys come from the password and the salt (aes_keys.h). The data is
// AES in counter mode (aes_ctr.h); the authentication code is the first 10
// bytes of the HMAC-SHA1 of the encrypted data, keyed with the hash key.
// AE-1 and AE-2 read alike: the code authenticates the data, so the CRC-32,
// which AE-2 leaves out, is never consulted.
//
// One transform serves one item. Not thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/crypto/aes_ctr.h"
#include "archive/crypto/aes_keys.h"
#include "archive/crypto/crypto_transform.h"
#include "morvane/za_types.h"
#include "platform/crypto.h"

namespace morvane {

// Key length in bits of an AES algorithm, or 0 for any other algorithm.
int32_t AesStrength(TZACryptoAlgorithm Algorithm);

class TAESCryptoTransform : public TZACryptoTransform {
 public:
  static constexpr int32_t kAuthenticationCodeSize = 10;
  static constexpr uint16_t kVendorVersionAE2 = 2;

  // Strength: the key length in bits, 128, 192 or 256 (else throws
  // std::invalid_argument). KeyCache, when given, serves the derivations
  // and must outlive the transform; callers that read the same item twice
  // (a password check, then the decoding) share one to derive once.
  TAESCryptoTransform(int32_t Strength, uint16_t Crypt_version, uint16_t ActualCompMethod,
                      TAesKeyCache* KeyCache = nullptr);
  ~TAESCryptoTransform() override;

  // Decrypting without a salt, the new salt is provisional: the keys are
  // derived only if data passes before a start block is loaded, which
  // reading never does.
  void GenerateKey(const std::string& Password) override;
  bool CheckPassword(const std::string& Password, const TDirItem& Item) override;
  const std::string& GetPassword() const override { return FPassword; }
  int32_t DecryptBuffer(const unsigned char* InputBuffer, int32_t InputOffset, int32_t InputCount,
                        unsigned char* OutputBuffer, int32_t OutputOffset) override;
  // DecryptBuffer's two halves apart, in the same order over the same
  // bytes: the counter (decryption), and the HMAC over the encrypted bytes.
  // A reader that learns where the data ends only after decrypting it
  // authenticates no byte beyond.
  void DecryptUnauthenticated(unsigned char* Data, int32_t Count);
  void Authenticate(const unsigned char* Encrypted, int32_t Count);
  int32_t EncryptBuffer(const unsigned char* InputBuffer, int32_t InputOffset, int32_t InputCount,
                        unsigned char* OutputBuffer, int32_t OutputOffset) override;
  // Salt and derived verification value.
  std::vector<unsigned char> GetFileStorageStartBlock() override;
  // Derives the keys from the held password and the salt read; the stored
  // verification value replaces the derived one.
  void LoadFileStorageStartBlock(TStream& Stream, int64_t Offset) override;
  int32_t GetFileStorageStartBlockSize() const override;
  std::vector<unsigned char> GetFileStorageEndBlock() override;
  void LoadFileStorageEndBlock(TStream& Stream, int64_t Offset) override;
  int32_t GetFileStorageEndBlockSize() const override { return FAuthenticationCodeSize; }
  // Corrupted when the end block was not loaded whole or its code differs
  // from the HMAC of the data passed. Crc32 and the item's CRC-32 are not
  // compared.
  bool IsDirItemCorrupted(const TDirItem& Item, uint32_t Crc32) override;
  // Header 0x9901: version, vendor ID "AE", strength code, actual method.
  TZAExtraFieldDataBlock GetExtraFieldData() const override;

 private:
  // Derives the keys from FPassword and FSaltValue and starts the HMAC and
  // the counter afresh.
  void UpdateKeys();
  void EnsureKeys();
  // Runs Count bytes through the counter and the HMAC, a slice at a time so
  // that a slice is still in the cache for its second pass.
  void PassSlices(const unsigned char* In, unsigned char* Out, int32_t Count,
                  TCryptoTransformMode Direction);
  const HmacSha1::Digest& FinishedHmac();

  TAesKeyCache ownKeyCache_;
  TAesKeyCache& keyCache_;
  std::unique_ptr<HmacSha1> FHMAC_Context;
  std::unique_ptr<TAesCtr> FCryptor;
  uint16_t FKeyLengthBytes;
  std::vector<unsigned char> FHashKey;
  std::vector<unsigned char> FEncryptionKey;
  std::array<unsigned char, kAesPasswordVerificationSize> FPasswordVerificationValue{};
  std::vector<unsigned char> FSaltValue;
  std::vector<unsigned char> FAuthenticationCode;
  std::string FPassword;
  uint16_t FVersion;
  uint16_t FActualCompressionMethod;
  int32_t FAuthenticationCodeSize = kAuthenticationCodeSize;
  bool keysPending_ = false;  // a provisional salt awaits its derivation
  std::optional<HmacSha1::Digest> digest_;
};

}  // namespace morvane
