// TZADirArray: the archive's item list in central directory order, with its
// hashed, ASCII-case-insensitive name index.
//
// The index is kept in step with every name from the start (the
// component's list, whose loading is also its indexing), or, for a reader
// that seldom looks a name up, built at the first lookup: a million names
// cost more to index than to list.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/directory/dir_item.h"
#include "archive/directory/hashed_string_list.h"
#include "archive/directory/large_block_allocator.h"
#include "archive/directory/string_arena.h"

namespace morvane {

class TZADirArray {
 public:
  TZADirArray();
  ~TZADirArray();
  TZADirArray(const TZADirArray&) = delete;
  TZADirArray& operator=(const TZADirArray&) = delete;

  // Whether the name index follows every SetItemName (true, the default) or
  // is built at the first FileExists. Set it while the list is empty.
  // Without it, SetItemName refuses a name as the index would only when
  // items are named once each, in increasing order, as loading and the
  // rebuild name them.
  void SetIndexNamesAtLoad(bool Value) { FIndexNamesAtLoad = Value; }

  // Count := 0; empties the name index and frees the items' stored text.
  // The capacity stays.
  void Clear();
  int32_t Count() const { return ItemCount; }
  // Grows by doubling steps (up to MaxAllocBy); new items are empty.
  void SetCount(int32_t Value);
  // A copy of item Index; native 2 outside the list.
  TDirItem GetItem(int32_t Index) const;
  // Item Index in place; native 3 outside the list.
  TDirItem& GetItemPtr(int32_t Index);
  const TDirItem& GetItemPtr(int32_t Index) const;
  // Sets an item's name and keeps the name index in step; native 59 when
  // the item's current name is found at another entry.
  void SetItemName(int32_t Index, std::u16string_view Name);
  // The same with the item's stored name as its name, which must be ASCII:
  // the item then keeps no copy of it.
  void SetItemNameAsStored(int32_t Index);
  // Keeps a copy of an item's stored name, extra-field area and comment in
  // the list's storage, where the item's views show them; the item's name
  // stays as it was.
  void SetItemText(int32_t Index, std::string_view StoredName, std::string_view ExtraFields,
                   std::string_view Comment);
  // The same for one of the three, the others kept.
  void SetItemStoredName(int32_t Index, std::string_view Bytes);
  void SetItemComment(int32_t Index, std::string_view Comment);
  void SetItemExtraFields(int32_t Index, std::string_view Area);
  // Looks FileName up in the name index (ASCII letters folded, separators
  // compared as they are). Threads may look up at once.
  bool FileExists(const std::u16string& FileName, int32_t& ItemNo) const;
  // Marks item Index as overlapping item Other; OverlappedItem gives Other
  // back. Overlaps are rare, so the item holds only a flag.
  void SetOverlap(int32_t Index, int32_t Other);
  // REQUIRES: the item overlaps another.
  int32_t OverlappedItem(int32_t Index) const { return FOverlaps.at(Index); }
  int32_t Capacity() const { return AllocItemCount; }

 private:
  // Stores the item's text, and its decoded name unless that is the
  // stored bytes (Wide null).
  void StoreText(TDirItem& Item, const std::u16string_view* Wide, std::string_view StoredName,
                 std::string_view ExtraFields, std::string_view Comment);
  // The name index follows the names (it is kept at load, or built).
  bool IndexesNow() const;
  // The name index's part of SetItemName: native 59 when the item's
  // current name is found at another entry.
  void IndexName(int32_t Index, std::u16string_view Name);
  // The same without an index, for items named in increasing order.
  void CheckNamedInOrder(int32_t Index, bool EmptyName);
  // Builds the index of a list that did not index its names at load.
  void BuildIndexOnce() const;

  std::vector<TDirItem, TLargeBlockAllocator<TDirItem>> FItems;
  // Also the storage of the indexed names.
  mutable TZAHashedStringList FItemNamesList;
  TByteArena FItemBytes;
  std::unordered_map<int32_t, int32_t> FOverlaps;
  bool FIndexNamesAtLoad = true;
  // Without indexing at load: the index was built; the last item named
  // with an empty name (-1: none).
  mutable std::atomic<bool> FIndexBuilt = false;
  mutable std::mutex FIndexBuilding;
  int32_t FEmptyNamed = -1;
  // Reused for the names given as bytes.
  std::u16string FNameScratch;
  int32_t AllocBy = 500;
  int32_t deAllocBy = 100;
  int32_t MaxAllocBy = 10000;
  int32_t AllocItemCount = 0;
  int32_t ItemCount = 0;
};

}  // namespace morvane
