// Parsing one extra-field area of a central directory entry or a local
// header into its item.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "archive/directory/zip_records.h"

namespace morvane {

class TStream;
class TZADirArray;

// The blocks of an extra-field area, in file order, each block's data
// clipped to the area; bytes too few for a block header at the end are
// ignored.
std::vector<TZAExtraFieldDataBlock> ExtraFieldBlocks(std::string_view Area);

// Interprets the stored extra-field area of item ItemNo of Dir (set its
// CentralDir first): the Zip64 field fills Zip64ExtInfo for the header
// fields that hold their sentinels; the AES field sets the encryption
// algorithm and the compression method; a well-formed Unicode-name field,
// or Info-ZIP Unicode Path field made for StoredName (the entry's stored
// name bytes), renames the item through the name index; an
// extended-timestamp or NTFS field with a modification time sets
// ModTimeUtc. Malformed fields are never an error.
void ApplyExtraFields(TZADirArray& Dir, int32_t ItemNo, std::string_view StoredName);

// Reads the Length bytes of the area at the stream's position, stores them
// as the item's extra fields and interprets them (ApplyExtraFields). A read
// past the end of the stream throws the stream's read error. The stream ends
// exactly after the area.
void LoadExtraFields(TStream& Stream, uint16_t Length, TZADirArray& Dir, int32_t ItemNo,
                     std::string_view StoredName);

}  // namespace morvane
