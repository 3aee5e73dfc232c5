// Parsing one extra-field area of a central directory entry or a local
// header into its item.
#pragma once

#include <cstdint>
#include <string_view>

namespace morvane {

class TStream;
class TZADirArray;

// Reads the Length bytes of the area at the stream's position into item
// ItemNo of Dir: every block is kept, in file order, with its data clipped
// to the area; the Zip64 field fills Zip64ExtInfo for the header fields that
// hold their sentinels (set the item's CentralDir first); the AES field sets
// the encryption algorithm and the compression method; a well-formed
// Unicode-name field, or Info-ZIP Unicode Path field made for StoredName
// (the entry's stored name bytes), renames the item through the name index;
// an extended-timestamp or NTFS field with a modification time sets
// ModTimeUtc. Malformed fields are never an error; a read past the end of
// the stream throws the stream's read error. The stream ends exactly after
// the area.
void LoadExtraFields(TStream& Stream, uint16_t Length, TZADirArray& Dir,
                     int32_t ItemNo, std::string_view StoredName);

}  // namespace morvane
