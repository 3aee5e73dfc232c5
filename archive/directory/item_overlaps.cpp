#include "archive/directory/item_overlaps.h"

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

#include "archive/directory/dir_array.h"
#include "base/checked_math.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

// 24 bytes: a million of them are made for a directory of a million items.
struct TItemSpan {
  int64_t start;
  int64_t end;
  uint32_t volume;
  int32_t item;
};

// An end beyond what 64 bits hold lies past every start.
int64_t SpanEnd(const TDirItem& item, int64_t start) {
  const int64_t header = ZAZipFileHeaderSize + int64_t{item.CentralDir.nameLength};
  int64_t end = 0;
  if (!CheckedAdd(start, header, end) ||
      !CheckedAdd(end, std::max<int64_t>(item.CompressedSize(), 0), end)) {
    return std::numeric_limits<int64_t>::max();
  }
  return end;
}

std::vector<TItemSpan> SpansByPosition(const TZADirArray& dir) {
  std::vector<TItemSpan> spans;
  spans.reserve(static_cast<size_t>(dir.Count()));
  for (int32_t i = 0; i < dir.Count(); ++i) {
    const TDirItem& item = dir.GetItemPtr(i);
    const int64_t start = item.LocalHeaderOffset();
    if ((item.CentralDir.externalAttr & TDirItem::kFolderAttribute) != 0 || start < 0) continue;
    spans.push_back({start, SpanEnd(item, start), item.DiskNumberStart(), i});
  }
  const auto byPosition = [](const TItemSpan& a, const TItemSpan& b) {
    return std::tie(a.volume, a.start, a.item) < std::tie(b.volume, b.start, b.item);
  };
  // Writers store items in the order of their data: most directories come
  // sorted already.
  if (!std::is_sorted(spans.begin(), spans.end(), byPosition)) {
    std::sort(spans.begin(), spans.end(), byPosition);
  }
  return spans;
}

}  // namespace

void FindOverlappingItems(TZADirArray& Dir) {
  // In order of position, an item overlaps when it starts before the
  // farthest end of the items in front of it on its volume.
  const std::vector<TItemSpan> spans = SpansByPosition(Dir);
  const TItemSpan* farthest = nullptr;
  for (const TItemSpan& span : spans) {
    if (farthest != nullptr && farthest->volume == span.volume && span.start < farthest->end) {
      Dir.SetOverlap(span.item, farthest->item);
      if (!Dir.GetItemPtr(farthest->item).Overlaps) Dir.SetOverlap(farthest->item, span.item);
    }
    if (farthest == nullptr || farthest->volume != span.volume || span.end > farthest->end) {
      farthest = &span;
    }
  }
}

void CheckItemOverlap(const TZADirArray& Dir, int32_t ItemNo) {
  if (!Dir.GetItemPtr(ItemNo).Overlaps) return;
  const TDirItem& other = Dir.GetItemPtr(Dir.OverlappedItem(ItemNo));
  throw EZAException(
      neOverlappingItem, {},
      u"Its local header and data overlap those of the item \"" + other.Name() + u"\"", nullptr);
}

}  // namespace morvane
