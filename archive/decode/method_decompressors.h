// The decompressors of the ZIP compression methods other than deflate, and
// the set of them that one decoding thread keeps, chosen by an item's method
// through the method table (method_table.h).
//
// Every decompressor decodes one stream at a time with bounded memory: its
// window (dictionary) may not exceed kMaxDecoderWindow, and data that asks
// for more fails as invalid. Each checks what its format checks itself
// (bzip2's block CRCs, xz's integrity check, a Zstandard frame's checksum);
// the item's CRC-32 and size stay the item decoder's to check.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "archive/decode/decompressor.h"

namespace morvane {

// Zstandard's own default bound for decoders, and above the largest
// dictionary that xz -9 or 7-Zip's strongest LZMA settings write (64 MiB).
inline constexpr uint64_t kMaxDecoderWindow = uint64_t{128} << 20;

// One bzip2 stream (method 12).
std::unique_ptr<TDecompressor> MakeBzip2Decompressor();
// ZIP's LZMA data (method 14): a 4-byte header (LZMA SDK version, 2 bytes;
// size of the properties, 2 bytes, always 5), the 5 properties bytes, then
// raw LZMA. Where the data ends is the item's to say, through SetItem
// before Start: general-purpose flag bit 1 means an end marker ends it;
// otherwise it ends at the declared uncompressed size, and a marker there
// is invalid. A dictionary larger than the declared size is cut to it,
// since no valid match reaches further back.
std::unique_ptr<TDecompressor> MakeLzmaDecompressor();
// One .xz stream (method 95); stream padding after it is left unused.
std::unique_ptr<TDecompressor> MakeXzDecompressor();
// One Zstandard frame (method 93).
std::unique_ptr<TDecompressor> MakeZstdDecompressor();

// One decompressor per method, made when an item first needs it and kept
// for the items after it: making one costs more than decoding a small item.
// Not thread-safe: one per decoding thread.
class TMethodDecompressors {
 public:
  // Deflate through the method table's inflater, or through Inflater when
  // one is given.
  explicit TMethodDecompressors(std::unique_ptr<TDecompressor> Inflater = nullptr);
  ~TMethodDecompressors();
  TMethodDecompressors(const TMethodDecompressors&) = delete;
  TMethodDecompressors& operator=(const TMethodDecompressors&) = delete;

  // The decompressor for Stream's method, set for its item, for the caller
  // to start; nullptr for stored data and for a method this build does not
  // decode. Valid as long as this object.
  TDecompressor* For(const TMethodStream& stream);

 private:
  // By the method's row in the table.
  std::vector<std::unique_ptr<TDecompressor>> made_;
};

}  // namespace morvane
