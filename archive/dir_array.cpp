/*
 * Holds the items in slots that may outnumber the items in use, with a parallel list of
 * lower-cased names for finding an item by name. ItemCount bounds every indexed access, so
 * SetCount must make room before an item can be named or read.
 */
#include "archive/dir_array.h"

#include <algorithm>
#include <utility>

#include "morvane/za_except.h"
#include "archive/za_str_func.h"

namespace morvane {

namespace {
constexpr int32_t kNativeGetItem = 2;
constexpr int32_t kNativeGetItemPtr = 3;
constexpr int32_t kNativeNameIndexMismatch = 59;
}  // namespace

TZADirArray::TZADirArray() = default;

TZADirArray::~TZADirArray() = default;

void TZADirArray::Clear() {
  // The slots stay allocated and keep their other fields; SetCount resets them when they join the
  // list again.
  for (TDirItem& item : FItems) item.ExtraFields = {};
  ItemCount = 0;
  FItemNamesList.Clear();
}

void TZADirArray::SetCount(int32_t Value) {
  // Slots below this were handed out before and may still hold items of an
  // earlier, larger count; slots the storage grows by start empty.
  int32_t usedSlots = static_cast<int32_t>(FItems.size());
  if (Value > AllocItemCount) {
    // With AllocBy and AllocItemCount at 100 and MaxAllocBy at least 200, a Value of 101 doubles
    // AllocBy and gives 300 slots.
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
  if (Index < 0 || Index >= ItemCount) throw EZAException(kNativeGetItem, nullptr);
  return FItems[Index];
}

// The reference lasts until SetCount reallocates or drops the slots.
TDirItem& TZADirArray::GetItemPtr(int32_t Index) {
  if (Index < 0 || Index >= ItemCount) {
    throw EZAException(kNativeGetItemPtr, nullptr);
  }
  return FItems[Index];
}

const TDirItem& TZADirArray::GetItemPtr(int32_t Index) const {
  if (Index < 0 || Index >= ItemCount) {
    throw EZAException(kNativeGetItemPtr, nullptr);
  }
  return FItems[Index];
}

void TZADirArray::SetItemName(int32_t Index, std::u16string Name) {
  TDirItem& item = GetItemPtr(Index);
  // The old name finds the entry, which must stand at Index, so that a position in the name list
  // is also an item number.
  const int32_t entry = FItemNamesList.IndexOf(item.Name);
  std::u16string scratch;
  const std::u16string_view key = ZALowerCaseView(Name, scratch);
  if (entry < 0) {
    FItemNamesList.Add(key);
  } else if (entry != Index) {
    throw EZAException(kNativeNameIndexMismatch, nullptr);
  } else {
    FItemNamesList.Update(Index, key);
  }
  // Moved last, since key may be a view into Name.
  item.Name = std::move(Name);
}

bool TZADirArray::FileExists(const std::u16string& FileName, int32_t& ItemNo) {
  ItemNo = FItemNamesList.IndexOf(FileName);
  return ItemNo >= 0;
}

void TZADirArray::ClearTags() {
  for (int32_t i = 0; i < ItemCount; ++i) FItems[i].Tagged = false;
}

}  // namespace morvane
