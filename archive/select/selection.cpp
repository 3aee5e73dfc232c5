#include "archive/select/selection.h"

#include <algorithm>

namespace morvane {

TZASelection TZASelection::Of(int32_t ItemNo) {
  TZASelection selection;
  selection.Append(ItemNo);
  return selection;
}

bool TZASelection::Contains(int32_t ItemNo) const {
  return std::binary_search(items_.begin(), items_.end(), ItemNo);
}

void TZASelection::Add(int32_t ItemNo) {
  const auto at = std::lower_bound(items_.begin(), items_.end(), ItemNo);
  if (at == items_.end() || *at != ItemNo) items_.insert(at, ItemNo);
}

}  // namespace morvane
