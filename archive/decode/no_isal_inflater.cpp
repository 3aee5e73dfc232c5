// Builds without ISA-L (Windows, other processors, or MORVANE_ISAL off)
// inflate with zlib only.
#include "archive/decode/inflate_backend.h"

namespace morvane {

std::unique_ptr<TInflateBackend> MakeIsalInflater() { return nullptr; }

}  // namespace morvane
