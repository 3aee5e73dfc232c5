// The data descriptor that follows an item's data when its local header
// leaves the CRC-32 and sizes out (general-purpose flag bit 3): the
// signature 0x08074B50 or not, then the CRC-32 and the compressed and
// uncompressed sizes, each in 4 bytes or, for Zip64, in 8:
//
//   [signature 4] crc32 4 | compressed 4 or 8 | uncompressed 4 or 8
//
// Which form a writer used is not said; the one whose compressed size is
// that of the bytes before it, and after which a record begins, is taken.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace morvane {

struct TDataDescriptor {
  uint32_t Crc32 = 0;
  int64_t CompressedSize = 0;
  int64_t UncompressedSize = 0;
  // The bytes the descriptor takes.
  int64_t Length = 0;
};

// The longest form, and the bytes after it that tell a record begins.
constexpr int64_t kMaxDescriptorSize = 4 + 4 + 8 + 8;
constexpr int64_t kDescriptorLookahead = kMaxDescriptorSize + 4;

// What a descriptor must say to end an item's data.
struct TDescriptorFit {
  // Bytes from the start of the item's data to the descriptor.
  int64_t Compressed = 0;
  // The uncompressed size and CRC-32 it must give, where they are known.
  std::optional<int64_t> Uncompressed;
  std::optional<uint32_t> Crc32;
  // Only the forms that begin with the signature.
  bool SignedOnly = false;
  // The local header has a Zip64 field: the 8-byte forms come first.
  bool Zip64First = false;
};

// The descriptor at the start of Bytes that fits; Bytes holds what follows
// in the stream, kDescriptorLookahead bytes or all there is (AtEnd: the
// stream ends after them). Among the forms that fit, the first (in the order
// Fit asks for) after which a record's signature or the end of the stream
// comes; else the first that fits; nullopt when none does.
std::optional<TDataDescriptor> FittingDescriptor(std::span<const unsigned char> Bytes, bool AtEnd,
                                                 const TDescriptorFit& Fit);

// Whether Bytes begin with the signature of a record that may follow an
// item: a local header, or a part of the central directory or its end.
bool BeginsWithRecord(std::span<const unsigned char> Bytes);

}  // namespace morvane
