#include "archive/decode/decompress_stage.h"

#include <algorithm>

#include "archive/decode/data_source.h"
#include "archive/decode/decompressor.h"

namespace morvane {

namespace {

// Bytes of a zlib trailer: deflate data followed by at least this many
// stray bytes inside the item is refused, as a zlib-wrapped stream would
// refuse them as a wrong checksum.
constexpr int64_t kZlibTrailerSize = 4;

// The fewest bytes after the end of the stream that fail the item.
int64_t StrayBytesRefused(TStreamEnd end) {
  return end == TStreamEnd::kLenient ? kZlibTrailerSize : 1;
}

// Output room given to the decompressor beyond what may be handed out:
// with at least one longest deflate match of room, inflate stays on its
// fast path to the end of a small item instead of decoding its tail a
// symbol at a time.
constexpr int64_t kInflateSlack = 258;

}  // namespace

TPiece TDecompressStage::Next(int64_t Limit) {
  if (!started_) {
    if (!decompressor_.Start()) return TPiece::Failed();
    started_ = true;
  }
  if (pass_.Over()) {
    const TPiece::TKind filled = pass_.Fill(data_);
    if (filled == TPiece::kEnd && !ended_ && end_ == TStreamEnd::kExact) return TPiece::Failed();
    if (filled != TPiece::kBytes) return {.kind = filled};
    pause_ = true;
  }
  TPiece piece;
  if (pause_) {
    pause_ = false;
    piece.progress = handedOut_.Total();
  } else {
    piece = Decompress(Limit);
  }
  if (piece.kind == TPiece::kBytes) handedOut_.Add(piece);
  return piece;
}

TPiece TDecompressStage::Decompress(int64_t limit) {
  if (!output_) {
    // As large as the first request needs (a small item's output), at
    // most a pass.
    outputSize_ = std::clamp<int64_t>(std::min(limit, kPassSize) + kInflateSlack, 1, kPassSize);
    output_ = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(outputSize_));
  }
  const int64_t room = std::min(outputSize_, limit);
  if (room <= 0) {
    pass_.End();
    return {.passEnd = true};
  }
  // The decompressor may write up to the slack beyond the room, which is
  // never handed out.
  const int64_t capacity = std::min(outputSize_, room + kInflateSlack);
  const TDecompressResult r =
      decompressor_.Decompress(pass_.Rest(), {output_.get(), static_cast<size_t>(capacity)});
  if (r.status == TDecompressStatus::dsDataError) return TPiece::Failed();
  pass_.Take(r.consumed);
  const bool ended = r.status == TDecompressStatus::dsStreamEnd;
  ended_ = ended_ || ended;
  const bool inputLeft = !pass_.Rest().empty();
  // The decompressor returns with input or output room used up; anything
  // else would not move on.
  if (inputLeft && r.produced < capacity && !ended) return TPiece::Failed();
  // Item bytes after the end of the data: those the decompressor was
  // handed but did not use, and the passes still to come. Where the end of
  // the stream is the end of the data, they are what follows it.
  if (ended && data_.End() == TDataEnd::kStreamEnd) {
    data_.GiveBack(r.unusedAfterEnd);
  } else if (ended && r.unusedAfterEnd + data_.Remaining() >= StrayBytesRefused(end_)) {
    return TPiece::Failed();
  }
  const int64_t handed = std::min(r.produced, room);
  // Deflate data, with no zlib trailer, may also end by running out of
  // input.
  if ((r.produced < capacity && !inputLeft) || ended) {
    pass_.End();
  } else {
    pause_ = true;
  }
  return {.bytes = {output_.get(), static_cast<size_t>(handed)}, .passEnd = pass_.Over()};
}

void TDecompressStage::SkipPass() {
  handedOut_.Skip();
  pass_.End();
}

}  // namespace morvane
