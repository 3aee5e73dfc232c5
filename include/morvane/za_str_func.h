// String functions of the engine: ASCII-only case folding, the wildcard
// matcher and the path functions. "\" and ":" are the only separators the
// path functions know.
#pragma once

#include "morvane/export.h"

#include <string>
#include <string_view>

namespace morvane {

constexpr char16_t WildCardMultipleChar = u'*';
constexpr char16_t WildCardSingleChar = u'?';
constexpr const char16_t* WildCardAnyFile = u"*.*";

// Lower-cases the ASCII letters A to Z only.
MORVANE_API std::u16string ZALowerCase(std::u16string S);
// S with its ASCII letters A to Z lower-cased: S itself when it has none
// (no copy), else a lower-cased copy held in Scratch.
MORVANE_API std::u16string_view ZALowerCaseView(std::u16string_view S, std::u16string& Scratch);
// Upper-cases the ASCII letters a to z only.
MORVANE_API std::u16string ZAUpperCase(std::u16string S);

// The mask holds "*" or "?".
MORVANE_API bool ZAHasWildCards(const std::u16string& Mask);

// Matches the zero-terminated name StrPtr against the zero-terminated
// pattern PatternPtr ("*" any run, "?" one code unit).
MORVANE_API bool IsStrMatchPattern(const char16_t* StrPtr, const char16_t* PatternPtr,
                                   bool bIgnoreCase);
// IsStrMatchPattern with bIgnoreCase true.
MORVANE_API bool ZAIsStrMatchPattern(const std::u16string& Str, const std::u16string& Pattern);

// Everything after the last "\" or ":".
MORVANE_API std::u16string ExtractFileName(const std::u16string& FileName);
// Everything up to and including the last "\" or ":".
MORVANE_API std::u16string ExtractFilePath(const std::u16string& FileName);
// From the last "." on, unless a "\" or ":" follows it.
MORVANE_API std::u16string ExtractFileExt(const std::u16string& FileName);
// "C:" for a drive name, "\\server\share" for a network name, else empty.
MORVANE_API std::u16string ExtractFileDrive(const std::u16string& FileName);

}  // namespace morvane
