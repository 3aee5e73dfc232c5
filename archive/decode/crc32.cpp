#include "archive/decode/crc32.h"

// CRC32 itself comes from the build's backend: isal_crc32.cpp or
// zlib_crc32.cpp.

namespace morvane {

void UpdateCRC32(const void* Data, int64_t Count, uint32_t& CRC) { CRC = CRC32(CRC, Data, Count); }

}  // namespace morvane
