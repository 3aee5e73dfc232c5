// Drives a decompressor over a whole stream as the item decoder does: the
// input handed in passes of one size, the output taken in buffers of one
// size, the stream over at its end, at a failure, or when the input runs
// out. Shared by the decompressor tests and the differential fuzzers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "archive/decode/decompressor.h"

namespace morvane::test {

enum class TDriveEnd {
  kFailed,       // Start failed or the data proved invalid
  kStalled,      // a call took no input though the output had room
  kStreamEnd,    // the stream ended
  kInputUsedUp,  // all input taken, no end seen
  kOutputBound,  // maxOutput bytes produced before any of the above
};

struct TDriveOutcome {
  TDriveEnd end = TDriveEnd::kInputUsedUp;
  std::string bytes;
  // With kStreamEnd: the input bytes after the end of the stream.
  int64_t unusedAfterEnd = 0;
};

namespace internal {

// One pass; false once the stream is over.
inline bool DrivePass(TDecompressor& decompressor, std::span<const unsigned char> input,
                      int64_t bytesAfterPass, std::string& buffer, size_t maxOutput,
                      TDriveOutcome& out) {
  for (;;) {
    const size_t capacity = std::min(buffer.size(), maxOutput - out.bytes.size());
    auto* data = reinterpret_cast<unsigned char*>(buffer.data());
    const TDecompressResult r = decompressor.Decompress(input, {data, capacity});
    if (r.status == TDecompressStatus::dsDataError) {
      out.end = TDriveEnd::kFailed;
      return false;
    }
    input = input.subspan(static_cast<size_t>(r.consumed));
    const bool ended = r.status == TDecompressStatus::dsStreamEnd;
    if (!input.empty() && static_cast<size_t>(r.produced) < capacity && !ended) {
      out.end = TDriveEnd::kStalled;
      return false;
    }
    out.bytes.append(buffer.data(), static_cast<size_t>(r.produced));
    if (ended) {
      out.end = TDriveEnd::kStreamEnd;
      out.unusedAfterEnd = r.unusedAfterEnd + bytesAfterPass;
      return false;
    }
    if (out.bytes.size() >= maxOutput) {
      out.end = TDriveEnd::kOutputBound;
      return false;
    }
    if (static_cast<size_t>(r.produced) < capacity && input.empty()) return true;
  }
}

}  // namespace internal

// Starts the decompressor and decodes data with it.
inline TDriveOutcome Drive(TDecompressor& decompressor, std::span<const unsigned char> data,
                           size_t passSize, size_t outputSize, size_t maxOutput = SIZE_MAX) {
  TDriveOutcome out;
  if (!decompressor.Start()) {
    out.end = TDriveEnd::kFailed;
    return out;
  }
  std::string buffer(outputSize, '\0');
  for (size_t at = 0; at < data.size(); at += passSize) {
    const size_t n = std::min(passSize, data.size() - at);
    const auto after = static_cast<int64_t>(data.size() - at - n);
    if (!internal::DrivePass(decompressor, data.subspan(at, n), after, buffer, maxOutput, out))
      break;
  }
  return out;
}

inline TDriveOutcome Drive(TDecompressor& decompressor, const std::string& data, size_t passSize,
                           size_t outputSize, size_t maxOutput = SIZE_MAX) {
  return Drive(decompressor, {reinterpret_cast<const unsigned char*>(data.data()), data.size()},
               passSize, outputSize, maxOutput);
}

}  // namespace morvane::test
