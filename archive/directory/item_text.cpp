#include "archive/directory/item_text.h"

#include "archive/directory/dir_array.h"
#include "archive/directory/extra_fields.h"
#include "archive/directory/name_decoding.h"
#include "base/utf8.h"

namespace morvane {

void SetCentralDirItemText(TZADirArray& List, int32_t ItemNo, std::string_view Stored,
                           std::string_view Extra, std::string_view Comment, Platform& APlatform,
                           const TNameSettings& Names, std::u16string& Name) {
  List.SetItemText(ItemNo, Stored, Extra, Comment);
  TDirItem& item = List.GetItemPtr(ItemNo);
  // An ASCII name is its stored bytes, as every code page reads them, unless
  // an extra field names the item.
  if (ApplyExtraFields(item, Extra, Stored, Name)) {
    List.SetItemName(ItemNo, Name);
  } else if (IsAscii(Stored)) {
    List.SetItemNameAsStored(ItemNo);
  } else {
    const TZAZipCentralDir& cd = item.CentralDir;
    List.SetItemName(ItemNo, DecodeCentralDirName(APlatform, Stored, cd.versionMadeBy,
                                                  cd.genPurposeFlag, Names));
  }
}

}  // namespace morvane
