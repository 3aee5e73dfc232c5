/*
 * Queues folder times in call order, then replays them.
 */
#include "archive/folder_times.h"

namespace morvane {

void TFolderTimes::Add(std::u16string folder, int64_t unixTimeUtc) {
  folders_.emplace_back(std::move(folder), unixTimeUtc);
}

void TFolderTimes::Apply(Platform& platform) const {
  // A folder added twice gets its later time last.
  for (const auto& [folder, time] : folders_) platform.SetLastWriteTime(folder, time);
}

}  // namespace morvane
