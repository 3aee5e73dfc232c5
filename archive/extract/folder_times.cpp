/*
 * Queues folder times and sets them in one later pass.
 */
#include "archive/extract/folder_times.h"

namespace morvane {

void TFolderTimes::Add(TOutputPlace folder, int64_t unixTimeUtc) {
  folders_.emplace_back(std::move(folder), unixTimeUtc);
}

// Goes in the order of the Add calls, so a folder queued twice ends with the later time.
void TFolderTimes::Apply(Platform& platform, ConfinedFolders* folders) const {
  for (const auto& [folder, time] : folders_) {
    TConfinedError error;
    const auto open = platform.OpenConfinedFolder(folders, folder.Base, folder.Name, false, error);
    if (open) open->SetLastWriteTime(time);
  }
}

}  // namespace morvane
