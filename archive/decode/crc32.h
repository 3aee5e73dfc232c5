// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320). The functions
// work on the raw register: the caller presets it to 0xFFFFFFFF and
// complements the final value.
#pragma once

#include <array>
#include <cstdint>

namespace morvane {

constexpr uint32_t kCrc32Preset = 0xFFFFFFFF;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// The byte-at-a-time table, built at compile time.
inline constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// The register after DataSize bytes of Data; no preset, no final complement.
uint32_t CRC32(uint32_t CRC, const void* Data, int64_t DataSize);
// CRC := CRC32(CRC, Data, Count).
void UpdateCRC32(const void* Data, int64_t Count, uint32_t& CRC);
// The one-byte step, for the classic cipher's key schedule. Inline: the
// cipher takes two steps per byte in its innermost loop.
inline uint32_t UpdCRC(uint8_t Octet, uint32_t CRC) {
  return kCrcTable[(CRC ^ Octet) & 0xFF] ^ (CRC >> 8);
}

}  // namespace morvane
