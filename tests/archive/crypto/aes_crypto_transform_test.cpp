/*
 * Writes AES items in memory with one transform and reads them back with another, so both
 * directions must agree on start block, data and end block. EncryptItem joins the three parts into
 * one string, which the round-trip test loads from a stream in the same order. Cipher and
 * authentication state carries over from piece to piece, so pieces go through in sequence and the
 * end block comes after the last one. Further tests cover the salt, the accepted strengths and the
 * extra field.
 */
#include "archive/crypto/aes_crypto_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/directory/dir_array.h"
#include "archive/directory/extra_fields.h"
#include "morvane/streams.h"

namespace morvane {
namespace {

std::vector<unsigned char> Sample(size_t size) {
  std::vector<unsigned char> data(size);
  // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
  // is 1793 cut to 8 bits, which is 1.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 251);
  return data;
}

// Passes Data through Pass in pieces of growing, odd sizes.
template <typename Pass>
void InPieces(std::vector<unsigned char>& data, Pass pass) {
  // Pieces of 3, 7, 15 and so on start at offsets 0, 3, 10, off the 16-byte block grid. The last
  // one is cut to what remains: 16 bytes go as 3, 7 and 6. Empty data makes no call at all.
  for (size_t done = 0, n = 3; done < data.size(); done += n, n = n * 2 + 1) {
    n = std::min(n, data.size() - done);
    pass(data.data(), static_cast<int32_t>(done), static_cast<int32_t>(n));
  }
}

// An AES item's data as a writer lays it out: start block, encrypted data,
// end block.
std::string EncryptItem(int32_t strength, const std::string& password,
                        std::vector<unsigned char> data) {
  TAESCryptoTransform writer(strength, TAESCryptoTransform::kVendorVersionAE2, 8);
  writer.Initialize(TCryptoTransformMode::Encryption, TDirItem{});
  writer.GenerateKey(password);
  // Source and target are the same buffer, so this encrypts in place; data is a by-value copy and
  // the caller's plaintext survives for the later comparison.
  InPieces(data, [&](unsigned char* buffer, int32_t offset, int32_t count) {
    writer.EncryptBuffer(buffer, offset, count, buffer, offset);
  });
  const std::vector<unsigned char> start = writer.GetFileStorageStartBlock();
  // The authentication code covers all the encrypted data, so this block is fetched only after the
  // last piece.
  const std::vector<unsigned char> end = writer.GetFileStorageEndBlock();
  std::string item(start.begin(), start.end());
  item.append(data.begin(), data.end());
  item.append(end.begin(), end.end());
  return item;
}

struct RoundTripCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* Name;
  int32_t Strength;
  size_t Size;
  size_t PasswordLength;
};

const RoundTripCase kRoundTrips[] = {
    {"Aes128Empty", 128, 0, 6},
    {"Aes128OneByte", 128, 1, 6},
    {"Aes192OneBlock", 192, 16, 6},
    {"Aes256OverOneBatch", 256, TAesCtr::kBatchBytes + 1, 6},
    {"Aes256OverSeveralSlices", 256, 70001, 6},
    {"Aes128EmptyPassword", 128, 100, 0},
    {"Aes256LongPassword", 256, 100, 100000},
};

class AesRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

// What the transform writes, it reads back: the password checks, the data
// decrypts in pieces of any size and authenticates; another password fails
// the check.
TEST_P(AesRoundTripTest, ReadsBackWhatItWrote) {
  const RoundTripCase& c = GetParam();
  const std::string password(c.PasswordLength, 'p');
  const std::vector<unsigned char> plain = Sample(c.Size);
  TStringStream stream(EncryptItem(c.Strength, password, plain));

  TAESCryptoTransform reader(c.Strength, TAESCryptoTransform::kVendorVersionAE2, 8);
  reader.Initialize(TCryptoTransformMode::Decryption, TDirItem{});
  reader.GenerateKey(password);
  stream.SetPosition(0);
  reader.LoadFileStorageStartBlock(stream, 0);
  // Loading must consume exactly the start block, because the read of the encrypted data below
  // continues from this position.
  EXPECT_EQ(stream.Position(), reader.GetFileStorageStartBlockSize());
  EXPECT_TRUE(reader.CheckPassword(password, TDirItem{}));
  EXPECT_FALSE(reader.CheckPassword(password + "x", TDirItem{}));

  std::vector<unsigned char> data(c.Size);
  stream.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  InPieces(data, [&](unsigned char* buffer, int32_t offset, int32_t count) {
    EXPECT_EQ(reader.DecryptBuffer(buffer, offset, count, buffer, offset), count);
  });
  // Decryption ran after a refused password, so a match also shows that the failed check left the
  // reader's keys in place.
  EXPECT_EQ(data, plain);
  reader.LoadFileStorageEndBlock(stream, 0);
  EXPECT_FALSE(reader.IsDirItemCorrupted(TDirItem{}, 0));
}

INSTANTIATE_TEST_SUITE_P(Aes, AesRoundTripTest, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTripCase>& param) {
                           return param.param.Name;
                         });

TEST(AesCryptoTransformTest, EveryNewItemGetsANewSalt) {
  const std::string first = EncryptItem(256, "secret", Sample(10));
  const std::string second = EncryptItem(256, "secret", Sample(10));
  // At strength 256 the salt is 16 bytes and opens the start block. Password and plaintext are
  // equal in both items, so only the salt can make these prefixes differ.
  const size_t saltSize = 16;
  EXPECT_NE(first.substr(0, saltSize), second.substr(0, saltSize));
}

TEST(AesCryptoTransformTest, StrengthOtherThanAnAesKeySizeIsRefused) {
  EXPECT_THROW(TAESCryptoTransform(160, 2, 8), std::invalid_argument);
}

// The extra field the transform makes is read by the engine as an AES item
// of the same strength and actual method.
TEST(AesCryptoTransformTest, ExtraFieldReadsBackAsAnAesItem) {
  for (const int32_t strength : {128, 192, 256}) {
    SCOPED_TRACE(strength);
    const TZAExtraFieldDataBlock block =
        TAESCryptoTransform(strength, TAESCryptoTransform::kVendorVersionAE2, 8)
            .GetExtraFieldData();
    TMemoryStream stream;
    // The field header is two little-endian 16-bit numbers, ID and then size. The size's high byte
    // is written as 0, which holds for data shorter than 256 bytes.
    const unsigned char head[4] = {static_cast<unsigned char>(block.headerID),
                                   static_cast<unsigned char>(block.headerID >> 8),
                                   static_cast<unsigned char>(block.dataSize), 0};
    stream.WriteBuffer(head, 4);
    stream.WriteBuffer(block.pData.data(), block.dataSize);
    stream.SetPosition(0);
    TZADirArray dir;
    dir.SetCount(1);
    // Method 99 marks an AES item in the ZIP format; the actual method, the 8 given to the
    // constructor, has to come out of the extra field.
    dir.GetItemPtr(0).CentralDir.compMethod = 99;
    LoadExtraFields(stream, static_cast<uint16_t>(stream.Size()), dir, 0, "");
    EXPECT_EQ(AesStrength(dir.GetItemPtr(0).ZAEncryptionAlgorithm), strength);
    EXPECT_EQ(dir.GetItemPtr(0).CompressionMethod, 8);
  }
}

}  // namespace
}  // namespace morvane
