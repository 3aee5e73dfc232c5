/*
 * Cuts each pass into views of its data, copying nothing, and fills the next pass only when the
 * current one is over.
 */
#include "archive/decode/stored_copy.h"

#include <algorithm>

namespace morvane {

namespace {

constexpr int64_t kStoredChunk = 0xFFFF;

}  // namespace

TPiece TStoredCopy::Next(int64_t Limit) {
  if (pass_.Over()) {
    const TPiece::TKind filled = pass_.Fill(data_);
    if (filled != TPiece::kBytes) return {.kind = filled};
  }
  if (Limit <= 0) {
    pass_.End();
    return {.passEnd = true};
  }
  const std::span<const unsigned char> rest = pass_.Rest();
  const auto n =
      static_cast<size_t>(std::min({kStoredChunk, Limit, static_cast<int64_t>(rest.size())}));
  pass_.Take(static_cast<int64_t>(n));
  // Ending the pass with its last byte puts passEnd on this piece, so no empty one has to follow.
  if (n == rest.size()) pass_.End();
  return {.bytes = rest.first(n), .passEnd = pass_.Over(), .progress = pass_.Consumed()};
}

}  // namespace morvane
