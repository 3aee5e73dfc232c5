// What -u and -f compare: an item's time with its file's, and where an
// item's file is.
#pragma once

#include <filesystem>

#include "morvane/zip.h"

namespace morvane::zaunzip {

// Whether the entry is newer than file, to the second: by the entry's exact
// time where the archive keeps one, else by its MS-DOS time, which keeps
// even seconds only, so the file's time is taken to the even second after
// it (a file packed at an odd second is not older than its own item).
bool IsNewerThanFile(const zip::Entry& entry, const std::filesystem::path& file);

// The file extract writes the entry to below destination (empty: the
// current folder); with junkPaths by the last part of its name only.
std::filesystem::path FileOfEntry(const zip::Entry& entry, const std::u16string& destination,
                                  bool junkPaths);

}  // namespace morvane::zaunzip
