// CRC32 by ISA-L: its folding code runs several times faster than zlib's
// table code, which bounds testing and extracting stored items.
#include <isa-l/crc.h>

#include "archive/decode/crc32.h"

namespace morvane {

uint32_t CRC32(uint32_t CRC, const void* Data, int64_t DataSize) {
  if (DataSize <= 0) return CRC;
  // Like zlib, ISA-L presets and complements itself; undo both to stay on
  // the register.
  const uint32_t crc = crc32_gzip_refl(~CRC, static_cast<const unsigned char*>(Data),
                                       static_cast<uint64_t>(DataSize));
  return ~crc;
}

}  // namespace morvane
