// TForwardSource: the bytes of an archive read forward, once, from a
// TForwardInput, through a buffer that keeps the latest bytes taken, so
// that a reader may step back over them: the decoder gives back what
// followed an item's data in its last pass, and each password attempt reads
// an item's encryption header again. Positions count the bytes of the
// stream from its first.
//
// Memory: one buffer of kCapacity bytes, whatever the input.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "archive/decode/input_pass.h"

namespace morvane {

class TForwardInput;

class TForwardSource {
 public:
  // How far behind its position the source can always step back: a pass of
  // the decoder, and the few bytes a decompressor reads ahead of it.
  static constexpr int64_t kKept = kPassSize + 4096;
  // The most Peek shows at once.
  static constexpr int64_t kMostPeeked = 256 * 1024;
  static constexpr int64_t kCapacity = kKept + kMostPeeked + 256 * 1024;

  // Input must outlive the source.
  explicit TForwardSource(TForwardInput& Input);
  ~TForwardSource();
  TForwardSource(const TForwardSource&) = delete;
  TForwardSource& operator=(const TForwardSource&) = delete;

  // The position of the next byte.
  int64_t Position() const { return start_ + cursor_; }
  // Up to Count bytes, at least one unless the stream has ended (0).
  int64_t Read(unsigned char* Buffer, int64_t Count);
  // Exactly Count bytes, or false when the stream ends first (what there
  // was is taken).
  bool ReadFully(unsigned char* Buffer, int64_t Count);
  // The next bytes, not taken: Count of them (at most kMostPeeked), or
  // fewer when the stream ends first. Valid until the next call.
  std::span<const unsigned char> Peek(int64_t Count);
  // What the source has read in ahead of the position, at most kMostPeeked
  // bytes, reading in more while fewer than Least (at most kMostPeeked) are
  // there and the stream has not ended: a lookahead that waits for no more
  // than it needs. Valid until the next call.
  std::span<const unsigned char> PeekAtLeast(int64_t Least);
  // Whether the stream has ended behind what the source has read in.
  bool Ended() const { return ended_; }
  // Takes Count bytes without keeping them; false when the stream ends
  // first.
  bool Skip(int64_t Count);
  // Whether the stream has ended at the position.
  bool AtEnd();
  // The earliest position the source can step back to now: at most kKept
  // behind the position.
  int64_t Earliest() const { return start_; }
  // Steps back (or forward, over bytes already read in) to Position.
  // REQUIRES: Earliest() <= Position, and Position within what has been
  // read in.
  void StepTo(int64_t Position);

 private:
  // Reads more of the input in behind what the buffer holds, making room
  // by dropping the oldest bytes beyond kKept; false at the end of the
  // input.
  bool Fill();

  TForwardInput& input_;
  std::unique_ptr<unsigned char[]> buffer_;
  // The position of buffer_[0]; buffer_[0, size_) holds bytes, cursor_ is
  // the next one.
  int64_t start_ = 0;
  int64_t cursor_ = 0;
  int64_t size_ = 0;
  bool ended_ = false;
};

}  // namespace morvane
