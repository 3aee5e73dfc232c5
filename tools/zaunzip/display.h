// How zaunzip shows names and messages on the terminal. Names come from
// archives, which are hostile: a control character in one could move the
// cursor, rewrite earlier lines or change the terminal's settings, and a
// bidirectional control could disguise it, so every name and message passes
// through TerminalText (morvane/prompts.h) before it is printed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "morvane/prompts.h"

namespace morvane::zaunzip {

// An engine item name ("\" separators) as the archive stores it ("/"),
// printable. A byte the name kept from a name that is not UTF-8 (a lone
// surrogate U+DC80 to U+DCFF) shows as "\xNN".
std::string DisplayName(const std::u16string& engineName);
// An entry's name as the reader gives it (UTF-8 bytes), printable.
std::string DisplayName(std::string_view entryName);

// An engine message or path with the system's separator in place of the
// engine's "\", printable.
std::string DisplayMessage(const std::u16string& text);
std::string DisplayMessage(std::string_view utf8Text);
// A path, printable.
std::string DisplayPath(const std::filesystem::path& path);

// A path from the command line as typed, printable ("-": standard input).
std::string Shown(const std::u16string& typedPath);
// Prints "zaunzip: line" on stderr.
void Warn(const std::string& line);

// A path from the command line (UTF-16, bytes that are not UTF-8 as lone
// surrogates) as a path.
std::filesystem::path ToPath(const std::u16string& typed);
// A path as the engine's calls take it ("\" between folders).
std::u16string EnginePath(const std::filesystem::path& path);

// Text cut to about limit bytes by dropping its middle, marked "...", at
// character boundaries: a name of 64 KB must not fill the screen, and its
// start and end (with the reason that follows a path) tell most.
std::string Shortened(const std::string& text, size_t limit);

}  // namespace morvane::zaunzip
