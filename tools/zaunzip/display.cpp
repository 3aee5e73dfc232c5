#include "display.h"

#include "morvane/prompts.h"
#include "morvane/utf.h"
#include "terminal.h"

namespace morvane::zaunzip {
namespace {

std::string WithSeparator(const std::u16string& engineText, char separator) {
  // A name's bytes that are not UTF-8 come as they are, to be escaped.
  std::string text = ToUtf8Escaped(engineText);
  for (char& c : text) {
    if (c == '\\') c = separator;
  }
  return TerminalText(text);
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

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
