#include "morvane/prompts.h"

#include <algorithm>

#include "morvane/utf.h"

namespace morvane {

namespace {

constexpr unsigned char kDelete = 0x7F;
// U+0080 to U+009F, the C1 controls, begin with this byte in UTF-8.
constexpr unsigned char kC1Lead = 0xC2;
// The bidirectional embeddings and overrides U+202A to U+202E and the
// isolates U+2066 to U+2069: E2 80 AA-AE and E2 81 A6-A9 in UTF-8.
constexpr unsigned char kBidiLead = 0xE2;

// How many bytes of a control character start at utf8[i]; 0 for none.
size_t ControlLengthAt(std::string_view utf8, size_t i) {
  const auto byte = static_cast<unsigned char>(utf8[i]);
  if (byte < 0x20 || byte == kDelete) return 1;
  const auto at = [&](size_t k) {
    return i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0;
  };
  if (byte == kC1Lead && at(1) >= 0x80 && at(1) <= 0x9F) return 2;
  if (byte != kBidiLead) return 0;
  const bool embedding = at(1) == 0x80 && at(2) >= 0xAA && at(2) <= 0xAE;
  const bool isolate = at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9;
  return embedding || isolate ? 3 : 0;
}

void AppendEscaped(unsigned char byte, std::string& shown) {
  static const char kHex[] = "0123456789ABCDEF";
  shown.append("\\x").push_back(kHex[byte >> 4]);
  shown.push_back(kHex[byte & 0xF]);
}

bool IsPrintableAscii(char c) { return c >= 0x20 && c < static_cast<char>(kDelete); }

}  // namespace

std::string TerminalText(std::string_view utf8) {
  std::string shown;
  AppendTerminalText(utf8, shown);
  return shown;
}

void AppendTerminalText(std::string_view utf8, std::string& shown) {
  // Most names are printable ASCII, which shows as it is.
  if (std::all_of(utf8.begin(), utf8.end(), IsPrintableAscii)) {
    shown.append(utf8);
    return;
  }
  shown.reserve(shown.size() + utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const size_t control = ControlLengthAt(utf8, i);
    // A byte that begins no character (a name that is not UTF-8) is
    // escaped too: a terminal might take it for a control of its own
    // (0x9B is one).
    const size_t character = control > 0 ? 0 : Utf8ScalarLength(utf8, i);
    if (character > 0) {
      shown.append(utf8.substr(i, character));
      i += character;
      continue;
    }
    for (const size_t end = i + std::max<size_t>(control, 1); i < end; ++i) {
      AppendEscaped(static_cast<unsigned char>(utf8[i]), shown);
    }
  }
}

}  // namespace morvane
