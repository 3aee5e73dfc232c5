/*
 * Encrypts or decrypts an item with AES in counter mode and authenticates the encrypted bytes with
 * HMAC-SHA1. When reading, the start block supplies the salt and the password verification value,
 * the data passes through, and the end block supplies the code that IsDirItemCorrupted compares.
 * When writing, GenerateKey picks a salt and the same blocks are produced in that order.
 * UpdateKeys restarts cipher and HMAC together, so the keys must be settled before the first byte.
 */
#include "archive/crypto/aes_crypto_transform.h"

#include <algorithm>
#include <stdexcept>

#include "morvane/exception.h"
#include "morvane/streams.h"

namespace morvane {

namespace {

constexpr int32_t kSliceSize = 16 * 1024;

constexpr char kVendorId[2] = {'A', 'E'};

// Runs among the constructor's initializers, so an unsupported strength throws before a transform
// exists.
uint16_t KeyLengthBytes(int32_t strength) {
  if (strength != 128 && strength != 192 && strength != 256)
    throw std::invalid_argument("AES strength");
  return static_cast<uint16_t>(strength / 8);
}

// Compares without stopping at the first difference, so the time taken
// does not tell how much of a forged code was right.
bool SameBytes(const unsigned char* a, const unsigned char* b, size_t size) {
  unsigned char difference = 0;
  for (size_t i = 0; i < size; ++i) difference |= a[i] ^ b[i];
  return difference == 0;
}

}  // namespace

// Zero means the algorithm is not AES, which callers use as the test for it.
int32_t AesStrength(TZACryptoAlgorithm Algorithm) {
  switch (Algorithm) {
    case caAES_128:
      return 128;
    case caAES_192:
      return 192;
    case caAES_256:
      return 256;
    default:
      return 0;
  }
}

// A cache passed in is held by reference and must outlive the transform; without one the transform
// uses its own.
TAESCryptoTransform::TAESCryptoTransform(int32_t Strength, uint16_t Crypt_version,
                                         uint16_t ActualCompMethod, TAesKeyCache* KeyCache)
    : keyCache_(KeyCache != nullptr ? *KeyCache : ownKeyCache_),
      FKeyLengthBytes(KeyLengthBytes(Strength)),
      FVersion(Crypt_version),
      FActualCompressionMethod(ActualCompMethod) {}

TAESCryptoTransform::~TAESCryptoTransform() = default;

void TAESCryptoTransform::GenerateKey(const std::string& Password) {
  FPassword = Password;
  const bool decrypting = FTransformMode == TCryptoTransformMode::Decryption;
  // A provisional salt stays provisional until the item's own arrives.
  if (decrypting && keysPending_) return;
  // The salt loaded from the item must be kept, as a new one would give keys that do not fit the
  // data.
  if (decrypting && !FSaltValue.empty()) {
    UpdateKeys();
    return;
  }
  // The salt is half the key's length: 8 bytes for AES-128, 16 for AES-256.
  FSaltValue.resize(FKeyLengthBytes / 2);
  // Encryption takes a new salt on each call. Reusing one with the same password would repeat the
  // keystream, which counter mode must not do.
  CryptoRandomBytes(FSaltValue);
  if (decrypting) {
    keysPending_ = true;
  } else {
    UpdateKeys();
  }
}

// Compares with the value read from the item and leaves FPassword and the current keys alone. The
// value is short, so a wrong password can match by chance and only decoding settles it.
bool TAESCryptoTransform::CheckPassword(const std::string& Password, const TDirItem&) {
  const TAesKeys& keys = keyCache_.Derive(Password, FSaltValue, FKeyLengthBytes);
  return keys.PasswordVerificationValue == FPasswordVerificationValue;
}

void TAESCryptoTransform::UpdateKeys() {
  const TAesKeys& keys = keyCache_.Derive(FPassword, FSaltValue, FKeyLengthBytes);
  FEncryptionKey = keys.EncryptionKey;
  FHashKey = keys.HashKey;
  FPasswordVerificationValue = keys.PasswordVerificationValue;
  FHMAC_Context = std::make_unique<HmacSha1>(FHashKey);
  FCryptor = std::make_unique<TAesCtr>(FEncryptionKey);
  // A digest kept from the previous item would otherwise be returned for the new one.
  digest_.reset();
  keysPending_ = false;
}

void TAESCryptoTransform::EnsureKeys() {
  // Derives keys at first use if GenerateKey put it off or was never called.
  if (keysPending_ || !FCryptor) UpdateKeys();
}

int32_t TAESCryptoTransform::DecryptBuffer(const unsigned char* InputBuffer, int32_t InputOffset,
                                           int32_t InputCount, unsigned char* OutputBuffer,
                                           int32_t OutputOffset) {
  PassSlices(InputBuffer + InputOffset, OutputBuffer + OutputOffset, InputCount,
             TCryptoTransformMode::Decryption);
  return InputCount;
}

void TAESCryptoTransform::DecryptUnauthenticated(unsigned char* Data, int32_t Count) {
  EnsureKeys();
  // Works in place and skips the HMAC, so the encrypted bytes must go to Authenticate before they
  // are overwritten here. A negative count becomes zero instead of a huge size_t.
  FCryptor->Transform(Data, Data, static_cast<size_t>(std::max(Count, 0)));
}

void TAESCryptoTransform::Authenticate(const unsigned char* Encrypted, int32_t Count) {
  EnsureKeys();
  FHMAC_Context->Update(Encrypted, static_cast<size_t>(std::max(Count, 0)));
}

int32_t TAESCryptoTransform::EncryptBuffer(const unsigned char* InputBuffer, int32_t InputOffset,
                                           int32_t InputCount, unsigned char* OutputBuffer,
                                           int32_t OutputOffset) {
  PassSlices(InputBuffer + InputOffset, OutputBuffer + OutputOffset, InputCount,
             TCryptoTransformMode::Encryption);
  return InputCount;
}

void TAESCryptoTransform::PassSlices(const unsigned char* In, unsigned char* Out, int32_t Count,
                                     TCryptoTransformMode Direction) {
  EnsureKeys();
  // The HMAC always sees the encrypted side: the input when decrypting, the
  // output when encrypting.
  const bool decrypting = Direction == TCryptoTransformMode::Decryption;
  // 40000 bytes pass as 16384, 16384 and 7232. When decrypting, the HMAC reads a slice before the
  // cipher writes it, which keeps the result right if both buffers are the same.
  for (int32_t done = 0; done < Count;) {
    const auto n = static_cast<size_t>(std::min(kSliceSize, Count - done));
    if (decrypting) FHMAC_Context->Update(In + done, n);
    FCryptor->Transform(In + done, Out + done, n);
    if (!decrypting) FHMAC_Context->Update(Out + done, n);
    done += static_cast<int32_t>(n);
  }
}

std::vector<unsigned char> TAESCryptoTransform::GetFileStorageStartBlock() {
  EnsureKeys();
  std::vector<unsigned char> block(FSaltValue);
  block.insert(block.end(), FPasswordVerificationValue.begin(), FPasswordVerificationValue.end());
  return block;
}

void TAESCryptoTransform::LoadFileStorageStartBlock(TStream& Stream, int64_t Offset) {
  // Offset counts from the current position, not from the start of the stream.
  Stream.Seek(Offset, TSeekOrigin::soCurrent);
  FSaltValue.resize(FKeyLengthBytes / 2);
  Stream.ReadBuffer(FSaltValue.data(), static_cast<int64_t>(FSaltValue.size()));
  // Must come before the next read: UpdateKeys stores the value derived from the password, and the
  // item's own value has to replace it for CheckPassword to mean anything.
  UpdateKeys();
  Stream.ReadBuffer(FPasswordVerificationValue.data(), kAesPasswordVerificationSize);
}

int32_t TAESCryptoTransform::GetFileStorageStartBlockSize() const {
  return FKeyLengthBytes / 2 + static_cast<int32_t>(kAesPasswordVerificationSize);
}

const HmacSha1::Digest& TAESCryptoTransform::FinishedHmac() {
  EnsureKeys();
  // Final closes the HMAC and can run once per item, so the digest is kept for later calls. No
  // data may follow until UpdateKeys starts afresh.
  if (!digest_) digest_ = FHMAC_Context->Final();
  return *digest_;
}

std::vector<unsigned char> TAESCryptoTransform::GetFileStorageEndBlock() {
  const HmacSha1::Digest& digest = FinishedHmac();
  // Only the leading bytes of the digest are stored as the code.
  return {digest.begin(), digest.begin() + FAuthenticationCodeSize};
}

void TAESCryptoTransform::LoadFileStorageEndBlock(TStream& Stream, int64_t Offset) {
  Stream.Seek(Offset, TSeekOrigin::soCurrent);
  FAuthenticationCode.resize(static_cast<size_t>(FAuthenticationCodeSize));
  try {
    Stream.ReadBuffer(FAuthenticationCode.data(), FAuthenticationCodeSize);
  } catch (const EReadError&) {
    // A code cut short by the end of the archive authenticates nothing.
    FAuthenticationCode.clear();
  }
}

bool TAESCryptoTransform::IsDirItemCorrupted(const TDirItem&, uint32_t) {
  const HmacSha1::Digest& digest = FinishedHmac();
  // The size is tested first, so a missing code counts as corruption and SameBytes never reads
  // past its end. The CRC argument is ignored.
  return FAuthenticationCode.size() != static_cast<size_t>(FAuthenticationCodeSize) ||
         !SameBytes(digest.data(), FAuthenticationCode.data(), FAuthenticationCode.size());
}

TZAExtraFieldDataBlock TAESCryptoTransform::GetExtraFieldData() const {
  TZAExtraFieldDataBlock block;
  block.headerID = AesExtraFieldHeaderID;
  // Two-byte values go low byte first. The strength is stored as 1, 2 or 3: a 16-byte key gives 16
  // / 8 - 1 = 1, a 32-byte key gives 3.
  block.pData = {static_cast<unsigned char>(FVersion),
                 static_cast<unsigned char>(FVersion >> 8),
                 static_cast<unsigned char>(kVendorId[0]),
                 static_cast<unsigned char>(kVendorId[1]),
                 static_cast<unsigned char>(FKeyLengthBytes / 8 - 1),
                 static_cast<unsigned char>(FActualCompressionMethod),
                 static_cast<unsigned char>(FActualCompressionMethod >> 8)};
  block.dataSize = static_cast<uint16_t>(block.pData.size());
  return block;
}

}  // namespace morvane
