// TRangeWindow: the top stage of a partial request (Count bytes from
// StartPosition on), which ends the output once it covers the range and
// leaves the destination positioned for reading the range out of it.
//
// The output is written from the start: after each pass that ends before
// StartPosition the destination goes back to 0, so that the next pass
// overwrites it; once a pass has covered the range, the destination is
// put at the offset where the range begins in what it holds (when
// StartPosition is not 0) and the output ends. The destination must hold
// the output of a pass, and more when the range reaches into the next.
#pragma once

#include <cstdint>

#include "archive/decode/output_tally.h"
#include "archive/decode/piece_source.h"

namespace morvane {

class TStream;

class TRangeWindow final : public TPieceSource {
 public:
  // Below and Dest must outlive the window; Dest receives every piece the
  // window hands out, in order.
  TRangeWindow(TPieceSource& Below, TStream& Dest, int32_t Count, int64_t StartPosition)
      : below_(Below), dest_(Dest), count_(Count), start_(StartPosition) {}

  TPiece Next(int64_t Limit) override;
  void SkipPass() override;

 private:
  bool RangeCovered(int64_t passOutput);

  TPieceSource& below_;
  TStream& dest_;
  const int32_t count_;
  const int64_t start_;
  TOutputTally output_;
  // Where the range begins in the destination.
  int64_t skip_ = 0;
  bool covered_ = false;
};

}  // namespace morvane
