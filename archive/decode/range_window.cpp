/*
 * Counts the pieces it passes up and, before pulling the next, judges a pass that has ended,
 * moving the destination or ending the output.
 */
#include "archive/decode/range_window.h"

#include <algorithm>

#include "morvane/streams.h"

namespace morvane {

TPiece TRangeWindow::Next(int64_t Limit) {
  if (const std::optional<int64_t> passOutput = output_.TakeEndedPass())
    covered_ = RangeCovered(*passOutput);
  if (covered_) return TPiece::End();
  if (count_ > 0) Limit = std::min(Limit, start_ + count_ - output_.Total());
  const TPiece piece = below_.Next(Limit);
  if (piece.kind == TPiece::kBytes) output_.Add(piece);
  return piece;
}

void TRangeWindow::SkipPass() {
  below_.SkipPass();
  output_.Skip();
}

bool TRangeWindow::RangeCovered(int64_t passOutput) {
  const int64_t produced = output_.Total();
  const int64_t beforePass = produced - passOutput;
  if (produced < start_) {
    dest_.SetPosition(0);
  } else if (beforePass < start_) {
    // With start_ 100, count_ 50 and 80 bytes per pass, the first pass is overwritten; the second,
    // cut to 70, begins at 80, so skip_ is 20.
    skip_ = start_ - beforePass;
  }
  if (count_ <= 0 || start_ + count_ > produced) return false;
  if (start_ > 0) dest_.SetPosition(skip_);
  return true;
}

}  // namespace morvane
