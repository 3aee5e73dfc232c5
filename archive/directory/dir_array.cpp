/*
 * Keeps the items in a growing slot array, their text in a byte arena, and a name index in which
 * an entry's number is the item's number. SetItemText puts in the bytes, which must be there
 * before SetItemNameAsStored makes them the name. Text that changes goes through StoreText, which
 * writes a whole new block and points the item at it. Without indexing at load, naming only checks
 * for repeated empty names, and the first FileExists builds the index from the items.
 */
#include "archive/directory/dir_array.h"

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

// IsAscii has to hold before the units are compared: a byte of 0x80 or more can be negative as a
// char and would widen to an unrelated unit.
bool IsStoredName(std::string_view Stored, std::u16string_view Name) {
  return Stored.size() == Name.size() && IsAscii(Stored) &&
         std::equal(Stored.begin(), Stored.end(), Name.begin());
}

}  // namespace

TZADirArray::TZADirArray() = default;

TZADirArray::~TZADirArray() = default;

void TZADirArray::Clear() {
  // Items that join the list again start empty (SetCount), so the views of
  // the slots left behind are never read.
  ItemCount = 0;
  FItemNamesList.Clear();
  FItemBytes.Clear();
  FOverlaps.clear();
  FIndexBuilt = false;
  FEmptyNamed = -1;
}

void TZADirArray::SetCount(int32_t Value) {
  // Slots below this were handed out before and may still hold items of an
  // earlier, larger count; slots the storage grows by start empty.
  int32_t usedSlots = static_cast<int32_t>(FItems.size());
  if (Value > AllocItemCount) {
    // The step doubles before it is used, starting from 500: a first SetCount(1) makes 1000 slots,
    // the next growth by one item adds 2000, and the step stops growing at MaxAllocBy.
    AllocBy = std::min(2 * AllocBy, MaxAllocBy);
    AllocItemCount = std::max(AllocItemCount + AllocBy, Value);
    FItems.resize(static_cast<size_t>(AllocItemCount));
    if (FIndexNamesAtLoad) FItemNamesList.Reserve(static_cast<size_t>(AllocItemCount));
  } else if (Value <= 0) {
    // Unlike Clear, this gives up the slots themselves; the index and the stored text stay as they
    // are.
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

void TZADirArray::StoreText(TDirItem& Item, const std::u16string_view* Wide,
                            std::string_view StoredName, std::string_view ExtraFields,
                            std::string_view Comment) {
  // The lengths come from 16-bit fields, or from the local header's.
  Item.storedLength_ = static_cast<uint16_t>(StoredName.size());
  Item.extraLength_ = static_cast<uint16_t>(ExtraFields.size());
  Item.commentLength_ = static_cast<uint16_t>(Comment.size());
  Item.wideName_ = Wide != nullptr;
  const size_t front = Wide != nullptr ? 2 * Wide->size() + TDirItem::kWideCountSize : 0;
  const size_t total = front + StoredName.size() + ExtraFields.size() + Comment.size();
  if (total == 0) {
    Item.text_ = "";
    return;
  }
  // One spare byte, so that the name's units can start on an even address.
  char* block = FItemBytes.Allocate(total + 1);
  if (reinterpret_cast<uintptr_t>(block) % alignof(char16_t) != 0) ++block;
  if (Wide != nullptr) {
    std::copy(Wide->begin(), Wide->end(), reinterpret_cast<char16_t*>(block));
    const auto units = static_cast<uint32_t>(Wide->size());
    // The count sits right before the stored bytes, so that NameView can step back from text_ to
    // the start of the units. It is copied bytewise because this address is only sure to be even.
    std::memcpy(block + 2 * Wide->size(), &units, TDirItem::kWideCountSize);
  }
  char* text = block + front;
  char* end = std::copy(StoredName.begin(), StoredName.end(), text);
  end = std::copy(ExtraFields.begin(), ExtraFields.end(), end);
  std::copy(Comment.begin(), Comment.end(), end);
  Item.text_ = text;
}

bool TZADirArray::IndexesNow() const { return FIndexNamesAtLoad || FIndexBuilt; }

void TZADirArray::CheckNamedInOrder(int32_t Index, bool EmptyName) {
  // Named in increasing order, an item's current name is found at another
  // entry only when it is empty and an earlier item's is too.
  if (FItems[Index].NameView().empty() && FEmptyNamed >= 0 && FEmptyNamed != Index) {
    // Once item 3 is named empty, FEmptyNamed is 3; naming item 4, whose own name is still empty,
    // then throws, just as an index would find entry 3 for it. Giving item 3 a non-empty name
    // first lifts this.
    throw EZAException(neNameIndexMismatch, nullptr);
  }
  if (EmptyName) {
    FEmptyNamed = Index;
  } else if (FEmptyNamed == Index) {
    FEmptyNamed = -1;
  }
}

void TZADirArray::IndexName(int32_t Index, std::u16string_view Name) {
  if (!IndexesNow()) {
    CheckNamedInOrder(Index, Name.empty());
    return;
  }
  const TItemName current = FItems[Index].NameView();
  // The search goes by the item's old name, which is empty before its first naming. A name without
  // an entry is added, so first names must come in item order for entry and item numbers to agree.
  int32_t entry = current.IsAscii() ? FItemNamesList.IndexOf(current.Text())
                                    : FItemNamesList.IndexOf(current.Wide());
  if (entry < 0) {
    FItemNamesList.Add(Name);
  } else if (entry != Index) {
    throw EZAException(neNameIndexMismatch, nullptr);
  } else {
    FItemNamesList.Update(Index, Name);
  }
}

void TZADirArray::SetItemName(int32_t Index, std::u16string_view Name) {
  TDirItem& item = GetItemPtr(Index);
  // This comes first because the entry is found by the item's old name; if it throws, the item
  // still has that name.
  IndexName(Index, Name);
  const std::string_view stored = item.StoredName();
  if (IsStoredName(stored, Name)) {
    // The text stays where it is; only a decoded name it had goes.
    if (item.wideName_) StoreText(item, nullptr, stored, item.ExtraFields(), item.Comment());
  } else {
    StoreText(item, &Name, stored, item.ExtraFields(), item.Comment());
  }
  item.named_ = true;
}

void TZADirArray::SetItemNameAsStored(int32_t Index) {
  TDirItem& item = GetItemPtr(Index);
  const std::string_view stored = item.StoredName();
  if (IndexesNow()) {
    FNameScratch.assign(stored.begin(), stored.end());
    IndexName(Index, FNameScratch);
  } else {
    CheckNamedInOrder(Index, stored.empty());
  }
  if (item.wideName_) StoreText(item, nullptr, stored, item.ExtraFields(), item.Comment());
  item.named_ = true;
}

void TZADirArray::SetItemText(int32_t Index, std::string_view StoredName,
                              std::string_view ExtraFields, std::string_view Comment) {
  TDirItem& item = GetItemPtr(Index);
  if (!item.named_) {
    StoreText(item, nullptr, StoredName, ExtraFields, Comment);
    return;
  }
  // The name stays: kept decoded unless it is the new stored bytes.
  const std::u16string name = item.Name();
  const std::u16string_view view = name;
  // An item named "a.txt" by its stored bytes and now given the bytes "b.txt" keeps "a.txt" as a
  // UTF-16 copy. The index is left alone, since the name does not change.
  StoreText(item, IsStoredName(StoredName, name) ? nullptr : &view, StoredName, ExtraFields,
            Comment);
}

void TZADirArray::SetItemStoredName(int32_t Index, std::string_view Bytes) {
  const TDirItem& item = GetItemPtr(Index);
  SetItemText(Index, Bytes, item.ExtraFields(), item.Comment());
}

void TZADirArray::SetItemComment(int32_t Index, std::string_view Comment) {
  const TDirItem& item = GetItemPtr(Index);
  SetItemText(Index, item.StoredName(), item.ExtraFields(), Comment);
}

void TZADirArray::SetItemExtraFields(int32_t Index, std::string_view Area) {
  const TDirItem& item = GetItemPtr(Index);
  SetItemText(Index, item.StoredName(), Area, item.Comment());
}

void TZADirArray::BuildIndexOnce() const {
  if (FIndexBuilt.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> lock(FIndexBuilding);
  // Another thread may have built the index while this one waited for the lock, and a second run
  // would add the names again. The mutex already orders this read, so relaxed is enough.
  if (FIndexBuilt.load(std::memory_order_relaxed)) return;
  FItemNamesList.Reserve(static_cast<size_t>(ItemCount));
  std::u16string name;
  for (int32_t i = 0; i < ItemCount; ++i) {
    const TItemName view = FItems[i].NameView();
    if (view.IsAscii()) {
      name.assign(view.Ascii().begin(), view.Ascii().end());
      FItemNamesList.Add(name);
    } else {
      FItemNamesList.Add(view.Wide());
    }
  }
  FItemNamesList.UpdateValueHash();
  // The release store pairs with the acquire load above: a thread that reads true sees the
  // finished list. From then on IndexName updates the index on a rename.
  FIndexBuilt.store(true, std::memory_order_release);
}

bool TZADirArray::FileExists(const std::u16string& FileName, int32_t& ItemNo) const {
  if (!FIndexNamesAtLoad) BuildIndexOnce();
  ItemNo = FItemNamesList.Lookup(FileName);
  return ItemNo >= 0;
}

void TZADirArray::SetOverlap(int32_t Index, int32_t Other) {
  // An Index outside the list throws here, before the map gets an entry; a later call for the same
  // item replaces Other.
  GetItemPtr(Index).Overlaps = true;
  FOverlaps[Index] = Other;
}

}  // namespace morvane
