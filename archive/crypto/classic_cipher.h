// The classic ZIP cipher (the format's traditional encryption): a stream
// cipher over three 32-bit keys, set up from a password and a 12-byte
// encryption header in front of the item's data, whose last byte checks the
// password.
//
// The keys live for one item: initialised from the password for each
// attempt, then carried through all of the item's data in stream order.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "archive/decode/crc32.h"

namespace morvane {

class TStream;

// Keys 0, 1 and 2. The format computes them modulo 2^32.
using TZipKey = std::array<uint32_t, 3>;

constexpr TZipKey kZipInitialKey = {0x12345678, 0x23456789, 0x34567890};
// The encryption header; the item's compressed size counts it.
constexpr int kZipKeyHeaderSize = 12;
constexpr int kZipCheckByteOffset = kZipKeyHeaderSize - 1;

// Advances the keys past the plaintext byte c.
inline void ZipUpdateKeys(uint8_t c, TZipKey& Key) {
  constexpr uint32_t kMultiplier = 134775813;
  Key[0] = UpdCRC(c, Key[0]);
  Key[1] = (Key[1] + (Key[0] & 0xFF)) * kMultiplier + 1;
  Key[2] = UpdCRC(static_cast<uint8_t>(Key[1] >> 24), Key[2]);
}

// The next keystream byte; the keys do not move.
inline uint8_t ZipDecryptByte(const TZipKey& Key) {
  // Only the low 16 bits of key 2 take part.
  const uint32_t t = (Key[2] | 2) & 0xFFFF;
  return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
}

// Decrypts size bytes of Buffer in place, advancing the keys.
void ZipDecryptBuffer(unsigned char* Buffer, int64_t size, TZipKey& Key);

// Sets Key up from Password (its bytes as stored; empty leaves the initial
// keys) and decrypts the encryption header KeyHeader in place, which leaves
// Key ready for the item's data.
void ZipKeyInit(std::string_view Password, TZipKey& Key,
                std::array<unsigned char, kZipKeyHeaderSize>& KeyHeader);

// Reads the encryption header at rfs's position (a short read throws the
// stream's EReadError), initialises FKey from FPassword and the header, and
// says whether the header's check byte matches: the high byte of lastModTime
// when genPurposeFlag has the data-descriptor bit (the writer did not know
// the CRC yet), else the high byte of crc32. One byte only: a wrong password
// passes once in 256 times and then decrypts to garbage, which the item's
// CRC or decompression catches.
bool ZipInitPassword(TStream& rfs, std::string_view FPassword, uint16_t genPurposeFlag,
                     uint16_t lastModTime, uint32_t crc32, TZipKey& FKey);

}  // namespace morvane
