// The cryptographic random bytes on Windows: the base provider's generator,
// which every supported Windows has (Windows 2000 included).
#include "platform/win32/windows_api.h"

#include <wincrypt.h>

#include <algorithm>

#include "platform/crypto.h"

namespace morvane {

namespace {

// The provider, opened once for the whole process: opening one loads and
// initialises it, which costs far more than a draw. No key container: the
// generator needs none.
class RandomProvider {
 public:
  RandomProvider() {
    if (!::CryptAcquireContextW(&handle_, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
      throw ECryptoError("CryptAcquireContextW");
    }
  }
  ~RandomProvider() { ::CryptReleaseContext(handle_, 0); }
  RandomProvider(const RandomProvider&) = delete;
  RandomProvider& operator=(const RandomProvider&) = delete;

  HCRYPTPROV Get() const { return handle_; }

 private:
  HCRYPTPROV handle_ = 0;
};

}  // namespace

void CryptoRandomBytes(std::span<uint8_t> Out) {
  static const RandomProvider provider;
  // CryptGenRandom takes a DWORD count.
  constexpr size_t kMaxPerCall = 1 << 30;
  for (size_t done = 0; done < Out.size();) {
    const size_t n = std::min(Out.size() - done, kMaxPerCall);
    if (!::CryptGenRandom(provider.Get(), static_cast<DWORD>(n), Out.data() + done)) {
      throw ECryptoError("CryptGenRandom");
    }
    done += n;
  }
}

}  // namespace morvane
