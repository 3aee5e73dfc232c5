// The compression methods of ZIP items, by the number an item's
// CompressionMethod holds (TZAArchiveItem): their names, and which of them
// the engine decodes. Both come from the engine's one table of methods.
#pragma once

#include <cstdint>
#include <string_view>

#include "morvane/export.h"

namespace morvane {

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;
inline constexpr uint16_t kMethodDeflate64 = 9;
inline constexpr uint16_t kMethodBzip2 = 12;
inline constexpr uint16_t kMethodLzma = 14;
inline constexpr uint16_t kMethodZstd = 93;
inline constexpr uint16_t kMethodXz = 95;

// True when this build of the engine decodes items of Method: stored,
// deflate, bzip2, LZMA, xz and Zstandard, on every platform. Extracting or
// testing an item of any other method fails with native 8, and a Deflate64
// item with native 55.
MORVANE_API bool ZADecodesMethod(uint16_t Method);

// The method's name ("Stored", "Deflate", "BZip2", "PPMd", ...); empty for
// a number the engine does not know.
MORVANE_API std::string_view ZAMethodName(uint16_t Method);

}  // namespace morvane
