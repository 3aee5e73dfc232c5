/*
 * Searches forward through a stream for a fixed byte sequence, holding one block of the stream in
 * memory at a time. A search first tries the remembered answer of the previous one, then scans
 * from the requested position, loading a block when the one in hand does not hold enough bytes
 * there. Consecutive blocks overlap by one byte less than the signature, so a match across a
 * boundary is found. Rising start positions gain most, since both the block and the answer carry
 * over.
 */
#include "archive/directory/signature_scanner.h"

#include <algorithm>
#include <cstring>

#include "morvane/streams.h"

namespace morvane {

TSignatureScanner::TSignatureScanner(TStream& Stream, std::string_view Signature, int64_t BlockSize)
    : stream_(Stream),
      signature_(Signature),
      blockSize_(std::max<int64_t>(BlockSize, static_cast<int64_t>(Signature.size()))),
      size_(Stream.Size()) {}

TSignatureScanner::TSignatureScanner(TStream& Stream, uint32_t Signature, int64_t BlockSize)
    : TSignatureScanner(Stream, std::string_view(), BlockSize) {
  for (int i = 0; i < 4; ++i) signature_.push_back(static_cast<char>(Signature >> (8 * i)));
  // The delegated constructor saw an empty signature, so its lower bound on the block size was 0.
  // A block shorter than the four bytes would keep Scan from moving forward.
  blockSize_ = std::max<int64_t>(blockSize_, 4);
}

int64_t TSignatureScanner::Find(int64_t From) {
  From = std::max<int64_t>(From, 0);
  // Nothing lies between the previous start and its answer, and nothing at
  // all after it when it was -1.
  if (lastFrom_ >= 0 && From >= lastFrom_ && (lastFound_ < 0 || lastFound_ >= From)) {
    lastFrom_ = From;
    return lastFound_;
  }
  const int64_t kept = stream_.Position();
  lastFrom_ = From;
  lastFound_ = Scan(From);
  stream_.SetPosition(kept);
  return lastFound_;
}

bool TSignatureScanner::Covers(int64_t Pos) const {
  const int64_t length = static_cast<int64_t>(signature_.size());
  return Pos >= blockStart_ && Pos + length <= blockStart_ + static_cast<int64_t>(block_.size());
}

void TSignatureScanner::LoadBlock(int64_t Pos) {
  // Scan calls this only when a whole signature fits before the end, so even a shortened last
  // block holds one.
  const int64_t count = std::min(blockSize_, size_ - Pos);
  block_.resize(static_cast<size_t>(count));
  stream_.SetPosition(Pos);
  stream_.ReadBuffer(block_.data(), count);
  blockStart_ = Pos;
}

int64_t TSignatureScanner::Scan(int64_t From) {
  const int64_t length = static_cast<int64_t>(signature_.size());
  int64_t pos = From;
  while (length > 0 && pos + length <= size_) {
    if (!Covers(pos)) LoadBlock(pos);
    const unsigned char* begin = block_.data() + (pos - blockStart_);
    const unsigned char* end = block_.data() + block_.size();
    const auto* match =
        std::search(begin, end, signature_.begin(), signature_.end(),
                    [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
    // With a 4-byte signature and a 16-byte block at 0, a miss moves pos to 16 - 4 + 1 = 13.
    if (match != end) return blockStart_ + (match - block_.data());
    // The block's last length-1 bytes may begin a signature that the next
    // block completes.
    pos = blockStart_ + static_cast<int64_t>(block_.size()) - length + 1;
  }
  return -1;
}

}  // namespace morvane
