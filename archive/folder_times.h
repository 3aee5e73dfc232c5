// The last-write times of the folders that an extraction batch made for
// folder items. Writing an entry into a folder changes the folder's time,
// so the times wait until the batch has written every item.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "morvane/platform.h"

namespace morvane {

class TFolderTimes {
 public:
  void Add(std::u16string folder, int64_t unixTimeUtc);
  // Sets each folder's time; a folder that cannot take it (removed, or on a
  // file system without folder times) keeps the one it has.
  void Apply(Platform& platform) const;

 private:
  std::vector<std::pair<std::u16string, int64_t>> folders_;
};

}  // namespace morvane
