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

// 24 bytes: a directory of a million items out of order makes a million.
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

// The span of item i; false for a folder and an offset that is none.
bool SpanOf(const TZADirArray& dir, int32_t i, TItemSpan& span) {
  const TDirItem& item = dir.GetItemPtr(i);
  const int64_t start = item.LocalHeaderOffset();
  if ((item.CentralDir.externalAttr & TDirItem::kFolderAttribute) != 0 || start < 0) return false;
  span = {start, SpanEnd(item, start), item.DiskNumberStart(), i};
  return true;
}

bool ByPosition(const TItemSpan& a, const TItemSpan& b) {
  return std::tie(a.volume, a.start, a.item) < std::tie(b.volume, b.start, b.item);
}

// Calls Visit for each span in directory order.
template <class TVisit>
void ForEachSpan(const TZADirArray& dir, TVisit&& Visit) {
  TItemSpan span;
  for (int32_t i = 0; i < dir.Count(); ++i) {
    if (SpanOf(dir, i, span)) Visit(span);
  }
}

bool SpansInDirectoryOrder(const TZADirArray& dir) {
  bool sorted = true;
  bool first = true;
  TItemSpan previous;
  ForEachSpan(dir, [&](const TItemSpan& span) {
    if (!first && ByPosition(span, previous)) sorted = false;
    previous = span;
    first = false;
  });
  return sorted;
}

// In order of position, an item overlaps when it starts before the
// farthest end of the items in front of it on its volume.
class TOverlapSweep {
 public:
  explicit TOverlapSweep(TZADirArray& Dir) : dir_(Dir) {}

  void operator()(const TItemSpan& span) {
    if (any_ && farthest_.volume == span.volume && span.start < farthest_.end) {
      dir_.SetOverlap(span.item, farthest_.item);
      if (!dir_.GetItemPtr(farthest_.item).Overlaps) dir_.SetOverlap(farthest_.item, span.item);
    }
    if (!any_ || farthest_.volume != span.volume || span.end > farthest_.end) {
      farthest_ = span;
      any_ = true;
    }
  }

 private:
  TZADirArray& dir_;
  TItemSpan farthest_{};
  bool any_ = false;
};

}  // namespace

void FindOverlappingItems(TZADirArray& Dir) {
  TOverlapSweep sweep(Dir);
  // Writers store items in the order of their data: most directories come
  // sorted already and are swept as they stand.
  if (SpansInDirectoryOrder(Dir)) {
    ForEachSpan(Dir, sweep);
    return;
  }
  std::vector<TItemSpan> spans;
  spans.reserve(static_cast<size_t>(Dir.Count()));
  ForEachSpan(Dir, [&spans](const TItemSpan& span) { spans.push_back(span); });
  std::sort(spans.begin(), spans.end(), ByPosition);
  for (const TItemSpan& span : spans) sweep(span);
}

void CheckItemOverlap(const TZADirArray& Dir, int32_t ItemNo) {
  if (!Dir.GetItemPtr(ItemNo).Overlaps) return;
  const TDirItem& other = Dir.GetItemPtr(Dir.OverlappedItem(ItemNo));
  throw EZAException(
      neOverlappingItem, {},
      u"Its local header and data overlap those of the item \"" + other.Name() + u"\"", nullptr);
}

}  // namespace morvane
