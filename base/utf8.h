// Byte-level UTF-8 checks shared by the decoders of the platform layer and
// the engine.
#pragma once

#include <cstddef>
#include <string_view>

namespace morvane {

// True when every byte is below 0x80: every code page reads such bytes the
// same way.
bool IsAscii(std::string_view bytes);

// The length of the well-formed UTF-8 sequence starting at bytes[i], or 0
// when none starts there (overlong forms and code points above U+10FFFF
// are not well-formed).
size_t Utf8SequenceLength(std::string_view bytes, size_t i);

}  // namespace morvane
