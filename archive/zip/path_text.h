// The one place where the reader turns a file-system path into the
// engine's text for it.
#pragma once

#include <filesystem>
#include <string>

namespace morvane::zip {

// Path as UTF-16 text, its separators as given.
std::u16string PathText(const std::filesystem::path& Path);

}  // namespace morvane::zip
