// TDescriptorSearch: where the data of an item read forward ends when only
// a data descriptor after it tells (a stored item, which no decoder can
// end): at the first descriptor signature from the data's start on whose
// sizes are those of the bytes before it, and whose CRC-32, where the search
// can know the data's (stored data that is not encrypted), is theirs.
//
// It looks ahead through the source without taking anything; its caller
// takes the bytes the search says are data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "archive/forward/data_descriptor.h"

namespace morvane {

class TForwardSource;

class TDescriptorSearch {
 public:
  // What fits the data that begins at DataStart: of stored data (Stored),
  // whose uncompressed size is the rest once Overhead bytes that decode to
  // nothing (an encryption header, AES blocks) are taken off, the sizes;
  // of other data the compressed size alone. CheckCrc: the CRC-32 of the
  // bytes themselves is the descriptor's. Source must outlive the search.
  TDescriptorSearch(TForwardSource& Source, int64_t DataStart, bool Stored, int64_t Overhead,
                    bool CheckCrc, bool Zip64First);

  // How many bytes from the source's position on are data for sure: the
  // end lies beyond them, and beyond Tail bytes more (a code that ends the
  // data, as AES's does, to be kept apart). 0 once the end is Tail bytes
  // ahead (Found() says what ends the data); kNoEnd when the stream ends
  // without a descriptor that fits.
  int64_t DataAhead(int64_t Tail);
  static constexpr int64_t kNoEnd = -1;

  // The descriptor that ends the data, and its position.
  const std::optional<TDataDescriptor>& Found() const { return found_; }
  int64_t FoundAt() const { return foundAt_; }

 private:
  // Whether a descriptor that fits begins at Position, shown at the start of
  // Ahead (AtEnd: the stream ends after it); extends the CRC-32 up to there
  // from Window, the bytes from the source's position on.
  bool FitsAt(int64_t Position, std::span<const unsigned char> Ahead, bool AtEnd,
              std::span<const unsigned char> Window);
  // The bytes before To are data as far as the search has looked: the
  // CRC-32 takes them, from Window, and the answer of DataAhead.
  int64_t DataUpTo(int64_t To, int64_t Tail, std::span<const unsigned char> Window);
  void ExtendCrc(int64_t To, std::span<const unsigned char> Window);

  TForwardSource& source_;
  const int64_t dataStart_;
  const bool stored_;
  const int64_t overhead_;
  const bool checkCrc_;
  const bool zip64First_;
  // Where the signature is looked for next.
  int64_t scanFrom_;
  // The CRC-32 register over the data's bytes up to crcTo_.
  uint32_t crc_;
  int64_t crcTo_;
  std::optional<TDataDescriptor> found_;
  int64_t foundAt_ = 0;
};

}  // namespace morvane
