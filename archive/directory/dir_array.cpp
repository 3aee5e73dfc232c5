#include "archive/directory/dir_array.h"

#include <algorithm>

#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

TZADirArray::TZADirArray() = default;

TZADirArray::~TZADirArray() = default;

void TZADirArray::Clear() {
  // Items that join the list again start empty (SetCount), so the views of
  // the slots left behind are never read.
  ItemCount = 0;
  FItemNamesList.Clear();
  FItemBytes.Clear();
  FOverlaps.clear();
}

void TZADirArray::SetCount(int32_t Value) {
  // Slots below this were handed out before and may still hold items of an
  // earlier, larger count; slots the storage grows by start empty.
  int32_t usedSlots = static_cast<int32_t>(FItems.size());
  if (Value > AllocItemCount) {
    AllocBy = std::min(2 * AllocBy, MaxAllocBy);
    AllocItemCount = std::max(AllocItemCount + AllocBy, Value);
    FItems.resize(static_cast<size_t>(AllocItemCount));
    FItemNamesList.Reserve(static_cast<size_t>(AllocItemCount));
  } else if (Value <= 0) {
    FItems = {};
    AllocItemCount = 0;
    usedSlots = 0;
    Value = 0;
  }
  // Every slot that joins the list starts empty.
  for (int32_t i = ItemCount; i < std::min(Value, usedSlots); ++i) FItems[i] = TDirItem();
  ItemCount = Value;
}

TDirItem TZADirArray::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= ItemCount) throw EZAException(neDirArrayGetItem, nullptr);
  return FItems[Index];
}

TDirItem& TZADirArray::GetItemPtr(int32_t Index) {
  if (Index < 0 || Index >= ItemCount) {
    throw EZAException(neDirArrayGetItemPtr, nullptr);
  }
  return FItems[Index];
}

const TDirItem& TZADirArray::GetItemPtr(int32_t Index) const {
  if (Index < 0 || Index >= ItemCount) {
    throw EZAException(neDirArrayGetItemPtr, nullptr);
  }
  return FItems[Index];
}

void TZADirArray::SetItemName(int32_t Index, std::u16string_view Name) {
  TDirItem& item = GetItemPtr(Index);
  int32_t entry = FItemNamesList.IndexOf(item.Name);
  if (entry < 0) {
    entry = FItemNamesList.Add(Name);
  } else if (entry != Index) {
    throw EZAException(neNameIndexMismatch, nullptr);
  } else {
    FItemNamesList.Update(Index, Name);
  }
  item.Name = FItemNamesList[entry];
}

void TZADirArray::SetItemStoredName(int32_t Index, std::string_view Bytes) {
  GetItemPtr(Index).StoredName = FItemBytes.Append(Bytes);
}

void TZADirArray::SetItemComment(int32_t Index, std::string_view Comment) {
  GetItemPtr(Index).Comment = FItemBytes.Append(Comment);
}

void TZADirArray::SetItemExtraFields(int32_t Index, std::string_view Area) {
  GetItemPtr(Index).ExtraFields = FItemBytes.Append(Area);
}

bool TZADirArray::FileExists(const std::u16string& FileName, int32_t& ItemNo) const {
  ItemNo = FItemNamesList.Lookup(FileName);
  return ItemNo >= 0;
}

void TZADirArray::SetOverlap(int32_t Index, int32_t Other) {
  GetItemPtr(Index).Overlaps = true;
  FOverlaps[Index] = Other;
}

}  // namespace morvane
