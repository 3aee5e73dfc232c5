/*
 * Advances a raw CRC-32 register in two ways that agree: buffers go through zlib, single bytes
 * through a table built at compile time. Since both share one register form, a run of data can be
 * split or mixed between them.
 */
#include "archive/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace morvane {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// zlib's crc32 takes a uInt length.
constexpr int64_t kZlibChunk = 1 << 30;

}  // namespace

uint32_t CRC32(uint32_t CRC, const void* Data, int64_t DataSize) {
  // zlib presets and complements itself; undo both to stay on the register.
  uLong crc = ~CRC & 0xFFFFFFFFu;
  const auto* p = static_cast<const Bytef*>(Data);
  // A count of zero or less returns the register unchanged; 3 GiB takes three calls, each
  // continuing from the last.
  while (DataSize > 0) {
    const int64_t n = std::min(DataSize, kZlibChunk);
    crc = crc32(crc, p, static_cast<uInt>(n));
    p += n;
    DataSize -= n;
  }
  return ~static_cast<uint32_t>(crc);
}

void UpdateCRC32(const void* Data, int64_t Count, uint32_t& CRC) {
  CRC = CRC32(CRC, Data, Count);
}

uint32_t UpdCRC(uint8_t Octet, uint32_t CRC) {
  return kCrcTable[(CRC ^ Octet) & 0xFF] ^ (CRC >> 8);
}

}  // namespace morvane
