// The one place where the reader turns paths and names between the
// caller's byte strings and the engine's text. On POSIX names are bytes,
// UTF-8 only by convention: a byte that is not UTF-8 travels through the
// engine as a lone surrogate (U+DC80 to U+DCFF) and comes back as the same
// byte, so names that differ only there stay distinct.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace morvane::zip {

// Path as the engine's text, its separators as given.
std::u16string PathText(const std::filesystem::path& Path);
// The engine's text of a path, "\" between its folders, as a path.
std::filesystem::path PathOfText(const std::u16string& Text);
// A caller's name or mask as the engine's text.
std::u16string NameText(std::string_view Name);
// The engine's text of a name as the caller's bytes: UTF-8, except each
// byte the name held that is not UTF-8, which is that byte again.
std::string NameBytes(std::u16string_view Text);

}  // namespace morvane::zip
