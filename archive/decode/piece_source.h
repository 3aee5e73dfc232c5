// TPieceSource: the upper stages of the item decoder, which hand out the
// item's decoded bytes a piece at a time, up to the driver that delivers
// them to the destination.
//
// The method stage reads the stored data a pass at a time; the pieces it
// makes from one pass end with one marked passEnd, so that the stages
// above can judge the output at the same points whatever the method. A
// piece is a view into the buffer of the stage that made it, valid until
// the next call on that stage.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

namespace morvane {

struct TPiece {
  enum TKind : uint8_t {
    kBytes,   // bytes (perhaps none) to deliver
    kEnd,     // the item's output is complete
    kFailed,  // the item cannot be decoded further
  };
  // Progress when there is nothing to report.
  static constexpr int64_t kNoProgress = -1;

  TKind kind = kBytes;
  std::span<const unsigned char> bytes{};
  // The last piece made from the current pass of stored data.
  bool passEnd = false;
  // How far the item has come, in bytes of the method stage's own measure,
  // to be reported before the piece is delivered; kNoProgress: nothing to
  // report. An empty piece with progress is a stage pausing before work
  // that may take long, so that the driver reports and may cancel first.
  int64_t progress = kNoProgress;

  static TPiece End() { return {.kind = kEnd}; }
  static TPiece Failed() { return {.kind = kFailed}; }
};

// The most a caller may ask for: as much as the stage likes.
constexpr int64_t kAnySize = std::numeric_limits<int64_t>::max();

class TPieceSource {
 public:
  virtual ~TPieceSource() = default;

  // The next piece, of at most Limit bytes (0: the caller wants no more of
  // this pass).
  virtual TPiece Next(int64_t Limit) = 0;
  // The piece last handed out was not delivered (cancel): it does not
  // count, and the rest of its pass is dropped unread. The next piece
  // comes from the next pass.
  virtual void SkipPass() = 0;
};

}  // namespace morvane
