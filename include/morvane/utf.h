// Conversions between the engine's UTF-16 strings and UTF-8, for messages
// and for callers that print engine strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "morvane/export.h"

namespace morvane {

// Converts UTF-16 to UTF-8 (lone surrogates become U+FFFD).
MORVANE_API std::string ToUtf8(const std::u16string& text);
// Converts UTF-8 to UTF-16 (invalid sequences become U+FFFD).
MORVANE_API std::u16string FromUtf8(const std::string& text);

// File names on POSIX systems are bytes, UTF-8 only by convention. These
// forms keep every byte: each byte that begins no UTF-8 sequence of a
// Unicode scalar value (the encoding of a surrogate begins none) becomes
// the lone surrogate U+DC00 + byte, U+DC80 to U+DCFF, and each such lone
// surrogate becomes its byte again; other lone surrogates become U+FFFD.
// Distinct byte strings thus stay distinct, and come back unchanged.
MORVANE_API std::u16string FromUtf8Escaped(std::string_view bytes);
MORVANE_API std::string ToUtf8Escaped(std::u16string_view text);

// The length of the UTF-8 sequence of one Unicode scalar value that starts
// at bytes[i], or 0 when none starts there (a stray byte, an overlong form,
// a surrogate, a code point above U+10FFFF, or a sequence cut short).
MORVANE_API size_t Utf8ScalarLength(std::string_view bytes, size_t i);

}  // namespace morvane
