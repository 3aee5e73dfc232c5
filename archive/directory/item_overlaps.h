// Items whose local header and data share bytes with another item's. Real
// writers put each item's header and data after the previous item's; a
// directory that points several entries at one header, or whose item data
// holds the next item's header, makes a small archive expand to far more
// than it holds. Such items are found once, when the directory is loaded,
// and each fails when it is decoded.
//
// The span of an item is what its local header and data cover at least:
// the header's 30 bytes, its name (the local name must be the directory's,
// the same bytes) and the compressed data. The local extra field is not
// known until the header is read and counts as empty, and a data
// descriptor is not counted (writers set its flag without always writing
// one), so a span is never longer than the item really is: items that only
// follow each other never overlap. Folder items are left out: a
// self-extractor's stub offset is not applied to them, so their offsets
// are not positions in the stream, and they are never decoded.
#pragma once

#include <cstdint>

namespace morvane {

class TZADirArray;

// Marks every item of Dir whose span overlaps another item's on the same
// volume (TDirItem::Overlaps), with the item it overlaps. Linear in time,
// with no memory of its own, for a directory in the order of its items'
// data; else O(n log n), and a record per item while it runs.
void FindOverlappingItems(TZADirArray& Dir);

// Raises native 68 for an item of Dir that overlaps another, naming that
// item; nothing for any other.
void CheckItemOverlap(const TZADirArray& Dir, int32_t ItemNo);

}  // namespace morvane
