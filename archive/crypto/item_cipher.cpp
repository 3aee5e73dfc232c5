/*
 * Puts two decryption schemes behind one interface, so the decoder drives an item without knowing
 * which applies. The factory picks the implementation from the item's algorithm. A password
 * attempt sets up the keys and leaves the stream at the encrypted data, decryption then advances
 * that state in stream order, and the finish step tells the caller which integrity check counts.
 */
#include "archive/crypto/item_cipher.h"

#include <algorithm>
#include <limits>

#include "archive/crypto/aes_crypto_transform.h"
#include "archive/crypto/classic_cipher.h"

namespace morvane {

TItemCipher::~TItemCipher() = default;

namespace {

class TClassicItemCipher : public TItemCipher {
 public:
  explicit TClassicItemCipher(const TZAZipFileHeader& localHeader) : localHeader_(localHeader) {}

  TZACryptoAlgorithm Algorithm() const override { return caPkzipClassic; }
  int64_t Overhead() const override { return kZipKeyHeaderSize; }
  int64_t EndBlockSize() const override { return 0; }

  bool TryPassword(TStream& Source, const std::string& Password) override {
    // Reset before the empty check, so that a failed attempt never leaves the keys of an earlier
    // password behind and Decrypt still has defined keys to run with.
    key_ = kZipInitialKey;
    if (Password.empty()) return false;
    return ZipInitPassword(Source, Password, localHeader_.genPurposeFlag, localHeader_.lastModTime,
                           localHeader_.crc32, key_);
  }

  void Decrypt(unsigned char* Data, int64_t Size) override { ZipDecryptBuffer(Data, Size, key_); }
  void DecryptUnauthenticated(unsigned char* Data, int64_t Size) override { Decrypt(Data, Size); }
  void Authenticate(const unsigned char*, int64_t) override {}

  TItemCheck Finish(TStream&, uint32_t) override { return TItemCheck::kByCrc32; }

 private:
  // A copy, so the caller's header need not outlive the cipher, unlike the item that the AES
  // cipher refers to.
  const TZAZipFileHeader localHeader_;
  TZipKey key_ = kZipInitialKey;
};

// Calls Work(done, n) for pieces of Size bytes that the transform's 32-bit
// counts can take.
template <typename TWork>
void InPieces(int64_t Size, TWork&& Work) {
  // For example, 5,000,000,000 bytes go as two pieces of 2,147,483,647 and one of 705,032,706. A
  // Size of zero makes no call.
  constexpr int64_t kMaxPiece = std::numeric_limits<int32_t>::max();
  for (int64_t done = 0; done < Size;) {
    const auto n = static_cast<int32_t>(std::min(kMaxPiece, Size - done));
    Work(done, n);
    done += n;
  }
}

class TAesItemCipher : public TItemCipher {
 public:
  // The AE-2 version serves AE-1 items too, since both are read alike.
  TAesItemCipher(const TDirItem& item, TAesKeyCache* keyCache)
      : item_(item),
        transform_(AesStrength(item.ZAEncryptionAlgorithm), TAESCryptoTransform::kVendorVersionAE2,
                   item.CompressionMethod, keyCache) {
    transform_.Initialize(TCryptoTransformMode::Decryption, item);
  }

  TZACryptoAlgorithm Algorithm() const override { return item_.ZAEncryptionAlgorithm; }
  int64_t Overhead() const override {
    // With a 256-bit key this is 16 bytes of salt, 2 of verification value and 10 of
    // authentication code: 28.
    return transform_.GetFileStorageStartBlockSize() + transform_.GetFileStorageEndBlockSize();
  }
  int64_t EndBlockSize() const override { return transform_.GetFileStorageEndBlockSize(); }

  bool TryPassword(TStream& Source, const std::string& Password) override {
    // The keys follow the password tried; a password tried again, or the
    // check right after loading, reuses the derivation.
    if (!started_ || Password != transform_.GetPassword()) {
      transform_.GenerateKey(Password);
      started_ = true;
    }
    // Must follow GenerateKey, because loading derives the keys from the password held by then. It
    // runs even for a repeated password, as it also moves Source past the start block.
    transform_.LoadFileStorageStartBlock(Source, 0);
    return transform_.CheckPassword(Password, item_);
  }

  void Decrypt(unsigned char* Data, int64_t Size) override {
    InPieces(Size, [&](int64_t done, int32_t n) {
      // The position goes into the pointers, not the offset arguments, which are 32-bit and could
      // not hold a large one.
      transform_.DecryptBuffer(Data + done, 0, n, Data + done, 0);
    });
  }
  void DecryptUnauthenticated(unsigned char* Data, int64_t Size) override {
    InPieces(Size,
             [&](int64_t done, int32_t n) { transform_.DecryptUnauthenticated(Data + done, n); });
  }
  void Authenticate(const unsigned char* Encrypted, int64_t Size) override {
    InPieces(Size, [&](int64_t done, int32_t n) { transform_.Authenticate(Encrypted + done, n); });
  }

  TItemCheck Finish(TStream& Source, uint32_t Crc32) override {
    // Loaded first because the check compares this code with the HMAC of the data passed; a
    // truncated block yields kCorrupted.
    transform_.LoadFileStorageEndBlock(Source, 0);
    return transform_.IsDirItemCorrupted(item_, Crc32) ? TItemCheck::kCorrupted
                                                       : TItemCheck::kAuthentic;
  }

 private:
  const TDirItem& item_;
  TAESCryptoTransform transform_;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<TItemCipher> MakeItemCipher(const TDirItem& Item,
                                            const TZAZipFileHeader& LocalHeader,
                                            TAesKeyCache* KeyCache) {
  // A strength of 0 means not AES, so every other algorithm value gets the classic cipher.
  if (AesStrength(Item.ZAEncryptionAlgorithm) != 0)
    return std::make_unique<TAesItemCipher>(Item, KeyCache);
  return std::make_unique<TClassicItemCipher>(LocalHeader);
}

}  // namespace morvane
