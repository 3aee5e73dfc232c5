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

void AppendEscaped(unsigned char byte, std::string& shown) {
  static const char kHex[] = "0123456789ABCDEF";
  shown.append("\\x").push_back(kHex[byte >> 4]);
  shown.push_back(kHex[byte & 0xF]);
}

std::string WithSeparator(const std::u16string& engineText, char separator) {
  std::string text = ToUtf8(engineText);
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
    if (!IsControlAt(utf8, i)) {
      shown.push_back(utf8[i]);
      continue;
    }
    const auto byte = static_cast<unsigned char>(utf8[i]);
    AppendEscaped(byte, shown);
    if (byte == kC1Lead) AppendEscaped(static_cast<unsigned char>(utf8[++i]), shown);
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
