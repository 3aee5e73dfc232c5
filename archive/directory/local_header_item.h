// An item known only from its local header, as the rebuild from local
// headers finds one and as an archive read forward meets each: the
// central directory fields the header has, and what its name tells of it.
#pragma once

#include <cstdint>

#include "archive/directory/dir_item.h"
#include "archive/directory/zip_records.h"

namespace morvane {

// The central directory fields of the item whose local header is Header, at
// Offset of its volume: the header's own, the version needed standing for
// the version made by, no comment, disk 0, and the archive attribute.
TZAZipCentralDir CentralDirFromLocalHeader(const TZAZipFileHeader& Header, int64_t Offset);

// The attributes of such an item named Name: only an empty entry named like
// a folder, with no data descriptor to give it a size, becomes a folder; an
// empty file must still be extracted.
uint32_t LocalHeaderAttributes(const TZAZipFileHeader& Header, const TItemName& Name);

}  // namespace morvane
