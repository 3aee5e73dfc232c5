#include "display.h"

#include "morvane/utf.h"
#include "terminal.h"

namespace morvane::zaunzip {
namespace {

constexpr unsigned char kDelete = 0x7F;
// U+0080 to U+009F, the C1 controls, begin with this byte in UTF-8.
constexpr unsigned char kC1Lead = 0xC2;

bool IsControlAt(std::string_view utf8, size_t i) {
  const auto byte = static_cast<unsigned char>(utf8[i]);
  if (byte < 0x20 || byte == kDelete) return true;
  if (byte != kC1Lead || i + 1 == utf8.size()) return false;
  const auto next = static_cast<unsigned char>(utf8[i + 1]);
  return next >= 0x80 && next <= 0x9F;
}

// The bytes of the character at i, or 0 for a byte that begins none: part
// of a name that is not UTF-8, which a terminal might take for a control
// of its own (0x9B is one).
size_t CharacterLengthAt(std::string_view utf8, size_t i) {
  return static_cast<unsigned char>(utf8[i]) < 0x80 ? 1 : Utf8ScalarLength(utf8, i);
}

void AppendEscaped(unsigned char byte, std::string& shown) {
  static const char kHex[] = "0123456789ABCDEF";
  shown.append("\\x").push_back(kHex[byte >> 4]);
  shown.push_back(kHex[byte & 0xF]);
}

std::string WithSeparator(const std::u16string& engineText, char separator) {
  // A name's bytes that are not UTF-8 come as they are, to be escaped.
  std::string text = ToUtf8Escaped(engineText);
  for (char& c : text) {
    if (c == '\\') c = separator;
  }
  return Printable(text);
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string Printable(std::string_view utf8) {
  std::string shown;
  shown.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const size_t length = CharacterLengthAt(utf8, i);
    if (length > 0 && !IsControlAt(utf8, i)) {
      shown.append(utf8.substr(i, length));
      i += length - 1;
      continue;
    }
    const auto byte = static_cast<unsigned char>(utf8[i]);
    AppendEscaped(byte, shown);
    if (length > 0 && byte == kC1Lead) AppendEscaped(static_cast<unsigned char>(utf8[++i]), shown);
  }
  return shown;
}

std::string DisplayName(const std::u16string& engineName) { return WithSeparator(engineName, '/'); }

std::string DisplayMessage(const std::u16string& text) {
  return WithSeparator(text, SystemSeparator());
}

std::string Shortened(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t headEnd = limit / 2;
  while (headEnd > 0 && IsContinuationByte(text[headEnd])) --headEnd;
  size_t tailStart = text.size() - limit / 2;
  while (tailStart < text.size() && IsContinuationByte(text[tailStart])) ++tailStart;
  return text.substr(0, headEnd) + "..." + text.substr(tailStart);
}

}  // namespace morvane::zaunzip
