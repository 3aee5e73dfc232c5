/*
 * Works out on each call what an item does not hold ready: its name from the bytes around text_,
 * its Zip64 values and time from the extra fields.
 */
#include "archive/directory/dir_item.h"

#include <cstring>

#include "archive/directory/extra_fields.h"

namespace morvane {

TItemName TDirItem::NameView() const {
  if (!named_) return TItemName(std::u16string_view());
  if (!wideName_) return TItemName(StoredName());
  uint32_t units = 0;
  std::memcpy(&units, text_ - kWideCountSize, kWideCountSize);
  // For three units the name starts 4 + 6 = 10 bytes before text_.
  const auto* name = reinterpret_cast<const char16_t*>(text_ - kWideCountSize - 2 * size_t{units});
  return TItemName(std::u16string_view(name, units));
}

TZAZip64ExtendedInfo TDirItem::Zip64ExtInfo() const {
  return Zip64ExtraValues(CentralDir, ExtraFields());
}

int64_t TDirItem::ModTimeUtc() const { return ExtraFieldsModTime(ExtraFields()); }

}  // namespace morvane
