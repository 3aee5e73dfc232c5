/*
 * Takes the ISA-L inflater unless its factory returns null, then zlib's.
 */
#include "archive/decode/inflate_backend.h"

namespace morvane {

std::unique_ptr<TInflateBackend> MakeInflater() {
  if (auto isal = MakeIsalInflater()) return isal;
  return MakeZlibInflater();
}

}  // namespace morvane
