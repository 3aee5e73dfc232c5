#include "archive/zip/entry_selection.h"

#include <algorithm>

#include "archive/zip/path_text.h"

namespace morvane::zip {

namespace {

std::vector<TGlobMask> GlobMasks(const std::vector<std::string>& masks, bool ignoreCase) {
  std::vector<TGlobMask> result;
  result.reserve(masks.size());
  for (const std::string& mask : masks) result.emplace_back(NameText(mask), ignoreCase);
  return result;
}

bool AnyMatches(const std::vector<TGlobMask>& masks, std::u16string_view name) {
  return std::any_of(masks.begin(), masks.end(),
                     [name](const TGlobMask& mask) { return mask.Matches(name); });
}

}  // namespace

// The reader's masks are globs of their own, not the component's: they
// select by name alone (every attribute passes).
TEntrySelection::TEntrySelection(const Options& AOptions, bool NamesIgnoreCase)
    : options_(AOptions),
      include_(GlobMasks(AOptions.include, AOptions.ignore_case || NamesIgnoreCase)),
      exclude_(GlobMasks(AOptions.exclude, AOptions.ignore_case || NamesIgnoreCase)) {}

bool TEntrySelection::TakesName(std::u16string_view Name) const {
  return (include_.empty() || AnyMatches(include_, Name)) && !AnyMatches(exclude_, Name);
}

}  // namespace morvane::zip
