// The cryptographic random bytes on POSIX: the kernel's generator.
#include <sys/random.h>

#include <cerrno>

#include "platform/crypto.h"

namespace morvane {

void CryptoRandomBytes(std::span<uint8_t> Out) {
  size_t done = 0;
  while (done < Out.size()) {
    // Requests above 256 bytes may be cut short, and a signal may come.
    const ssize_t n = ::getrandom(Out.data() + done, Out.size() - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ECryptoError("getrandom");
    done += static_cast<size_t>(n);
  }
}

}  // namespace morvane
