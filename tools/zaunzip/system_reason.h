// The system's reason why a file or folder could not be made, for messages
// whose engine text names only the path.
#pragma once

#include <string>

#include "morvane/platform.h"

namespace morvane::zaunzip {

// Why the folder could not be made: the reason that the nearest existing
// folder on its path, or a file in its way, gives ("Permission denied",
// "Not a directory"); empty when none shows.
std::u16string FolderFailureReason(Platform& platform, const std::u16string& folder);

// Why the file could not be made: a folder in its place, or its folder's
// reason; empty when none shows.
std::u16string FileFailureReason(Platform& platform, const std::u16string& file);

}  // namespace morvane::zaunzip
