/*
 * Runs item ciphers over encrypted zip fixtures, classic and AES, and checks both the recovered
 * bytes and the verdict on damaged or cut input. An attempt keeps a fixed order on one stream:
 * TryPassword takes the start bytes, the data after them goes through Decrypt in sequence, and
 * Finish judges the item from what follows. Decode wraps that order and Intact turns its result
 * into a yes or no. Most tests run once per row of the fixture table; the last two take a single
 * classic item.
 */
#include "archive/crypto/item_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "archive/decode/crc32.h"
#include "archive/encrypted_fixture.h"
#include "morvane/exception.h"

namespace morvane::test {
namespace {

struct FixtureCase {
  // Becomes part of the GoogleTest name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* Name;
  const char* Archive;
  const char* File;
  TZACryptoAlgorithm Algorithm;
};

// Order counts: the classic rows fill indexes 0 to 5 and the AES suite starts at index 6. One more
// classic row would need that start moved, or it would run the AES-only tests.
const FixtureCase kItems[] = {
    {"ZipClassicText", "classic_zip.zip", "text.txt", caPkzipClassic},
    {"ZipClassicRandom", "classic_zip.zip", "random.bin", caPkzipClassic},
    {"SevenZipClassicText", "classic_7z.zip", "text.txt", caPkzipClassic},
    {"SevenZipClassicRandom", "classic_7z.zip", "random.bin", caPkzipClassic},
    {"BsdtarClassicText", "classic_bsdtar.zip", "text.txt", caPkzipClassic},
    {"BsdtarClassicRandom", "classic_bsdtar.zip", "random.bin", caPkzipClassic},
    {"SevenZipAes128Text", "aes128_7z.zip", "text.txt", caAES_128},
    {"SevenZipAes128Random", "aes128_7z.zip", "random.bin", caAES_128},
    {"SevenZipAes192Text", "aes192_7z.zip", "text.txt", caAES_192},
    {"SevenZipAes192Random", "aes192_7z.zip", "random.bin", caAES_192},
    {"SevenZipAes256Text", "aes256_7z.zip", "text.txt", caAES_256},
    {"SevenZipAes256Random", "aes256_7z.zip", "random.bin", caAES_256},
    {"BsdtarAes256Text", "aes256_bsdtar.zip", "text.txt", caAES_256},
    {"BsdtarAes256Random", "aes256_bsdtar.zip", "random.bin", caAES_256},
};

std::string CaseName(const testing::TestParamInfo<FixtureCase>& info) { return info.param.Name; }

struct Decoded {
  bool passed = false;   // the password check
  bool decoded = false;  // stored, or valid deflate data
  // Stays empty when inflating throws.
  std::string plain;
  TItemCheck check = TItemCheck::kByCrc32;
};

// Pieces of odd sizes, some crossing a batch of counter blocks, as a
// decoder with short reads would pass them.
constexpr int64_t kPieces[] = {1, 15, 17, 4096, 333, 4097};

// One attempt with Password, then the item's data decrypted piece by piece
// (whatever the attempt said, as a decoder that goes on regardless), then
// its final check.
Decoded Decode(EncryptedFixture& fixture, TItemCipher& cipher, const TDirItem& item,
               const std::string& password) {
  Decoded result;
  TMemoryStream& stream = fixture.AtData(item);
  result.passed = cipher.TryPassword(stream, password);
  // Overhead covers the bytes at both ends that are not item data, so this read stops before the
  // authentication code of an AES item and leaves it for Finish.
  std::string data(static_cast<size_t>(item.CompressedSize() - cipher.Overhead()), '\0');
  stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  auto* bytes = reinterpret_cast<unsigned char*>(data.data());
  const auto size = static_cast<int64_t>(data.size());
  // The cipher carries its state from call to call, so the pieces must go in order and without
  // gaps. An item of 40 bytes goes as 1, 15, 17 and then the remaining 7.
  for (int64_t done = 0, piece = 0; done < size; ++piece) {
    const int64_t n = std::min(kPieces[piece % std::size(kPieces)], size - done);
    cipher.Decrypt(bytes + done, n);
    done += n;
  }
  result.check = cipher.Finish(stream, 0);
  result.decoded = true;
  if (item.CompressionMethod == 8) {
    try {
      result.plain = RawInflate(data);
    } catch (const std::runtime_error&) {
      // A wrong key usually yields invalid deflate data; that is a result for Intact to judge, not
      // an error that should end the test.
      result.decoded = false;
    }
  } else {
    result.plain = data;
  }
  return result;
}

Decoded Decode(EncryptedFixture& fixture, const TDirItem& item, const std::string& password) {
  auto cipher = MakeItemCipher(item, fixture.LocalHeader(item));
  return Decode(fixture, *cipher, item, password);
}

// Whether the item passes what decides its integrity, as the decoder would
// judge it.
bool Intact(const Decoded& decoded, const TDirItem& item) {
  // Comes first because even an authentic item is of no use if its data does not inflate.
  if (!decoded.decoded) return false;
  switch (decoded.check) {
    case TItemCheck::kByCrc32:
      // CRC32 returns the running value, which has to be inverted before it can be compared with
      // the one in the directory.
      return ~CRC32(kCrc32Preset, decoded.plain.data(),
                    static_cast<int64_t>(decoded.plain.size())) == item.CentralDir.crc32;
    // The code already vouches for the encrypted bytes, so the directory's CRC is not consulted.
    case TItemCheck::kAuthentic:
      return true;
    case TItemCheck::kCorrupted:
      return false;
  }
  return false;
}

class FixtureItemTest : public testing::TestWithParam<FixtureCase> {
 protected:
  // Must be declared before item, which refers into it: members are initialized in declaration
  // order. Each test gets its own fixture.
  EncryptedFixture fixture{GetParam().Archive};
  const TDirItem& item = fixture.Item(GetParam().File);
};

TEST_P(FixtureItemTest, RightPasswordGivesThePlainBytes) {
  auto cipher = MakeItemCipher(item, fixture.LocalHeader(item));
  EXPECT_EQ(cipher->Algorithm(), GetParam().Algorithm);
  const Decoded decoded = Decode(fixture, *cipher, item, kFixturePassword);
  EXPECT_TRUE(decoded.passed);
  // The classic scheme has no authentication code, so its cipher can only leave the verdict to the
  // CRC.
  EXPECT_EQ(decoded.check,
            GetParam().Algorithm == caPkzipClassic ? TItemCheck::kByCrc32 : TItemCheck::kAuthentic);
  EXPECT_TRUE(Intact(decoded, item));
  EXPECT_EQ(decoded.plain, ReadFixtureFile(GetParam().File));
}

// A wrong password may pass the classic one-byte check by chance; the item
// must fail all the same.
TEST_P(FixtureItemTest, WrongPasswordNeverGivesAnIntactItem) {
  // The list varies letter case, a trailing space and length, down to the empty password. The
  // password check's own answer is not asserted, since only the final verdict has to be negative.
  for (const char* wrong : {"Secret", "secret ", "", "s"}) {
    SCOPED_TRACE(wrong);
    EXPECT_FALSE(Intact(Decode(fixture, item, wrong), item));
  }
}

TEST_P(FixtureItemTest, RightPasswordAfterWrongOnesOnTheSameCipherDecodes) {
  auto cipher = MakeItemCipher(item, fixture.LocalHeader(item));
  // AtData is called anew for each attempt, because a failed one may have moved the stream. The
  // classic check could let a wrong password through by chance, so these two expectations also
  // rest on the fixtures' fixed bytes.
  EXPECT_FALSE(cipher->TryPassword(fixture.AtData(item), ""));
  EXPECT_FALSE(cipher->TryPassword(fixture.AtData(item), "wrong password"));
  const Decoded decoded = Decode(fixture, *cipher, item, kFixturePassword);
  EXPECT_TRUE(decoded.passed);
  EXPECT_TRUE(Intact(decoded, item));
  EXPECT_EQ(decoded.plain, ReadFixtureFile(GetParam().File));
}

TEST_P(FixtureItemTest, FlippedBitInTheEncryptedDataFailsTheItem) {
  // For AES, Overhead includes the 10-byte code at the end, which does not lie before the data.
  // With AES-256 that is 16 salt bytes, 2 check bytes and 10 code bytes: 28 - 10 = 18.
  const int64_t firstDataByte = MakeItemCipher(item, fixture.LocalHeader(item))->Overhead() -
                                (GetParam().Algorithm == caPkzipClassic ? 0 : 10);
  for (const int64_t offset : {firstDataByte, item.CompressedSize() / 2}) {
    SCOPED_TRACE(offset);
    fixture.FlipBit(item, offset, 3);
    EXPECT_FALSE(Intact(Decode(fixture, item, kFixturePassword), item));
    // Flipping the same bit again restores the item, so the next offset is tested with a single
    // fault.
    fixture.FlipBit(item, offset, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Encryption, FixtureItemTest, testing::ValuesIn(kItems), CaseName);

// A suite of its own, so that tests needing an authentication code run on the AES rows alone and
// the general ones are not repeated.
class AesFixtureItemTest : public FixtureItemTest {};

TEST_P(AesFixtureItemTest, FlippedBitInTheAuthenticationCodeFailsTheItem) {
  // The first and last bytes of the code, so a comparison that covers only part of it is caught.
  for (const int64_t offset : {item.CompressedSize() - 10, item.CompressedSize() - 1}) {
    SCOPED_TRACE(offset);
    fixture.FlipBit(item, offset, 0);
    const Decoded decoded = Decode(fixture, item, kFixturePassword);
    EXPECT_EQ(decoded.check, TItemCheck::kCorrupted);
    // The data itself is undamaged and is decrypted before the code is checked, so the plain bytes
    // are right and only the verdict rejects the item.
    EXPECT_EQ(decoded.plain, ReadFixtureFile(GetParam().File));
    fixture.FlipBit(item, offset, 0);
  }
}

TEST_P(AesFixtureItemTest, AuthenticationCodeCutShortIsCorrupted) {
  auto cipher = MakeItemCipher(item, fixture.LocalHeader(item));
  TMemoryStream& stream = fixture.AtData(item);
  ASSERT_TRUE(cipher->TryPassword(stream, kFixturePassword));
  std::string data(static_cast<size_t>(item.CompressedSize() - cipher->Overhead()), '\0');
  stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  cipher->Decrypt(reinterpret_cast<unsigned char*>(data.data()), static_cast<int64_t>(data.size()));
  // These are nine genuine bytes of the ten, so only the missing one can cause the verdict. A
  // short code is reported as corruption, not thrown as a read error.
  std::string code(9, '\0');
  stream.ReadBuffer(code.data(), 9);
  TStringStream shortEnd(code);
  EXPECT_EQ(cipher->Finish(shortEnd, 0), TItemCheck::kCorrupted);
}

TEST_P(AesFixtureItemTest, StartBlockCutShortIsAReadError) {
  auto cipher = MakeItemCipher(item, fixture.LocalHeader(item));
  // The start block is Overhead less the 10 code bytes; taking off 11 leaves it one byte short, 17
  // of 18 for AES-256.
  TStringStream shortStart(std::string(static_cast<size_t>(cipher->Overhead() - 11), 'x'));
  EXPECT_THROW(cipher->TryPassword(shortStart, kFixturePassword), EReadError);
}

INSTANTIATE_TEST_SUITE_P(Encryption, AesFixtureItemTest,
                         // The AES items follow the six classic ones.
                         testing::ValuesIn(kItems + 6, kItems + std::size(kItems)), CaseName);

TEST(ClassicItemCipherTest, EmptyPasswordFailsWithoutReading) {
  EncryptedFixture fixture("classic_7z.zip");
  const TDirItem& item = fixture.Item("text.txt");
  auto cipher = MakeItemCipher(item, fixture.LocalHeader(item));
  TMemoryStream& stream = fixture.AtData(item);
  const int64_t start = stream.Position();
  EXPECT_FALSE(cipher->TryPassword(stream, ""));
  // An unmoved position shows that the refusal came before any header byte was read.
  EXPECT_EQ(stream.Position(), start);
}

TEST(ClassicItemCipherTest, HeaderCutShortIsAReadError) {
  EncryptedFixture fixture("classic_7z.zip");
  const TDirItem& item = fixture.Item("text.txt");
  auto cipher = MakeItemCipher(item, fixture.LocalHeader(item));
  // One byte less than the 12-byte classic header.
  TStringStream shortHeader(std::string(11, 'x'));
  EXPECT_THROW(cipher->TryPassword(shortHeader, kFixturePassword), EReadError);
}

}  // namespace
}  // namespace morvane::test
