// TDecompressor: the decoder of one compression method behind the item
// decoder, one stream at a time. The other methods' decoders are in
// method_decompressors.h.
//
// Deflate has two implementations: zlib, the reference, built everywhere; and ISA-L,
// built on x86-64 Linux where the library is found, and chosen there because
// it inflates several times as fast. On every stream zlib accepts they answer
// alike: the same bytes, the same end of stream, the same count of input left
// after it. On invalid or cut data they differ in three ways only (the
// differential fuzzer holds them to that): ISA-L decodes a block whose
// Huffman code is incomplete, which zlib refuses; when the data runs out
// inside a header or code that is invalid whatever follows, one may fail
// while the other still waits for input; and when the data runs out in the
// middle of a block, ISA-L may hold back the last literal or two whose bits
// did arrive, waiting for more.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "morvane/za_methods.h"

namespace morvane {

// What the decompressor of an item must know besides its bytes.
struct TMethodStream {
  uint16_t method = kMethodStored;
  // General-purpose flag bit 1 (LZMA only).
  bool endMarker = false;
  uint64_t uncompressedSize = 0;
};

enum class TDecompressStatus : uint8_t {
  // Not finished: the input span is used up or the output span is full.
  dsMore,
  // The stream has ended (deflate: its final block) and its output is all
  // written.
  dsStreamEnd,
  // The data is not valid for the method; the stream cannot go on.
  dsDataError,
};

struct TDecompressResult {
  TDecompressStatus status = TDecompressStatus::dsMore;
  // Input bytes taken from the span; the decoder hands the rest in again.
  // Meaningless with dsDataError.
  int64_t consumed = 0;
  // Output bytes written to the front of the span.
  int64_t produced = 0;
  // With dsStreamEnd: of all input handed in since Start, the bytes after
  // the end of the stream. A backend that reads ahead may have taken
  // some of them in an earlier call, so this can exceed what is left of
  // this call's span.
  int64_t unusedAfterEnd = 0;
};

// Not thread-safe: one decoder drives one backend at a time. The state is
// kept from item to item, because creating it anew costs more than
// decoding a small item.
class TDecompressor {
 public:
  virtual ~TDecompressor() = default;

  // The item whose streams are started from now on. Only a method whose
  // data does not tell where it ends (LZMA) needs it.
  virtual void SetItem(const TMethodStream& /*stream*/) {}

  // Ready for a new stream (deflate: raw, no zlib or gzip wrapper). False when
  // the backend has no memory for it.
  virtual bool Start() = 0;

  // Decodes from input into output until the input is used up, the output
  // is full, the stream ends or the data proves invalid. With dsDataError
  // the output written is not to be used.
  // REQUIRES: Start() succeeded; each span is at most 4 GiB - 1 bytes.
  virtual TDecompressResult Decompress(std::span<const unsigned char> input,
                                       std::span<unsigned char> output) = 0;

  // The CRC-32 register (preset, not complemented, as UpdateCRC32 keeps it)
  // over every byte written since Start, when the backend computes it while
  // it decodes; otherwise nothing, and the caller computes it.
  virtual std::optional<uint32_t> OutputCrc32() const = 0;
};

// zlib's inflate.
std::unique_ptr<TDecompressor> MakeZlibInflater();
// ISA-L's inflate; nullptr where the build has no ISA-L.
std::unique_ptr<TDecompressor> MakeIsalInflater();
// The build's choice: ISA-L where it is built in, otherwise zlib.
std::unique_ptr<TDecompressor> MakeInflater();

}  // namespace morvane
