#include "archive/extract/written_outputs.h"

#include "base/name_case.h"

namespace morvane {

namespace {

std::u16string Folded(std::u16string path) {
  for (char16_t& c : path) c = FoldedNameLetter(c);
  return path;
}

}  // namespace

void TWrittenOutputs::Add(const std::u16string& Path, const std::u16string& ItemName) {
  items_.insert_or_assign(Folded(Path), ItemName);
}

const std::u16string* TWrittenOutputs::WrittenBy(const std::u16string& Path) const {
  const auto found = items_.find(Folded(Path));
  return found == items_.end() ? nullptr : &found->second;
}

}  // namespace morvane
