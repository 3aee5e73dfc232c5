/*
 * Runs each row of the crypto_kat.h tables as its own GoogleTest case, comparing the text Compute
 * returns with the row's Expected, and adds two checks that fit no table: a refused key size and
 * random draws that differ.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "platform/crypto_kat.h"

namespace morvane::test {
namespace {

template <typename Kat>
std::string KatName(const testing::TestParamInfo<Kat>& info) {
  // GoogleTest takes only letters, digits and underscores here and wants each name once per suite,
  // so a row's Name must keep to that.
  return info.param.Name;
}

class AesKatTest : public testing::TestWithParam<AesKat> {};

TEST_P(AesKatTest, EncryptsEveryBlockOfOneCallAlike) {
  EXPECT_EQ(Compute(GetParam()), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Fips197, AesKatTest, testing::ValuesIn(kAesKats), KatName<AesKat>);

class HmacKatTest : public testing::TestWithParam<HmacKat> {};

TEST_P(HmacKatTest, DigestOfDataFedInPieces) {
  EXPECT_EQ(Compute(GetParam()), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Rfc2202, HmacKatTest, testing::ValuesIn(kHmacKats), KatName<HmacKat>);

class Pbkdf2KatTest : public testing::TestWithParam<Pbkdf2Kat> {};

TEST_P(Pbkdf2KatTest, DerivedBytes) { EXPECT_EQ(Compute(GetParam()), GetParam().Expected); }

INSTANTIATE_TEST_SUITE_P(Rfc6070, Pbkdf2KatTest, testing::ValuesIn(kPbkdf2Kats),
                         KatName<Pbkdf2Kat>);

TEST(AesEncryptorTest, KeyOfAnotherSizeIsRefused) {
  // 20 bytes lies between the AES key sizes 16 and 24, so the constructor has to throw rather than
  // pad or cut the key.
  const std::array<uint8_t, 20> key{};
  EXPECT_THROW(AesEncryptor{key}, ECryptoError);
}

TEST(CryptoRandomBytesTest, TwoDrawsDiffer) {
  std::array<uint8_t, 16> first{}, second{};
  CryptoRandomBytes(first);
  CryptoRandomBytes(second);
  // Both arrays start as zeros, so a generator that wrote nothing would fail here; a chance match
  // of 16 random bytes is one in 2^128.
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace morvane::test
