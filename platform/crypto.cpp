// What platform/crypto.h shares between its POSIX and Windows implementations.
#include "platform/crypto.h"

#include <string>

namespace morvane {

ECryptoError::ECryptoError(const char* What)
    : Exception(u"Cryptography error: " + FromUtf8(What)) {}

}  // namespace morvane
