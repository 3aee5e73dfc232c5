// The hashed name index of the item list: an ordered list of strings with a
// hash table from each string, ASCII-lower-cased, to its list index.
//
// The list keeps its strings, and the keys that differ from them, in one
// string arena; the table links its nodes by position. Indexing a directory
// of many names thus costs a few large allocations rather than several per
// name, and the index holds each name once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/directory/string_arena.h"

namespace morvane {

class TZAStringHash {
 public:
  explicit TZAStringHash(uint32_t Size);
  ~TZAStringHash();
  TZAStringHash(const TZAStringHash&) = delete;
  TZAStringHash& operator=(const TZAStringHash&) = delete;

  // h := (h rotated left by 2) xor c for every UTF-16 code unit c.
  static uint32_t HashOf(std::u16string_view Key);

  // A new node goes to the head of its chain; equal keys are not merged.
  // The table refers to Key's characters: they must stay where they are
  // until the node is removed or the table cleared.
  void Add(std::u16string_view Key, int32_t Value);
  // The value of the most recently added node with exactly this key, or -1.
  int32_t ValueOf(std::u16string_view Key) const;
  bool Modify(std::u16string_view Key, int32_t Value);
  void Remove(std::u16string_view Key);
  void Clear();
  // Spreads the existing nodes over Size buckets, re-adding them in the
  // order of their values.
  void Rehash(uint32_t Size);
  // Room for Count nodes without moving them again.
  void Reserve(size_t Count);
  uint32_t Size() const { return static_cast<uint32_t>(Buckets.size()); }

 private:
  static constexpr int32_t kNone = -1;
  struct THashItem {
    int32_t Next = kNone;
    int32_t Value = 0;
    std::u16string_view Key;
  };
  int32_t& BucketOf(std::u16string_view Key);
  // The node holding exactly Key, or kNone.
  int32_t Find(std::u16string_view Key) const;

  // Head node of each chain.
  std::vector<int32_t> Buckets;
  std::vector<THashItem> FNodes;
  // Removed nodes, chained through Next, reused by Add.
  int32_t FFreeNodes = kNone;
};

class TZAHashedStringList {
 public:
  TZAHashedStringList();
  ~TZAHashedStringList();

  int32_t Add(std::u16string_view S);
  void Update(int32_t Index, std::u16string_view NewValue);
  void Delete(int32_t Index);
  void Clear();
  // The index of S, compared after ASCII lower-casing, or -1. Builds the
  // table when it is out of date.
  int32_t IndexOf(std::u16string_view S);
  // The same without writing anything, so that threads may look up at
  // once: through the table once IndexOf or Update has built it (a loaded
  // directory's has), else through the strings one by one.
  int32_t Lookup(std::u16string_view S) const;
  // Room for Count strings without moving the list or the table again.
  void Reserve(size_t Count);
  // Builds the table, or fills it again when it is out of date.
  void UpdateValueHash();
  int32_t Count() const { return static_cast<int32_t>(FStrings.size()); }
  // Valid until the list is cleared.
  std::u16string_view operator[](int32_t Index) const { return FStrings[Index]; }

 private:
  // The table key of a stored string: the string itself when it has no
  // upper-case ASCII letter, else a lower-cased copy kept in the arena.
  std::u16string_view StoredKey(std::u16string_view S);

  TStringArena FChars;
  std::vector<std::u16string_view> FStrings;
  std::unique_ptr<TZAStringHash> FValueHash;
  bool FValueHashValid = true;
};

}  // namespace morvane
