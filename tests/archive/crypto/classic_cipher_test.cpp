/*
 * Checks the classic ZIP cipher on items of fixture archives. ZipInitPassword reads the encryption
 * header at the stream's position, sets up the key and reports whether the check byte fits;
 * ZipDecryptBuffer then decrypts in place and advances that key. The stream must therefore stand
 * at the item's data before the first call, and later pieces need the key left by earlier ones.
 */
#include "archive/crypto/classic_cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/encrypted_fixture.h"

namespace morvane::test {
namespace {

// Which header field the check byte comes from: the item of classic_zip.zip
// has the data-descriptor bit, the one of classic_7z.zip does not. Changing
// the high byte of the field that counts fails the check; changing the other
// field does not.
struct CheckByteCase {
  const char* Name;
  const char* Archive;
  // Both changes are XOR masks, and 0 leaves the field as it is. 0x0100 flips one bit of the
  // time's high byte; 0x00FFFFFF flips every CRC bit below the high byte.
  uint16_t TimeChange;
  uint32_t CrcChange;
  bool Passes;
};

const CheckByteCase kCheckByteCases[] = {
    {"DescriptorItem", "classic_zip.zip", 0, 0, true},
    {"DescriptorItemOtherTime", "classic_zip.zip", 0x0100, 0, false},
    {"DescriptorItemOtherCrc", "classic_zip.zip", 0, 0xFF000000, true},
    {"PlainItem", "classic_7z.zip", 0, 0, true},
    {"PlainItemOtherTime", "classic_7z.zip", 0xFF00, 0, true},
    {"PlainItemOtherCrc", "classic_7z.zip", 0, 0x01000000, false},
    {"PlainItemOtherLowCrcBytes", "classic_7z.zip", 0, 0x00FFFFFF, true},
};

class CheckByteTest : public testing::TestWithParam<CheckByteCase> {};

TEST_P(CheckByteTest, ComesFromTheTimeWithADataDescriptorElseFromTheCrc) {
  const CheckByteCase& c = GetParam();
  EncryptedFixture fixture(c.Archive);
  const TDirItem& item = fixture.Item("text.txt");
  const TZAZipFileHeader header = fixture.LocalHeader(item);
  TZipKey key{};
  // The password is right in each case, so a refusal can come only from the altered field.
  EXPECT_EQ(
      ZipInitPassword(fixture.AtData(item), kFixturePassword, header.genPurposeFlag,
                      header.lastModTime ^ c.TimeChange, item.CentralDir.crc32 ^ c.CrcChange, key),
      c.Passes);
}

INSTANTIATE_TEST_SUITE_P(Classic, CheckByteTest, testing::ValuesIn(kCheckByteCases),
                         [](const testing::TestParamInfo<CheckByteCase>& param) {
                           return param.param.Name;
                         });

TEST(ZipDecryptBufferTest, PiecesOfAnySizeDecryptAsOneCall) {
  EncryptedFixture fixture("classic_7z.zip");
  const TDirItem& item = fixture.Item("random.bin");
  const TZAZipFileHeader header = fixture.LocalHeader(item);
  TZipKey start{};
  TMemoryStream& stream = fixture.AtData(item);
  ASSERT_TRUE(ZipInitPassword(stream, kFixturePassword, header.genPurposeFlag, header.lastModTime,
                              header.crc32, start));
  // The compressed size includes the encryption header, which ZipInitPassword has already read
  // from the stream.
  std::vector<unsigned char> whole(static_cast<size_t>(item.CompressedSize() - kZipKeyHeaderSize));
  stream.ReadBuffer(whole.data(), static_cast<int64_t>(whole.size()));
  std::vector<unsigned char> pieces = whole;

  // Decrypting changes the key, so each run starts from its own copy.
  TZipKey wholeKey = start;
  ZipDecryptBuffer(whole.data(), static_cast<int64_t>(whole.size()), wholeKey);
  TZipKey piecesKey = start;
  // Pieces of 1, 4, 13 and so on start at offsets 0, 1, 5; the last is cut to fit.
  for (size_t done = 0, n = 1; done < pieces.size(); done += n, n = n * 3 + 1) {
    n = std::min(n, pieces.size() - done);
    ZipDecryptBuffer(pieces.data() + done, static_cast<int64_t>(n), piecesKey);
  }
  EXPECT_EQ(pieces, whole);
  EXPECT_EQ(piecesKey, wholeKey);
  // Both runs could agree on wrong bytes, so the result is also compared with the original file.
  const std::string plain = ReadFixtureFile("random.bin");
  EXPECT_EQ(std::string(whole.begin(), whole.end()), plain);
}

}  // namespace
}  // namespace morvane::test
