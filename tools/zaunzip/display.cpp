/*
 * Converts names and paths between the engine's UTF-16 with "\", UTF-8 for the terminal and the
 * file system's own path type. Names and messages to be shown all pass through WithSeparator,
 * which changes separators and then escapes. ToPath and EnginePath make paths to work with, not to
 * print, so they skip TerminalText.
 */
#include "display.h"

#include <cstdio>

#include "morvane/prompts.h"
#include "morvane/utf.h"
#include "terminal.h"

namespace morvane::zaunzip {
namespace {

std::string WithSeparator(std::string text, char separator) {
  for (char& c : text) {
    if (c == '\\') c = separator;
  }
  // Escaping comes last: an escape such as "\xNN" holds a backslash, which the loop above would
  // turn into the separator.
  return TerminalText(text);
}

// A name's bytes that are not UTF-8 come as they are, to be escaped.
std::string WithSeparator(const std::u16string& engineText, char separator) {
  return WithSeparator(ToUtf8Escaped(engineText), separator);
}

// UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 is one, the lead byte 0xC3 is not.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string DisplayName(const std::u16string& engineName) { return WithSeparator(engineName, '/'); }

std::string DisplayName(std::string_view entryName) {
  return WithSeparator(std::string(entryName), '/');
}

std::string DisplayMessage(const std::u16string& text) {
  return WithSeparator(text, SystemSeparator());
}

std::string DisplayMessage(std::string_view utf8Text) {
  return WithSeparator(std::string(utf8Text), SystemSeparator());
}

std::string DisplayPath(const std::filesystem::path& path) {
  const std::u8string bytes = path.u8string();
  return DisplayMessage(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string Shown(const std::u16string& typedPath) {
  if (typedPath == u"-") return "standard input";
  return TerminalText(ToUtf8Escaped(typedPath));
}

// Leaves a progress bar on the screen; ConsoleEvents::Report clears it first.
void Warn(const std::string& line) { std::fprintf(stderr, "zaunzip: %s\n", line.c_str()); }

std::filesystem::path ToPath(const std::u16string& typed) {
  const std::string bytes = ToUtf8Escaped(typed);
  return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
}

std::u16string EnginePath(const std::filesystem::path& path) {
  const std::u8string bytes = path.u8string();
  std::u16string text =
      FromUtf8Escaped(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  for (char16_t& c : text) {
    if (c == u'/') c = u'\\';
  }
  return text;
}

// With limit 400, 1000 bytes become bytes 0 to 199, "..." and 800 to 999. Both cuts move outward
// past continuation bytes, so the result is at most limit + 3 bytes.
std::string Shortened(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t headEnd = limit / 2;
  while (headEnd > 0 && IsContinuationByte(text[headEnd])) --headEnd;
  size_t tailStart = text.size() - limit / 2;
  while (tailStart < text.size() && IsContinuationByte(text[tailStart])) ++tailStart;
  return text.substr(0, headEnd) + "..." + text.substr(tailStart);
}

}  // namespace morvane::zaunzip
