#include "archive/crypto/aes_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

bool SameKeys(const TAesKeys& a, const TAesKeys& b) {
  return a.EncryptionKey == b.EncryptionKey && a.HashKey == b.HashKey &&
         a.PasswordVerificationValue == b.PasswordVerificationValue;
}

// The cache must never hand out the keys of another password, salt or key
// length: every request in turn gives what a fresh derivation gives.
TEST(AesKeyCacheTest, EachRequestGivesTheKeysOfItsOwnPasswordSaltAndLength) {
  const std::vector<uint8_t> salt8(8, 1), otherSalt8(8, 2), salt16(16, 1);
  struct Request {
    std::string password;
    const std::vector<uint8_t>& salt;
    size_t keyLength;
  };
  const Request requests[] = {
      {"secret", salt8, 16},  {"secret", salt8, 16},
      {"Secret", salt8, 16},  {"secret", otherSalt8, 16},
      {"secret", salt16, 32}, {"secret", salt8, 16},
      {"", salt8, 16},
  };
  TAesKeyCache cache;
  for (const Request& r : requests) {
    SCOPED_TRACE(r.password);
    const TAesKeys& cached = cache.Derive(r.password, r.salt, r.keyLength);
    EXPECT_EQ(cached.EncryptionKey.size(), r.keyLength);
    EXPECT_TRUE(SameKeys(cached, DeriveAesKeys(r.password, r.salt, r.keyLength)));
  }
}

}  // namespace
}  // namespace morvane
