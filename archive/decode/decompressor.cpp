/*
 * Prefers ISA-L and falls back to zlib when MakeIsalInflater returns null.
 */
#include "archive/decode/decompressor.h"

namespace morvane {

std::unique_ptr<TDecompressor> MakeInflater() {
  if (auto isal = MakeIsalInflater()) return isal;
  return MakeZlibInflater();
}

}  // namespace morvane
