// The last-write times of the folders that an extraction batch made for
// folder items. Writing an entry into a folder changes the folder's time,
// so the times wait until the batch has written every item.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "archive/extract/output_place.h"
#include "morvane/platform.h"

namespace morvane {

class TFolderTimes {
 public:
  void Add(TOutputPlace folder, int64_t unixTimeUtc);
  // Sets each folder's time through the folder opened below its base, never
  // through a link; a folder that cannot take it (removed, replaced, or on a
  // file system without folder times) keeps the one it has. Folders, when
  // given, is the batch's cache of open folders.
  void Apply(Platform& platform, ConfinedFolders* folders) const;

 private:
  std::vector<std::pair<TOutputPlace, int64_t>> folders_;
};

}  // namespace morvane
