// TEntrySelection: whether an entry is among those an Options' masks and
// filter take: a Reader selects its directory's entries so, a StreamReader
// each entry as it comes.
#pragma once

#include <string_view>
#include <vector>

#include "archive/select/glob_mask.h"
#include "morvane/zip.h"

namespace morvane::zip {

class TEntrySelection {
 public:
  // Options must outlive the selection. NamesIgnoreCase: the system's file
  // names ignore case, so masks do too.
  TEntrySelection(const Options& AOptions, bool NamesIgnoreCase);

  // Whether the masks take the entry Name() names (asked only when there
  // are masks); then, with a filter, whether the filter takes the entry
  // MakeEntry() gives, asked only then.
  template <typename TName, typename TMakeEntry>
  bool Takes(TName&& Name, TMakeEntry&& MakeEntry) const {
    const bool byName = !include_.empty() || !exclude_.empty();
    return (!byName || TakesName(Name())) && (!options_.filter || options_.filter(MakeEntry()));
  }

 private:
  bool TakesName(std::u16string_view Name) const;

  const Options& options_;
  std::vector<TGlobMask> include_;
  std::vector<TGlobMask> exclude_;
};

}  // namespace morvane::zip
