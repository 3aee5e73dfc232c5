// TOutputTally: the count a stage keeps of the output it hands out, pass
// by pass. A piece counts once handed out and stops counting when the
// driver skips it undelivered; a stage above the method stage judges a
// pass at its next call after the pass's last piece, once that piece is
// written.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>

#include "archive/decode/piece_source.h"

namespace morvane {

class TOutputTally {
 public:
  void Add(const TPiece& Piece) {
    last_ = std::ssize(Piece.bytes);
    total_ += last_;
    pass_ += last_;
    passEnded_ = Piece.passEnd;
  }
  // The piece last added was not delivered; its pass is over.
  void Skip() {
    total_ -= last_;
    pass_ -= last_;
    last_ = 0;
    passEnded_ = true;
  }

  // Once for each pass that ended: its output.
  std::optional<int64_t> TakeEndedPass() {
    if (!passEnded_) return std::nullopt;
    passEnded_ = false;
    const int64_t output = pass_;
    pass_ = 0;
    return output;
  }
  int64_t Total() const { return total_; }

 private:
  int64_t total_ = 0;
  int64_t pass_ = 0;
  int64_t last_ = 0;
  bool passEnded_ = false;
};

}  // namespace morvane
