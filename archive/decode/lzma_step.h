// One step of a liblzma decoder, shared by the LZMA and the xz
// decompressors: both end exactly where liblzma reports the stream's end.
#pragma once

#include <lzma.h>

#include <span>

#include "archive/decode/decompressor.h"

namespace morvane {

// Runs Stream over Input into Output. A stream's end leaves the input
// after it unused (liblzma takes no byte beyond the end of the data); any
// error but a step that could make no progress is a data error.
TDecompressResult LzmaStep(lzma_stream& Stream, std::span<const unsigned char> Input,
                           std::span<unsigned char> Output);

}  // namespace morvane
