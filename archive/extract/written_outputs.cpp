#include "archive/extract/written_outputs.h"

#include "base/name_case.h"

namespace morvane {

namespace {

std::u16string Folded(std::u16string path) {
  for (char16_t& c : path) c = FoldedNameLetter(c);
  return path;
}

}  // namespace

void TWrittenOutputs::Add(const std::u16string& Path, int32_t ItemNo) {
  items_.insert_or_assign(Folded(Path), ItemNo);
}

std::optional<int32_t> TWrittenOutputs::WrittenBy(const std::u16string& Path) const {
  const auto found = items_.find(Folded(Path));
  if (found == items_.end()) return std::nullopt;
  return found->second;
}

}  // namespace morvane
