// TDataSource: the lower stages of the item decoder, which hand out the
// item's stored data (compressed or not) as read from the archive and
// decrypted, for the method stage to decode.
#pragma once

#include <cstdint>
#include <span>

namespace morvane {

// What Read returns when the data cannot be had: cut short (every volume
// read), or encrypted with no password to open it.
constexpr int64_t kReadFailed = -1;

// What tells where an item's data ends.
enum class TDataEnd : uint8_t {
  // Its size, known before it is read: Remaining() counts it down.
  kSize,
  // The source below finds it as it reads (a stored item read forward,
  // whose size only a data descriptor after it gives): Remaining() tells
  // only how much may come at once, and Read returns 0 at the end.
  kFoundBelow,
  // The end of the method's stream, which only decoding finds (a
  // compressed item read forward, whose sizes follow its data): Remaining()
  // tells only how much may come at once, and the method stage gives back
  // what it was handed beyond the end.
  kStreamEnd,
};

class TDataSource {
 public:
  virtual ~TDataSource() = default;

  // Data bytes still to come (0 or less: none).
  virtual int64_t Remaining() const = 0;
  // Reads up to Count bytes into Buffer: returns how many arrived, at
  // least one while any remain and Count is not 0 (0 once the data has
  // ended), or kReadFailed.
  virtual int64_t Read(unsigned char* Buffer, int64_t Count) = 0;
  // The next min(Count, Remaining()) data bytes where they already are in
  // memory (a mapped archive), taken as read: a read without a copy.
  // Nothing when the source does not hold them all there, and Read is to
  // be used.
  virtual std::span<const unsigned char> View(int64_t /*Count*/) { return {}; }

  virtual TDataEnd End() const { return TDataEnd::kSize; }
  // The last Count bytes handed out follow the end of the method's stream:
  // they are not the item's data. REQUIRES: End() is kStreamEnd, and Count
  // is at most what the reads since the last call handed out.
  virtual void GiveBack(int64_t /*Count*/) {}
};

}  // namespace morvane
