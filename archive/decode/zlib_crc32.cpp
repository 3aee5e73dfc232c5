// CRC32 by zlib: the reference, and the build without ISA-L.
#include <zlib.h>

#include <algorithm>

#include "archive/decode/crc32.h"

namespace morvane {

namespace {

// zlib's crc32 takes a uInt length.
constexpr int64_t kZlibChunk = 1 << 30;

}  // namespace

uint32_t CRC32(uint32_t CRC, const void* Data, int64_t DataSize) {
  // zlib presets and complements itself; undo both to stay on the register.
  uLong crc = ~CRC & 0xFFFFFFFFu;
  const auto* p = static_cast<const Bytef*>(Data);
  while (DataSize > 0) {
    const int64_t n = std::min(DataSize, kZlibChunk);
    crc = crc32(crc, p, static_cast<uInt>(n));
    p += n;
    DataSize -= n;
  }
  return ~static_cast<uint32_t>(crc);
}

}  // namespace morvane
