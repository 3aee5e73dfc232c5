#include "archive/zip/path_text.h"

#include "morvane/utf.h"

namespace morvane::zip {

// The path's UTF-8 form is its bytes on POSIX and its UTF-16 converted on
// Windows; bytes that are not UTF-8 do not survive the conversion yet.
std::u16string PathText(const std::filesystem::path& Path) {
  const std::u8string utf8 = Path.u8string();
  return FromUtf8(std::string(utf8.begin(), utf8.end()));
}

}  // namespace morvane::zip
