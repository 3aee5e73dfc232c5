#include "archive/forward/descriptor_search.h"

#include <algorithm>
#include <span>

#include "archive/decode/crc32.h"
#include "archive/directory/zip_records.h"
#include "archive/forward/forward_source.h"

namespace morvane {

namespace {

constexpr unsigned char kSignature[4] = {0x50, 0x4B, 0x07, 0x08};

constexpr size_t kNone = static_cast<size_t>(-1);

// The offset of the first signature in Bytes from From on, or kNone.
size_t FindSignature(std::span<const unsigned char> bytes, size_t from) {
  const auto found = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(),
                                 std::begin(kSignature), std::end(kSignature));
  return found == bytes.end() ? kNone : static_cast<size_t>(found - bytes.begin());
}

}  // namespace

TDescriptorSearch::TDescriptorSearch(TForwardSource& Source, int64_t DataStart, bool Stored,
                                     int64_t Overhead, bool CheckCrc, bool Zip64First)
    : source_(Source),
      dataStart_(DataStart),
      stored_(Stored),
      overhead_(Overhead),
      checkCrc_(CheckCrc),
      zip64First_(Zip64First),
      scanFrom_(DataStart),
      crc_(kCrc32Preset),
      crcTo_(DataStart) {}

int64_t TDescriptorSearch::DataAhead(int64_t Tail) {
  const int64_t position = source_.Position();
  if (found_) return std::max<int64_t>(0, foundAt_ - Tail - position);
  // As far as the stream has come, so that a writer that waits is not
  // waited for, and at least far enough to judge a descriptor, which leaves
  // data to hand out before it.
  const std::span<const unsigned char> window =
      source_.PeekAtLeast(Tail + kDescriptorLookahead + 1);
  const bool atEnd = source_.Ended() && std::ssize(window) < TForwardSource::kMostPeeked;
  // The bytes before the position were data, searched already.
  size_t next = static_cast<size_t>(std::max(scanFrom_, position) - position);
  for (;;) {
    next = FindSignature(window, next);
    if (next == kNone) break;
    const std::span<const unsigned char> ahead = window.subspan(next);
    const int64_t at = position + static_cast<int64_t>(next);
    // A descriptor not yet all in sight is judged once it is.
    if (!atEnd && std::ssize(ahead) < kDescriptorLookahead) return DataUpTo(at, Tail, window);
    if (FitsAt(at, ahead, atEnd, window)) return DataUpTo(at, Tail, window);
    ++next;
  }
  if (atEnd) return kNoEnd;
  // The last bytes may begin a signature that the next window completes.
  return DataUpTo(position + std::ssize(window) - 3, Tail, window);
}

int64_t TDescriptorSearch::DataUpTo(int64_t To, int64_t Tail,
                                    std::span<const unsigned char> Window) {
  ExtendCrc(To, Window);
  scanFrom_ = std::max(scanFrom_, To);
  return std::max<int64_t>(0, To - Tail - source_.Position());
}

void TDescriptorSearch::ExtendCrc(int64_t To, std::span<const unsigned char> Window) {
  if (!checkCrc_ || To <= crcTo_) return;
  UpdateCRC32(Window.data() + (crcTo_ - source_.Position()), To - crcTo_, crc_);
  crcTo_ = To;
}

bool TDescriptorSearch::FitsAt(int64_t Position, std::span<const unsigned char> Ahead, bool AtEnd,
                               std::span<const unsigned char> Window) {
  const int64_t compressed = Position - dataStart_;
  if (compressed < overhead_) return false;
  TDescriptorFit fit{.Compressed = compressed,
                     .Uncompressed = stored_ ? std::optional(compressed - overhead_) : std::nullopt,
                     .Crc32 = std::nullopt,
                     .SignedOnly = true,
                     .Zip64First = zip64First_};
  if (checkCrc_) {
    ExtendCrc(Position, Window);
    fit.Crc32 = ~crc_;
  }
  found_ = FittingDescriptor(Ahead, AtEnd, fit);
  foundAt_ = Position;
  return found_.has_value();
}

}  // namespace morvane
