// Conversions between the engine's UTF-16 strings and UTF-8, for messages
// and for callers that print engine strings.
#pragma once

#include "morvane/export.h"

#include <string>

namespace morvane {

// Converts UTF-16 to UTF-8 (lone surrogates become U+FFFD).
MORVANE_API std::string ToUtf8(const std::u16string& text);
// Converts UTF-8 to UTF-16 (invalid sequences become U+FFFD).
MORVANE_API std::u16string FromUtf8(const std::string& text);

}  // namespace morvane
