// The hashed name index of the item list: an ordered list of strings with a
// hash table from each string, ASCII-lower-cased, to its list index.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

class TZAStringHash {
 public:
  explicit TZAStringHash(uint32_t Size);
  ~TZAStringHash();
  TZAStringHash(const TZAStringHash&) = delete;
  TZAStringHash& operator=(const TZAStringHash&) = delete;

  // h := (h rotated left by 2) xor c for every UTF-16 code unit c.
  static uint32_t HashOf(const std::u16string& Key);

  // A new node goes to the head of its chain; equal keys are not merged.
  void Add(std::u16string Key, int32_t Value);
  // The value of the most recently added node with exactly this key, or -1.
  int32_t ValueOf(const std::u16string& Key) const;
  bool Modify(const std::u16string& Key, int32_t Value);
  void Remove(const std::u16string& Key);
  void Clear();
  // Spreads the existing nodes over Size buckets, re-adding them in the
  // order of their values.
  void Rehash(uint32_t Size);
  uint32_t Size() const { return static_cast<uint32_t>(Buckets.size()); }

 private:
  struct THashItem {
    std::unique_ptr<THashItem> Next;
    std::u16string Key;
    int32_t Value;
  };
  THashItem* Find(const std::u16string& Key) const;

  std::vector<std::unique_ptr<THashItem>> Buckets;
};

class TZAHashedStringList {
 public:
  TZAHashedStringList();
  ~TZAHashedStringList();

  int32_t Add(const std::u16string& S);
  void Update(int32_t Index, const std::u16string& NewValue);
  void Delete(int32_t Index);
  void Clear();
  // The index of S, compared after ASCII lower-casing, or -1.
  int32_t IndexOf(const std::u16string& S);
  int32_t Count() const { return static_cast<int32_t>(FStrings.size()); }
  const std::u16string& operator[](int32_t Index) const { return FStrings[Index]; }

 private:
  void UpdateValueHash();

  std::vector<std::u16string> FStrings;
  std::unique_ptr<TZAStringHash> FValueHash;
  bool FValueHashValid = true;
};

}  // namespace morvane
