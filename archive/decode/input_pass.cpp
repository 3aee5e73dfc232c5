/*
 * Loads the next pass of stored data, preferring a view into the source's memory to a copying
 * read; at the end or on failure the pass stays empty.
 */
#include "archive/decode/input_pass.h"

#include <algorithm>

#include "archive/decode/data_source.h"

namespace morvane {

TPiece::TKind TInputPass::Fill(TDataSource& Source) {
  // Fixed at the first fill: 300 bytes to come give a 300-byte buffer for good.
  if (capacity_ < 0) capacity_ = std::clamp<int64_t>(Source.Remaining(), 0, kPassSize);
  // Adds the whole old pass, so bytes dropped by End() count as consumed too.
  before_ += size_;
  size_ = 0;
  taken_ = 0;
  if (const std::span<const unsigned char> view = Source.View(capacity_); !view.empty()) {
    bytes_ = view.data();
    size_ = std::ssize(view);
    over_ = false;
    return TPiece::kBytes;
  }
  if (!buffer_)
    buffer_ = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(capacity_));
  bytes_ = buffer_.get();
  const int64_t n = Source.Read(buffer_.get(), capacity_);
  if (n < 0) return TPiece::kFailed;
  if (n == 0) return TPiece::kEnd;
  size_ = n;
  over_ = false;
  return TPiece::kBytes;
}

}  // namespace morvane
