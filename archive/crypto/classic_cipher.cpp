/*
 * Sets up the three keys from the password, checks the decrypted header and then decrypts data,
 * with the caller's TZipKey carrying the state from call to call.
 */
#include "archive/crypto/classic_cipher.h"

#include "archive/directory/zip_records.h"
#include "morvane/streams.h"

namespace morvane {

void ZipDecryptBuffer(unsigned char* Buffer, int64_t size, TZipKey& Key) {
  // The keys stay in registers for the whole buffer; every step is inline.
  TZipKey key = Key;
  for (int64_t i = 0; i < size; ++i) {
    // The keys advance with the plaintext, so each byte is decrypted before the update that
    // prepares the next one.
    const uint8_t plain = Buffer[i] ^ ZipDecryptByte(key);
    Buffer[i] = plain;
    ZipUpdateKeys(plain, key);
  }
  Key = key;
}

void ZipKeyInit(std::string_view Password, TZipKey& Key,
                std::array<unsigned char, kZipKeyHeaderSize>& KeyHeader) {
  Key = kZipInitialKey;
  for (const char c : Password) ZipUpdateKeys(static_cast<uint8_t>(c), Key);
  // Besides revealing the check byte, this moves the keys past the 12 header bytes, where the
  // item's data begins.
  ZipDecryptBuffer(KeyHeader.data(), kZipKeyHeaderSize, Key);
}

bool ZipInitPassword(TStream& rfs, std::string_view FPassword, uint16_t genPurposeFlag,
                     uint16_t lastModTime, uint32_t crc32, TZipKey& FKey) {
  std::array<unsigned char, kZipKeyHeaderSize> header;
  rfs.ReadBuffer(header.data(), kZipKeyHeaderSize);
  ZipKeyInit(FPassword, FKey, header);
  // A lastModTime of 0x6A3C gives 0x6A; without the flag, a crc32 of 0x12345678 gives 0x12.
  const uint8_t expected = (genPurposeFlag & kFlagDataDescriptor) != 0
                               ? static_cast<uint8_t>(lastModTime >> 8)
                               : static_cast<uint8_t>(crc32 >> 24);
  return header[kZipCheckByteOffset] == expected;
}

}  // namespace morvane
