// Answers the reader's requests for the disks of a spanned archive on the
// terminal, with the engine's own texts, so that the tool asks on its
// console on every platform and never through a dialog box. The user
// presses Enter once the disk is in, types the path of the volume's file
// instead, or cancels; without a terminal every request is cancelled at
// once, so scripts never wait. (The volumes of a split archive are files
// beside it: a missing one is no question for the user.)
#pragma once

#include "morvane/zip.h"

namespace morvane::zaunzip {

// For zip::OpenOptions::insert_disk: true once the disk is in.
bool AskForDisk(zip::DiskRequest& request);

}  // namespace morvane::zaunzip
