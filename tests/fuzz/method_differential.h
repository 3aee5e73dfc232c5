// What the differential fuzz targets of the compression methods share: the
// method's data decoded by the engine's decompressor, driven as the item
// decoder drives it (input in passes, output in buffers of one size), and
// by the library's own one-shot decoder; any disagreement aborts.
//
// Input: one byte choosing the pass size, one choosing the output buffer
// size, then what the target reads (the method's data, for LZMA after a
// few bytes of item facts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "archive/decode/decompressor.h"
#include "archive/decode/decompressor_driver.h"

namespace morvane::fuzz {

// Small sizes make every header, block and symbol straddle a call.
inline constexpr size_t kPassSizes[] = {1, 2, 3, 5, 16, 100, 4096, 1 << 20};
inline constexpr size_t kOutputSizes[] = {1, 2, 7, 31, 258, 1000, 32768, 1 << 20};
// Bounds a run on a bomb.
inline constexpr size_t kMaxOutput = 4 << 20;

struct TReference {
  enum TVerdict {
    kDecoded,   // bytes holds the content
    kInvalid,   // damaged or cut short
    kTooLarge,  // more than kMaxOutput bytes
    kRefused,   // valid, but beyond the engine's memory bound
    kEither,    // where the library's own decoders rightly differ
  } verdict = kInvalid;
  std::string bytes;
  // With kDecoded: the input bytes the stream took, when the library tells.
  std::optional<size_t> consumed;
};

// The one-shot decoders' output room, kept from run to run: clearing 4 MiB
// a run would cost more than most runs decode.
inline std::span<char> ReferenceOutput() {
  static std::string buffer(kMaxOutput, '\0');
  return buffer;
}

[[noreturn]] inline void Disagree(const char* what) {
  fprintf(stderr, "the decompressor and the one-shot decoder disagree: %s\n", what);
  abort();
}

// Decodes data with the decompressor, choices first, and holds the outcome
// against the reference's.
inline void Compare(TDecompressor& decompressor, size_t passChoice, size_t outputChoice,
                    std::span<const unsigned char> data, const TReference& reference) {
  const size_t passSize = kPassSizes[passChoice % std::size(kPassSizes)];
  const size_t outputSize = kOutputSizes[outputChoice % std::size(kOutputSizes)];
  const test::TDriveOutcome out = test::Drive(decompressor, data, passSize, outputSize, kMaxOutput);
  using test::TDriveEnd;
  if (out.end == TDriveEnd::kStalled) Disagree("the decompressor stalled");
  switch (reference.verdict) {
    case TReference::kDecoded:
      if (out.end == TDriveEnd::kOutputBound && reference.bytes.size() == kMaxOutput) {
        if (out.bytes != reference.bytes) Disagree("the bytes");
        return;
      }
      if (out.end != TDriveEnd::kStreamEnd) Disagree("the end of a valid stream");
      if (out.bytes != reference.bytes) Disagree("the bytes");
      if (reference.consumed &&
          static_cast<size_t>(out.unusedAfterEnd) != data.size() - *reference.consumed)
        Disagree("the input left after the end");
      return;
    case TReference::kInvalid:
      if (out.end == TDriveEnd::kStreamEnd) Disagree("the end of an invalid stream");
      return;
    case TReference::kTooLarge:
      if (out.end != TDriveEnd::kOutputBound) Disagree("the end of a large stream");
      return;
    case TReference::kRefused:
      if (out.end != TDriveEnd::kFailed) Disagree("a stream beyond the memory bound");
      return;
    case TReference::kEither:
      return;
  }
}

// A target's whole run: the choices, then the data for both decoders.
template <typename OneShot>
int Run(const uint8_t* raw, size_t size, TDecompressor& decompressor, OneShot oneShot) {
  if (size < 2) return 0;
  const std::span<const unsigned char> data(raw + 2, size - 2);
  Compare(decompressor, raw[0], raw[1], data, oneShot(data));
  return 0;
}

}  // namespace morvane::fuzz
