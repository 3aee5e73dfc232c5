/*
 * Serves a one-pass input out of a sliding window: reads, peeks and skips work on buffer_ and call
 * Fill only when the bytes ahead run short. Fill appends at size_ and slides the window once it is
 * full, so start_ + cursor_ names the same stream position before and after.
 */
#include "archive/forward/forward_source.h"

#include <algorithm>
#include <cstring>

#include "archive/forward/forward_input.h"

namespace morvane {

TForwardSource::TForwardSource(TForwardInput& Input)
    : input_(Input), buffer_(std::make_unique_for_overwrite<unsigned char[]>(kCapacity)) {}

TForwardSource::~TForwardSource() = default;

bool TForwardSource::Fill() {
  if (ended_) return false;
  // With cursor_ at kKept + 10, from is 10: start_ grows by 10 while cursor_ and size_ shrink by
  // 10.
  if (size_ == kCapacity) {
    // Keep kKept bytes behind the cursor, and whatever lies ahead of it.
    const int64_t from = std::max<int64_t>(0, cursor_ - kKept);
    std::memmove(buffer_.get(), buffer_.get() + from, static_cast<size_t>(size_ - from));
    start_ += from;
    cursor_ -= from;
    size_ -= from;
  }
  // A peek asks for no more than the room ahead of what is kept.
  if (size_ == kCapacity) return false;
  const int64_t got = input_.Read(buffer_.get() + size_, kCapacity - size_);
  // Zero bytes mean the end for good; what is already buffered stays readable.
  if (got == 0) ended_ = true;
  size_ += got;
  return got > 0;
}

int64_t TForwardSource::Read(unsigned char* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // Fill runs only on an empty lookahead, so a read may return less than Count before the end;
  // ReadFully loops for that reason.
  if (cursor_ == size_ && !Fill()) return 0;
  const int64_t n = std::min(Count, size_ - cursor_);
  std::memcpy(Buffer, buffer_.get() + cursor_, static_cast<size_t>(n));
  cursor_ += n;
  return n;
}

bool TForwardSource::ReadFully(unsigned char* Buffer, int64_t Count) {
  for (int64_t done = 0; done < Count;) {
    const int64_t n = Read(Buffer + done, Count - done);
    if (n == 0) return false;
    done += n;
  }
  return true;
}

std::span<const unsigned char> TForwardSource::Peek(int64_t Count) {
  Count = std::clamp<int64_t>(Count, 0, kMostPeeked);
  const std::span<const unsigned char> ahead = PeekAtLeast(Count);
  return ahead.first(std::min(ahead.size(), static_cast<size_t>(Count)));
}

std::span<const unsigned char> TForwardSource::PeekAtLeast(int64_t Least) {
  Least = std::clamp<int64_t>(Least, 0, kMostPeeked);
  // A full buffer cannot end this loop early: with cursor_ at most kKept, it holds more than
  // kMostPeeked bytes ahead.
  while (size_ - cursor_ < Least && Fill()) {
  }
  const int64_t n = std::min(kMostPeeked, size_ - cursor_);
  return {buffer_.get() + cursor_, static_cast<size_t>(n)};
}

bool TForwardSource::Skip(int64_t Count) {
  while (Count > 0) {
    if (cursor_ == size_ && !Fill()) return false;
    const int64_t n = std::min(Count, size_ - cursor_);
    cursor_ += n;
    Count -= n;
  }
  return true;
}

bool TForwardSource::AtEnd() { return cursor_ == size_ && !Fill(); }

void TForwardSource::StepTo(int64_t Position) {
  cursor_ = std::clamp<int64_t>(Position - start_, 0, size_);
}

}  // namespace morvane
