#include "archive/hashed_string_list.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>

#include "archive/za_str_func.h"

namespace morvane {

namespace {

constexpr uint32_t kMinBuckets = 1000;
// The table is rebuilt larger once it holds this many names per bucket.
constexpr int32_t kMaxLoad = 5;

// Names come from the archive, and HashOf is linear enough that an archive
// can make any number of names share one value; the bucket is therefore
// chosen by the library's string hash, which such names do not flood.
size_t BucketHash(const std::u16string& Key) {
  return std::hash<std::u16string_view>{}(Key);
}

}  // namespace

// --- TZAStringHash ---------------------------------------------------------------

TZAStringHash::TZAStringHash(uint32_t Size) : Buckets(std::max<uint32_t>(Size, 1)) {}

TZAStringHash::~TZAStringHash() { Clear(); }

uint32_t TZAStringHash::HashOf(const std::u16string& Key) {
  uint32_t h = 0;
  for (const char16_t c : Key) h = ((h << 2) | (h >> 30)) ^ c;
  return h;
}

void TZAStringHash::Add(std::u16string Key, int32_t Value) {
  auto& head = Buckets[BucketHash(Key) % Buckets.size()];
  auto node = std::make_unique<THashItem>();
  node->Key = std::move(Key);
  node->Value = Value;
  node->Next = std::move(head);
  head = std::move(node);
}

TZAStringHash::THashItem* TZAStringHash::Find(const std::u16string& Key) const {
  for (THashItem* node = Buckets[BucketHash(Key) % Buckets.size()].get();
       node != nullptr; node = node->Next.get()) {
    if (node->Key == Key) return node;
  }
  return nullptr;
}

int32_t TZAStringHash::ValueOf(const std::u16string& Key) const {
  const THashItem* node = Find(Key);
  return node != nullptr ? node->Value : -1;
}

bool TZAStringHash::Modify(const std::u16string& Key, int32_t Value) {
  THashItem* node = Find(Key);
  if (node == nullptr) return false;
  node->Value = Value;
  return true;
}

void TZAStringHash::Remove(const std::u16string& Key) {
  std::unique_ptr<THashItem>* link = &Buckets[BucketHash(Key) % Buckets.size()];
  while (*link != nullptr && (*link)->Key != Key) link = &(*link)->Next;
  if (*link == nullptr) return;
  std::unique_ptr<THashItem> removed = std::move(*link);
  *link = std::move(removed->Next);
}

void TZAStringHash::Clear() {
  // Chains are unlinked one node at a time: a long chain freed by the
  // nodes' own destructors would recurse once per node.
  for (auto& head : Buckets) {
    while (head != nullptr) head = std::move(head->Next);
  }
}

void TZAStringHash::Rehash(uint32_t Size) {
  std::vector<std::unique_ptr<THashItem>> nodes;
  for (auto& head : Buckets) {
    while (head != nullptr) {
      std::unique_ptr<THashItem> next = std::move(head->Next);
      nodes.push_back(std::move(head));
      head = std::move(next);
    }
  }
  // Re-added in the order of their values, as a fresh fill from the list
  // would add them, so that equal keys resolve to the same node as before.
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const auto& a, const auto& b) { return a->Value < b->Value; });
  Buckets = std::vector<std::unique_ptr<THashItem>>(std::max<uint32_t>(Size, 1));
  for (auto& node : nodes) {
    auto& head = Buckets[BucketHash(node->Key) % Buckets.size()];
    node->Next = std::move(head);
    head = std::move(node);
  }
}

// --- TZAHashedStringList ---------------------------------------------------------

TZAHashedStringList::TZAHashedStringList() = default;
TZAHashedStringList::~TZAHashedStringList() = default;

void TZAHashedStringList::UpdateValueHash() {
  if (FValueHash == nullptr) {
    FValueHash = std::make_unique<TZAStringHash>(
        std::max<uint32_t>(static_cast<uint32_t>(Count()), kMinBuckets));
  } else if (FValueHashValid) {
    return;
  } else {
    FValueHash->Clear();
  }
  for (int32_t i = 0; i < Count(); ++i) FValueHash->Add(ZALowerCase(FStrings[i]), i);
  FValueHashValid = true;
}

int32_t TZAHashedStringList::Add(const std::u16string& S) {
  FStrings.push_back(S);
  const int32_t index = Count() - 1;
  if (FValueHash == nullptr) return index;
  if (FValueHashValid) FValueHash->Add(ZALowerCase(S), index);
  if (static_cast<int64_t>(Count()) >
      static_cast<int64_t>(kMaxLoad) * FValueHash->Size()) {
    // Larger, with one bucket per name; the nodes are kept, not rebuilt.
    if (FValueHashValid) {
      FValueHash->Rehash(static_cast<uint32_t>(Count()));
    } else {
      FValueHash.reset();
    }
  }
  return index;
}

void TZAHashedStringList::Update(int32_t Index, const std::u16string& NewValue) {
  UpdateValueHash();
  FValueHash->Remove(ZALowerCase(FStrings[Index]));
  FStrings[Index] = NewValue;
  FValueHash->Add(ZALowerCase(NewValue), Index);
}

void TZAHashedStringList::Delete(int32_t Index) {
  FStrings.erase(FStrings.begin() + Index);
  FValueHashValid = false;
}

void TZAHashedStringList::Clear() {
  FStrings.clear();
  if (FValueHash != nullptr) FValueHash->Clear();
  FValueHashValid = true;
}

int32_t TZAHashedStringList::IndexOf(const std::u16string& S) {
  UpdateValueHash();
  return FValueHash->ValueOf(ZALowerCase(S));
}

}  // namespace morvane
