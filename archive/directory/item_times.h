// An item's modification time as an extracted file gets it: the exact UTC
// time that Unix and Windows tools keep in an extra field, or else the MS-DOS
// date and time of the header, which are local time and even seconds.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/directory/dir_item.h"
#include "morvane/platform.h"

namespace morvane {

// The modification time of an extended-timestamp field (central or local
// form: flags, then the modification time as signed 32-bit Unix seconds when
// flag bit 0 is set). False when the flag is clear or the data too short.
bool ExtendedTimestampModTime(std::string_view data, int64_t& unixTimeUtc);

// The modification time of an NTFS field (4 reserved bytes, then attributes
// of tag, size and data; tag 1 starts with the modification FILETIME), whole
// seconds rounded down. False when no tag 1 attribute lies wholly inside the
// data.
bool NtfsModTime(std::string_view data, int64_t& unixTimeUtc);

// The last-write time for the item's file or folder: ModTimeUtc() when an
// extra field gave one, else the DOS date and time taken as local time.
// False when neither gives a valid time.
bool ItemLastWriteTime(Platform& platform, const TDirItem& item, int64_t& unixTimeUtc);

}  // namespace morvane
