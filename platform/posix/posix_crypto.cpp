// The cryptographic primitives from OpenSSL's libcrypto (EVP interface), and
// PBKDF2 from Nettle.
#include <nettle/pbkdf2.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "platform/crypto.h"

namespace morvane {

namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MacFree {
  void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacCtxFree {
  void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};

void Check(int rc, const char* what) {
  if (rc != 1) throw ECryptoError(what);
}

// EVP takes int lengths.
int IntLength(size_t size, const char* what) {
  if (size > INT_MAX) throw ECryptoError(what);
  return static_cast<int>(size);
}

const EVP_CIPHER* AesEcb(size_t keySize) {
  switch (keySize) {
    case 16:
      return EVP_aes_128_ecb();
    case 24:
      return EVP_aes_192_ecb();
    case 32:
      return EVP_aes_256_ecb();
    default:
      throw ECryptoError("AES key size");
  }
}

// Fetching looks the algorithm up in the provider store under a lock; one
// fetch serves the whole process.
EVP_MAC& HmacAlgorithm() {
  static const std::unique_ptr<EVP_MAC, MacFree> mac(
      EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr));
  if (!mac) throw ECryptoError("EVP_MAC_fetch");
  return *mac;
}

}  // namespace

struct AesEncryptor::Impl {
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx{EVP_CIPHER_CTX_new()};
};

AesEncryptor::AesEncryptor(std::span<const uint8_t> Key) : impl_(std::make_unique<Impl>()) {
  if (!impl_->ctx) throw ECryptoError("EVP_CIPHER_CTX_new");
  Check(EVP_EncryptInit_ex(impl_->ctx.get(), AesEcb(Key.size()), nullptr, Key.data(), nullptr),
        "EVP_EncryptInit_ex");
  Check(EVP_CIPHER_CTX_set_padding(impl_->ctx.get(), 0), "EVP_CIPHER_CTX_set_padding");
}

AesEncryptor::~AesEncryptor() = default;

void AesEncryptor::EncryptBlocks(const uint8_t* In, uint8_t* Out, size_t BlockCount) {
  // Whole blocks under an int length per call.
  constexpr size_t kMaxBlocksPerCall = (INT_MAX / kBlockSize);
  while (BlockCount > 0) {
    const size_t blocks = std::min(BlockCount, kMaxBlocksPerCall);
    const int size = static_cast<int>(blocks * kBlockSize);
    int written = 0;
    Check(EVP_EncryptUpdate(impl_->ctx.get(), Out, &written, In, size), "EVP_EncryptUpdate");
    if (written != size) throw ECryptoError("EVP_EncryptUpdate");
    In += size;
    Out += size;
    BlockCount -= blocks;
  }
}

struct HmacSha1::Impl {
  std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx{EVP_MAC_CTX_new(&HmacAlgorithm())};
};

HmacSha1::HmacSha1(std::span<const uint8_t> Key) : impl_(std::make_unique<Impl>()) {
  if (!impl_->ctx) throw ECryptoError("EVP_MAC_CTX_new");
  char digest[] = "SHA1";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_end(),
  };
  // A zero-length key still needs a valid pointer.
  static const uint8_t kNoKey = 0;
  Check(EVP_MAC_init(impl_->ctx.get(), Key.empty() ? &kNoKey : Key.data(), Key.size(), params),
        "EVP_MAC_init");
}

HmacSha1::~HmacSha1() = default;

void HmacSha1::Update(const uint8_t* Data, size_t Size) {
  Check(EVP_MAC_update(impl_->ctx.get(), Data, Size), "EVP_MAC_update");
}

HmacSha1::Digest HmacSha1::Final() {
  Digest digest{};
  size_t length = 0;
  Check(EVP_MAC_final(impl_->ctx.get(), digest.data(), &length, digest.size()), "EVP_MAC_final");
  if (length != digest.size()) throw ECryptoError("EVP_MAC_final");
  return digest;
}

void Pbkdf2HmacSha1(std::span<const uint8_t> Password, std::span<const uint8_t> Salt,
                    uint32_t Iterations, std::span<uint8_t> Out) {
  if (Iterations == 0 || Iterations > INT_MAX) throw ECryptoError("PBKDF2 iterations");
  // Nettle keeps the keyed HMAC states and restores them by plain copies;
  // an AES item costs one derivation, which dominates archives of many
  // small encrypted items.
  pbkdf2_hmac_sha1(Password.size(), Password.data(), Iterations, Salt.size(), Salt.data(),
                   Out.size(), Out.data());
}

void CryptoRandomBytes(std::span<uint8_t> Out) {
  Check(RAND_bytes(Out.data(), IntLength(Out.size(), "RAND_bytes")), "RAND_bytes");
}

}  // namespace morvane
