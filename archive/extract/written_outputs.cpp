#include "archive/extract/written_outputs.h"

#include "morvane/za_str_func.h"

namespace morvane {

void TWrittenOutputs::Add(const std::u16string& Path, const std::u16string& ItemName) {
  items_.insert_or_assign(ZALowerCase(Path), ItemName);
}

const std::u16string* TWrittenOutputs::WrittenBy(const std::u16string& Path) const {
  const auto found = items_.find(ZALowerCase(Path));
  return found == items_.end() ? nullptr : &found->second;
}

}  // namespace morvane
