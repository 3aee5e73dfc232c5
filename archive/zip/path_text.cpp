#include "archive/zip/path_text.h"

#include <algorithm>

#include "morvane/utf.h"

namespace morvane::zip {

// The path's UTF-8 form is its bytes on POSIX, which need not be UTF-8, and
// its UTF-16 converted on Windows.
std::u16string PathText(const std::filesystem::path& Path) {
  const std::u8string utf8 = Path.u8string();
  return NameText(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

std::filesystem::path PathOfText(const std::u16string& Text) {
  std::string bytes = NameBytes(Text);
  // The engine separates folders with "\" on every system.
  std::replace(bytes.begin(), bytes.end(), '\\', '/');
  return std::filesystem::path(std::u8string(bytes.begin(), bytes.end())).make_preferred();
}

std::u16string NameText(std::string_view Name) { return FromUtf8Escaped(Name); }

std::string NameBytes(std::u16string_view Text) { return ToUtf8Escaped(Text); }

}  // namespace morvane::zip
