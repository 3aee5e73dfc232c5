// TEntryIndex: a reader's entries in directory order, and the first entry
// of each name.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "morvane/zip.h"

namespace morvane::zip {

struct TEntryIndex {
  // The first entry named exactly Name; null when there is none.
  const Entry* Find(std::string_view Name) const {
    const auto found = ByName.find(Name);
    return found == ByName.end() ? nullptr : &Entries[found->second];
  }

  std::vector<Entry> Entries;
  // Keys are views of the entries' names: Entries never changes once built.
  std::unordered_map<std::string_view, std::size_t> ByName;
};

}  // namespace morvane::zip
