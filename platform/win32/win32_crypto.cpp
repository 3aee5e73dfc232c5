// The cryptographic primitives from CNG (bcrypt).
#include "platform/win32/windows_api.h"

#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "platform/crypto.h"

namespace morvane {

namespace {

void Check(NTSTATUS status, const char* what) {
  // An NTSTATUS is negative for warnings and errors alike, zero or positive for success; what
  // becomes the text of the exception.
  if (status < 0) throw ECryptoError(what);
}

// CNG takes ULONG lengths.
ULONG UlongLength(size_t size, const char* what) {
  // Refuses what the cast below would cut short: with a 64-bit size_t, 4,294,967,301 bytes would
  // otherwise be passed as 5.
  if (size > ULONG_MAX) throw ECryptoError(what);
  return static_cast<ULONG>(size);
}

// An algorithm provider, opened once for the whole process: opening one
// loads and initialises the provider, which costs far more than a key.
class Provider {
 public:
  // When the opening fails the constructor throws, so the destructor does not run and no null
  // handle gets closed.
  Provider(LPCWSTR algorithm, ULONG flags) {
    Check(BCryptOpenAlgorithmProvider(&handle_, algorithm, nullptr, flags),
          "BCryptOpenAlgorithmProvider");
  }
  ~Provider() { BCryptCloseAlgorithmProvider(handle_, 0); }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;

  BCRYPT_ALG_HANDLE Get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class AesEcbProvider : public Provider {
 public:
  AesEcbProvider() : Provider(BCRYPT_AES_ALGORITHM, 0) {
    // An array and not a pointer, so that sizeof(mode) gives the bytes of the whole string with
    // its terminator.
    wchar_t mode[] = BCRYPT_CHAIN_MODE_ECB;
    // Must come before a key is made, since a key takes its chaining mode from the provider. If
    // this throws, the finished base part still closes the handle.
    Check(BCryptSetProperty(Get(), BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(mode),
                            sizeof(mode), 0),
          "BCryptSetProperty");
  }
};

BCRYPT_ALG_HANDLE AesEcb() {
  // Made on the first call, by one thread while others wait; if the constructor throws, the next
  // call tries again.
  static const AesEcbProvider provider;
  return provider.Get();
}

BCRYPT_ALG_HANDLE HmacSha1Algorithm() {
  // The flag turns plain SHA-1 into HMAC, so that BCryptCreateHash takes a key and
  // BCryptDeriveKeyPBKDF2 can use the same provider.
  static const Provider provider(BCRYPT_SHA1_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  return provider.Get();
}

struct KeyDestroy {
  void operator()(void* key) const { BCryptDestroyKey(key); }
};
struct HashDestroy {
  void operator()(void* hash) const { BCryptDestroyHash(hash); }
};

PUCHAR Bytes(const uint8_t* data) { return const_cast<PUCHAR>(data); }

}  // namespace

struct AesEncryptor::Impl {
  std::unique_ptr<void, KeyDestroy> key;
};

AesEncryptor::AesEncryptor(std::span<const uint8_t> Key) : impl_(std::make_unique<Impl>()) {
  if (Key.size() != 16 && Key.size() != 24 && Key.size() != 32) throw ECryptoError("AES key size");
  BCRYPT_KEY_HANDLE key = nullptr;
  Check(BCryptGenerateSymmetricKey(AesEcb(), &key, nullptr, 0, Bytes(Key.data()),
                                   static_cast<ULONG>(Key.size()), 0),
        "BCryptGenerateSymmetricKey");
  impl_->key.reset(key);
}

AesEncryptor::~AesEncryptor() = default;

// ECB encrypts each block by itself, so cutting a long input into several calls at block borders
// gives the same output as one call.
void AesEncryptor::EncryptBlocks(const uint8_t* In, uint8_t* Out, size_t BlockCount) {
  // Rounded down to whole blocks: with AES's 16 bytes, 4,294,967,295 / 16 gives 268,435,455
  // blocks, or 4,294,967,280 bytes a call.
  constexpr size_t kMaxBlocksPerCall = ULONG_MAX / kBlockSize;
  while (BlockCount > 0) {
    const size_t blocks = std::min(BlockCount, kMaxBlocksPerCall);
    const ULONG size = static_cast<ULONG>(blocks * kBlockSize);
    ULONG written = 0;
    Check(BCryptEncrypt(impl_->key.get(), Bytes(In), size, nullptr, nullptr, 0, Out, size, &written,
                        0),
          "BCryptEncrypt");
    if (written != size) throw ECryptoError("BCryptEncrypt");
    In += size;
    Out += size;
    BlockCount -= blocks;
  }
}

struct HmacSha1::Impl {
  std::unique_ptr<void, HashDestroy> hash;
};

HmacSha1::HmacSha1(std::span<const uint8_t> Key) : impl_(std::make_unique<Impl>()) {
  BCRYPT_HASH_HANDLE hash = nullptr;
  Check(BCryptCreateHash(HmacSha1Algorithm(), &hash, nullptr, 0, Bytes(Key.data()),
                         UlongLength(Key.size(), "HMAC key"), 0),
        "BCryptCreateHash");
  impl_->hash.reset(hash);
}

HmacSha1::~HmacSha1() = default;

void HmacSha1::Update(const uint8_t* Data, size_t Size) {
  constexpr size_t kMaxPerCall = ULONG_MAX;
  while (Size > 0) {
    const size_t n = std::min(Size, kMaxPerCall);
    Check(BCryptHashData(impl_->hash.get(), Bytes(Data), static_cast<ULONG>(n), 0),
          "BCryptHashData");
    Data += n;
    Size -= n;
  }
}

// Ends the hash: without CNG's reusable flag the object takes neither an Update nor a second Final
// afterwards. The digest must be as long as a SHA-1 hash, 20 bytes, or CNG refuses it.
HmacSha1::Digest HmacSha1::Final() {
  Digest digest{};
  Check(BCryptFinishHash(impl_->hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0),
        "BCryptFinishHash");
  return digest;
}

void Pbkdf2HmacSha1(std::span<const uint8_t> Password, std::span<const uint8_t> Salt,
                    uint32_t Iterations, std::span<uint8_t> Out) {
  if (Iterations == 0) throw ECryptoError("PBKDF2 iterations");
  Check(BCryptDeriveKeyPBKDF2(HmacSha1Algorithm(), Bytes(Password.data()),
                              UlongLength(Password.size(), "PBKDF2 password"), Bytes(Salt.data()),
                              UlongLength(Salt.size(), "PBKDF2 salt"), Iterations, Out.data(),
                              UlongLength(Out.size(), "PBKDF2 output"), 0),
        "BCryptDeriveKeyPBKDF2");
}

void CryptoRandomBytes(std::span<uint8_t> Out) {
  // The flag chooses the system's generator and requires a null provider handle.
  Check(BCryptGenRandom(nullptr, Out.data(), UlongLength(Out.size(), "BCryptGenRandom"),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG),
        "BCryptGenRandom");
}

}  // namespace morvane
