// AES, HMAC-SHA1 and PBKDF2 from Nettle. Its AES and SHA-1 pick the
// processor's own instructions (AES-NI, SHA extensions) at run time where the
// library was built with its assembler, and fall back to portable code on
// processors without them. The random bytes come from each platform's own
// generator (posix/, win32/).
#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/nettle-meta.h>
#include <nettle/pbkdf2.h>

#include "platform/crypto.h"

namespace morvane {

namespace {

const nettle_cipher& AesOfKeySize(size_t keySize) {
  switch (keySize) {
    case AES128_KEY_SIZE:
      return nettle_aes128;
    case AES192_KEY_SIZE:
      return nettle_aes192;
    case AES256_KEY_SIZE:
      return nettle_aes256;
    default:
      throw ECryptoError("AES key size");
  }
}

// A pointer for an empty span, whose data() may be null.
const uint8_t* BytesOf(std::span<const uint8_t> bytes) {
  static const uint8_t kNone = 0;
  return bytes.empty() ? &kNone : bytes.data();
}

}  // namespace

struct AesEncryptor::Impl {
  explicit Impl(const nettle_cipher& Cipher) : cipher(Cipher) {}

  const nettle_cipher& cipher;
  // Room for the schedule of the largest key.
  union {
    aes128_ctx aes128;
    aes192_ctx aes192;
    aes256_ctx aes256;
  } schedule;
};

AesEncryptor::AesEncryptor(std::span<const uint8_t> Key)
    : impl_(std::make_unique<Impl>(AesOfKeySize(Key.size()))) {
  impl_->cipher.set_encrypt_key(&impl_->schedule, Key.data());
}

AesEncryptor::~AesEncryptor() = default;

void AesEncryptor::EncryptBlocks(const uint8_t* In, uint8_t* Out, size_t BlockCount) {
  impl_->cipher.encrypt(&impl_->schedule, BlockCount * kBlockSize, Out, In);
}

struct HmacSha1::Impl {
  hmac_sha1_ctx ctx;
};

HmacSha1::HmacSha1(std::span<const uint8_t> Key) : impl_(std::make_unique<Impl>()) {
  hmac_sha1_set_key(&impl_->ctx, Key.size(), BytesOf(Key));
}

HmacSha1::~HmacSha1() = default;

void HmacSha1::Update(const uint8_t* Data, size_t Size) {
  if (Size > 0) hmac_sha1_update(&impl_->ctx, Size, Data);
}

HmacSha1::Digest HmacSha1::Final() {
  Digest digest{};
  hmac_sha1_digest(&impl_->ctx, digest.size(), digest.data());
  return digest;
}

void Pbkdf2HmacSha1(std::span<const uint8_t> Password, std::span<const uint8_t> Salt,
                    uint32_t Iterations, std::span<uint8_t> Out) {
  if (Iterations == 0) throw ECryptoError("PBKDF2 iterations");
  // Nettle keeps the keyed HMAC states and restores them by plain copies;
  // an AES item costs one derivation, which dominates archives of many
  // small encrypted items.
  pbkdf2_hmac_sha1(Password.size(), BytesOf(Password), Iterations, Salt.size(), BytesOf(Salt),
                   Out.size(), Out.data());
}

}  // namespace morvane
