// TDirItem: the in-memory record of one archive item. It holds what reading
// needs; the writer's bookkeeping (sources, new names, per-item passwords)
// joins it with the writing side, so that a loaded directory stays small.
// Its strings are views into the storage of the item list (TZADirArray):
// a directory of many items keeps their text in a few large blocks instead
// of several heap strings each, and a copy of an item is valid as long as
// the list is not cleared.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "archive/directory/zip_records.h"
#include "morvane/za_types.h"

namespace morvane {

// TDirItem::ModTimeUtc when no extra field gave the exact time.
constexpr int64_t kNoModTime = std::numeric_limits<int64_t>::min();

struct TDirItem {
  // The central directory fields as read, or as rebuilt from a local header.
  TZAZipCentralDir CentralDir;
  // The decoded stored path, separators as stored ("/"); change it only
  // through TZADirArray::SetItemName so that the name index follows.
  std::u16string_view Name;
  // The name's bytes as the directory stores them, which the local header
  // must repeat.
  std::string_view StoredName;
  std::string_view Comment;  // raw stored bytes
  // The entry's extra-field area as stored; ExtraFieldBlocks splits it.
  std::string_view ExtraFields;
  // 64-bit values of the Zip64 field, used wherever the matching field of
  // CentralDir holds its sentinel.
  TZAZip64ExtendedInfo Zip64ExtInfo;
  // The exact modification time, in seconds since 1970 UTC, from an
  // extended-timestamp or NTFS extra field; kNoModTime without one.
  int64_t ModTimeUtc = kNoModTime;
  // The one-byte fields together: a large directory holds many items.
  TZACryptoAlgorithm ZAEncryptionAlgorithm = caPkzipClassic;
  bool bHugeFile = false;
  // The method the data is decoded with: compMethod, or the real method
  // from the AES extra field.
  uint16_t CompressionMethod = 0;
  // Its local header and data share bytes with another item's, which the
  // list names (TZADirArray::OverlappedItem); it fails when decoded.
  bool Overlaps = false;

  // The values to use, with the Zip64 ones where a field holds its sentinel.
  int64_t CompressedSize() const {
    return CentralDir.compSize == kSentinel32 ? Zip64ExtInfo.compSize : CentralDir.compSize;
  }
  int64_t UncompressedSize() const {
    return CentralDir.unCompSize == kSentinel32 ? Zip64ExtInfo.uncompSize : CentralDir.unCompSize;
  }
  int64_t LocalHeaderOffset() const {
    return CentralDir.relOffsetLH == kSentinel32 ? Zip64ExtInfo.relOffsetLH
                                                 : CentralDir.relOffsetLH;
  }
  // A folder: marked by the folder attribute or by a name ending in "/".
  bool IsFolder() const {
    return (CentralDir.externalAttr & kFolderAttribute) != 0 ||
           (!Name.empty() && Name.back() == u'/');
  }

  static constexpr uint32_t kFolderAttribute = 0x10;
};

}  // namespace morvane
