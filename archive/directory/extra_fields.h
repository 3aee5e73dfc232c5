// Parsing one extra-field area of a central directory entry or a local
// header into its item.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/directory/zip_records.h"

namespace morvane {

class TStream;
class TZADirArray;
struct TDirItem;

// Calls Visit(headerID, data) for each block of an extra-field area, in
// file order, each block's data clipped to the area; bytes too few for a
// block header at the end are ignored.
template <class TVisit>
void ForEachExtraBlock(std::string_view Area, TVisit&& Visit) {
  constexpr size_t kBlockHeaderSize = 4;
  const auto* bytes = reinterpret_cast<const unsigned char*>(Area.data());
  size_t loaded = 0;
  while (Area.size() - loaded >= kBlockHeaderSize) {
    const uint16_t headerID = GetLE16(bytes + loaded);
    const size_t declared = GetLE16(bytes + loaded + 2);
    loaded += kBlockHeaderSize;
    const size_t size = std::min(declared, Area.size() - loaded);
    Visit(headerID, Area.substr(loaded, size));
    loaded += size;
  }
}

// The blocks of an extra-field area as ForEachExtraBlock finds them.
std::vector<TZAExtraFieldDataBlock> ExtraFieldBlocks(std::string_view Area);

// The values of the area's Zip64 fields for the header fields that hold
// their sentinels, each taken when it lies wholly inside its block; 0 for
// the others.
TZAZip64ExtendedInfo Zip64ExtraValues(const TZAZipCentralDir& Header, std::string_view Area);

// The modification time of the area's last extended-timestamp or NTFS
// field that has one, in seconds since 1970 UTC; kNoModTime without.
int64_t ExtraFieldsModTime(std::string_view Area);

// Interprets an item's extra-field area Area as loading does (set its
// CentralDir first): the Zip64 field marks it bHugeFile; the AES field sets
// the encryption algorithm and the compression method; a well-formed
// Unicode-name field, or Info-ZIP Unicode Path field made for StoredName
// (the entry's stored name bytes), gives the item's name, into Name (true).
// Malformed fields are never an error.
bool ApplyExtraFields(TDirItem& Item, std::string_view Area, std::string_view StoredName,
                      std::u16string& Name);

// Reads the Length bytes of the area at the stream's position, stores them
// as the extra fields of item ItemNo of Dir and interprets them
// (ApplyExtraFields), renaming the item through Dir. A read past the end of
// the stream throws the stream's read error. The stream ends exactly after
// the area.
void LoadExtraFields(TStream& Stream, uint16_t Length, TZADirArray& Dir, int32_t ItemNo,
                     std::string_view StoredName);

}  // namespace morvane
