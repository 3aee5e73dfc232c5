// TZADirArray: the archive's item list in central directory order, with its
// hashed, ASCII-case-insensitive name index.
#pragma once

#include <cstdint>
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
  // Keep copies of an item's stored name, comment and extra-field area in
  // the list's storage, where the item's views show them.
  void SetItemStoredName(int32_t Index, std::string_view Bytes);
  void SetItemComment(int32_t Index, std::string_view Comment);
  void SetItemExtraFields(int32_t Index, std::string_view Area);
  // Looks FileName up in the name index (ASCII letters folded, separators
  // compared as they are).
  bool FileExists(const std::u16string& FileName, int32_t& ItemNo) const;
  // Marks item Index as overlapping item Other; OverlappedItem gives Other
  // back. Overlaps are rare, so the item holds only a flag.
  void SetOverlap(int32_t Index, int32_t Other);
  // REQUIRES: the item overlaps another.
  int32_t OverlappedItem(int32_t Index) const { return FOverlaps.at(Index); }
  int32_t Capacity() const { return AllocItemCount; }

 private:
  std::vector<TDirItem, TLargeBlockAllocator<TDirItem>> FItems;
  // Also the storage of the items' names.
  TZAHashedStringList FItemNamesList;
  TByteArena FItemBytes;
  std::unordered_map<int32_t, int32_t> FOverlaps;
  int32_t AllocBy = 500;
  int32_t deAllocBy = 100;
  int32_t MaxAllocBy = 10000;
  int32_t AllocItemCount = 0;
  int32_t ItemCount = 0;
};

}  // namespace morvane
