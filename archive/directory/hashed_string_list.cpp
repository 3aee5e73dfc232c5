#include "archive/directory/hashed_string_list.h"

#include <algorithm>
#include <functional>

#include "morvane/za_str_func.h"

namespace morvane {

namespace {

constexpr uint32_t kMinBuckets = 1000;
// The table is rebuilt larger once it holds this many names per bucket.
constexpr int32_t kMaxLoad = 5;

// Names come from the archive, and HashOf is linear enough that an archive
// can make any number of names share one value; the bucket is therefore
// chosen by the library's string hash, which such names do not flood.
size_t BucketHash(std::u16string_view Key) { return std::hash<std::u16string_view>{}(Key); }

}  // namespace

// --- TZAStringHash ---------------------------------------------------------------

TZAStringHash::TZAStringHash(uint32_t Size) : Buckets(std::max<uint32_t>(Size, 1), kNone) {}

TZAStringHash::~TZAStringHash() = default;

uint32_t TZAStringHash::HashOf(std::u16string_view Key) {
  uint32_t h = 0;
  for (const char16_t c : Key) h = ((h << 2) | (h >> 30)) ^ c;
  return h;
}

int32_t& TZAStringHash::BucketOf(std::u16string_view Key) {
  return Buckets[BucketHash(Key) % Buckets.size()];
}

void TZAStringHash::Add(std::u16string_view Key, int32_t Value) {
  int32_t node = FFreeNodes;
  if (node != kNone) {
    FFreeNodes = FNodes[node].Next;
  } else {
    node = static_cast<int32_t>(FNodes.size());
    FNodes.emplace_back();
  }
  int32_t& head = BucketOf(Key);
  FNodes[node] = THashItem{head, Value, Key};
  head = node;
}

int32_t TZAStringHash::Find(std::u16string_view Key) const {
  int32_t node = Buckets[BucketHash(Key) % Buckets.size()];
  while (node != kNone && FNodes[node].Key != Key) node = FNodes[node].Next;
  return node;
}

int32_t TZAStringHash::ValueOf(std::u16string_view Key) const {
  const int32_t node = Find(Key);
  return node != kNone ? FNodes[node].Value : -1;
}

bool TZAStringHash::Modify(std::u16string_view Key, int32_t Value) {
  const int32_t node = Find(Key);
  if (node == kNone) return false;
  FNodes[node].Value = Value;
  return true;
}

void TZAStringHash::Remove(std::u16string_view Key) {
  int32_t* link = &BucketOf(Key);
  while (*link != kNone && FNodes[*link].Key != Key) link = &FNodes[*link].Next;
  if (*link == kNone) return;
  const int32_t removed = *link;
  *link = FNodes[removed].Next;
  FNodes[removed].Next = FFreeNodes;
  FFreeNodes = removed;
}

void TZAStringHash::Clear() {
  std::fill(Buckets.begin(), Buckets.end(), kNone);
  FNodes.clear();
  FFreeNodes = kNone;
}

void TZAStringHash::Rehash(uint32_t Size) {
  std::vector<int32_t> nodes;
  nodes.reserve(FNodes.size());
  for (const int32_t head : Buckets) {
    for (int32_t node = head; node != kNone; node = FNodes[node].Next) {
      nodes.push_back(node);
    }
  }
  // Re-added in the order of their values, as a fresh fill from the list
  // would add them, so that equal keys resolve to the same node as before.
  std::stable_sort(nodes.begin(), nodes.end(),
                   [this](int32_t a, int32_t b) { return FNodes[a].Value < FNodes[b].Value; });
  Buckets.assign(std::max<uint32_t>(Size, 1), kNone);
  for (const int32_t node : nodes) {
    int32_t& head = BucketOf(FNodes[node].Key);
    FNodes[node].Next = head;
    head = node;
  }
}

void TZAStringHash::Reserve(size_t Count) {
  if (Count > FNodes.capacity()) FNodes.reserve(std::max(Count, 2 * FNodes.capacity()));
}

// --- TZAHashedStringList ---------------------------------------------------------

TZAHashedStringList::TZAHashedStringList() = default;
TZAHashedStringList::~TZAHashedStringList() = default;

std::u16string_view TZAHashedStringList::StoredKey(std::u16string_view S) {
  std::u16string scratch;
  const std::u16string_view key = ZALowerCaseView(S, scratch);
  return key.data() == S.data() ? S : FChars.Append(key);
}

void TZAHashedStringList::UpdateValueHash() {
  if (FValueHash == nullptr) {
    // A bucket for each name the list has room for: a directory reserves
    // its item count, and the table then never grows while it loads.
    FValueHash = std::make_unique<TZAStringHash>(
        std::max<uint32_t>(static_cast<uint32_t>(FStrings.capacity()), kMinBuckets));
    FValueHash->Reserve(FStrings.capacity());
  } else if (FValueHashValid) {
    return;
  } else {
    FValueHash->Clear();
  }
  for (int32_t i = 0; i < Count(); ++i) FValueHash->Add(StoredKey(FStrings[i]), i);
  FValueHashValid = true;
}

int32_t TZAHashedStringList::Add(std::u16string_view S) {
  FStrings.push_back(FChars.Append(S));
  const int32_t index = Count() - 1;
  if (FValueHash == nullptr) return index;
  if (FValueHashValid) FValueHash->Add(StoredKey(FStrings[index]), index);
  if (static_cast<int64_t>(Count()) > static_cast<int64_t>(kMaxLoad) * FValueHash->Size()) {
    // Larger, with one bucket per name; the nodes are kept, not rebuilt.
    if (FValueHashValid) {
      FValueHash->Rehash(static_cast<uint32_t>(Count()));
    } else {
      FValueHash.reset();
    }
  }
  return index;
}

void TZAHashedStringList::Update(int32_t Index, std::u16string_view NewValue) {
  UpdateValueHash();
  std::u16string scratch;
  FValueHash->Remove(ZALowerCaseView(FStrings[Index], scratch));
  FStrings[Index] = FChars.Append(NewValue);
  FValueHash->Add(StoredKey(FStrings[Index]), Index);
}

void TZAHashedStringList::Delete(int32_t Index) {
  FStrings.erase(FStrings.begin() + Index);
  FValueHashValid = false;
}

void TZAHashedStringList::Clear() {
  FStrings.clear();
  if (FValueHash != nullptr) FValueHash->Clear();
  FChars.Clear();
  FValueHashValid = true;
}

int32_t TZAHashedStringList::IndexOf(std::u16string_view S) {
  UpdateValueHash();
  std::u16string scratch;
  return FValueHash->ValueOf(ZALowerCaseView(S, scratch));
}

int32_t TZAHashedStringList::Lookup(std::u16string_view S) const {
  std::u16string scratch;
  const std::u16string_view key = ZALowerCaseView(S, scratch);
  if (FValueHash != nullptr && FValueHashValid) return FValueHash->ValueOf(key);
  for (int32_t i = 0; i < Count(); ++i) {
    std::u16string other;
    if (ZALowerCaseView(FStrings[i], other) == key) return i;
  }
  return -1;
}

void TZAHashedStringList::Reserve(size_t Count) {
  if (Count > FStrings.capacity()) FStrings.reserve(std::max(Count, 2 * FStrings.capacity()));
  if (FValueHash != nullptr) FValueHash->Reserve(Count);
}

}  // namespace morvane
