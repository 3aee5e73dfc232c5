// Builds without ISA-L (Windows, other processors, or MORVANE_ISAL off)
// inflate with zlib only.
#include "archive/decode/decompressor.h"

namespace morvane {

std::unique_ptr<TDecompressor> MakeIsalInflater() { return nullptr; }

}  // namespace morvane
