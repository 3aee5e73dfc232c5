// TDirItem: the in-memory record of one archive item. It holds what reading
// needs; the writer's bookkeeping (sources, new names, per-item passwords)
// joins it with the writing side, so that a loaded directory stays small.
//
// A directory of a million items holds a million of these, so the record
// keeps only the decoded header and what the extra fields decide at load.
// Its text (the stored name, the extra-field area and the comment) is one
// run of bytes in the storage of the item list (TZADirArray), copied once
// from the central directory; the decoded name is those bytes themselves
// when they are ASCII, as most names are, and otherwise a UTF-16 copy kept
// in front of them. What else the extra fields say (the Zip64 values, the
// exact time) is read from the area when asked for. A copy of an item is
// valid as long as the list is not cleared.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "archive/directory/zip_records.h"
#include "morvane/za_types.h"

namespace morvane {

// TDirItem::ModTimeUtc when no extra field gave the exact time.
constexpr int64_t kNoModTime = std::numeric_limits<int64_t>::min();

// An item's decoded name without copying it: the stored bytes when they
// are the name (ASCII), else the decoded UTF-16 name.
class TItemName {
 public:
  TItemName() = default;
  explicit TItemName(std::string_view Ascii) : ascii_(Ascii), isAscii_(true) {}
  explicit TItemName(std::u16string_view Wide) : wide_(Wide) {}

  bool IsAscii() const { return isAscii_; }
  // REQUIRES: IsAscii().
  std::string_view Ascii() const { return ascii_; }
  // REQUIRES: !IsAscii().
  std::u16string_view Wide() const { return wide_; }

  size_t size() const { return isAscii_ ? ascii_.size() : wide_.size(); }
  bool empty() const { return size() == 0; }
  char16_t back() const { return isAscii_ ? char16_t(ascii_.back()) : wide_.back(); }
  std::u16string Text() const {
    return isAscii_ ? std::u16string(ascii_.begin(), ascii_.end()) : std::u16string(wide_);
  }

 private:
  std::string_view ascii_;
  std::u16string_view wide_;
  bool isAscii_ = false;
};

struct TDirItem {
  // The central directory fields as read, or as rebuilt from a local header.
  TZAZipCentralDir CentralDir;

  // The decoded stored path, separators as stored ("/"); set it only
  // through TZADirArray::SetItemName so that the name index follows.
  std::u16string Name() const { return NameView().Text(); }
  TItemName NameView() const;
  // The name's bytes as the directory stores them, which the local header
  // must repeat.
  std::string_view StoredName() const { return {text_, storedLength_}; }
  // The entry's extra-field area as stored; ExtraFieldBlocks splits it.
  std::string_view ExtraFields() const { return {text_ + storedLength_, extraLength_}; }
  std::string_view Comment() const {  // raw stored bytes
    return {text_ + storedLength_ + extraLength_, commentLength_};
  }
  // 64-bit values of the Zip64 field, used wherever the matching field of
  // CentralDir holds its sentinel; 0 where the field gives none.
  TZAZip64ExtendedInfo Zip64ExtInfo() const;
  // The exact modification time, in seconds since 1970 UTC, from an
  // extended-timestamp or NTFS extra field; kNoModTime without one.
  int64_t ModTimeUtc() const;

  // The values to use, with the Zip64 ones where a field holds its sentinel.
  int64_t CompressedSize() const {
    return CentralDir.compSize == kSentinel32 ? Zip64ExtInfo().compSize : CentralDir.compSize;
  }
  int64_t UncompressedSize() const {
    return CentralDir.unCompSize == kSentinel32 ? Zip64ExtInfo().uncompSize : CentralDir.unCompSize;
  }
  int64_t LocalHeaderOffset() const {
    return CentralDir.relOffsetLH == kSentinel32 ? Zip64ExtInfo().relOffsetLH
                                                 : CentralDir.relOffsetLH;
  }
  // The volume of the local header.
  uint32_t DiskNumberStart() const {
    return CentralDir.diskNumberStart == kSentinel16 ? Zip64ExtInfo().diskNumberStart
                                                     : CentralDir.diskNumberStart;
  }
  // A folder: marked by the folder attribute or by a name ending in "/".
  bool IsFolder() const {
    if ((CentralDir.externalAttr & kFolderAttribute) != 0) return true;
    const TItemName name = NameView();
    return !name.empty() && name.back() == u'/';
  }

  static constexpr uint32_t kFolderAttribute = 0x10;

  // The method the data is decoded with: compMethod, or the real method
  // from the AES extra field.
  uint16_t CompressionMethod = 0;
  TZACryptoAlgorithm ZAEncryptionAlgorithm = caPkzipClassic;
  // The entry had a Zip64 field.
  bool bHugeFile = false;
  // Its local header and data share bytes with another item's, which the
  // list names (TZADirArray::OverlappedItem); it fails when decoded.
  bool Overlaps = false;

 private:
  friend class TZADirArray;

  // The stored name, the extra-field area and the comment, one after the
  // other; with a decoded name (wideName_), its units and their count lie
  // right in front.
  static constexpr size_t kWideCountSize = sizeof(uint32_t);
  const char* text_ = "";
  uint16_t storedLength_ = 0;
  uint16_t extraLength_ = 0;
  uint16_t commentLength_ = 0;
  // SetItemName gave the item a name; before that it is empty.
  bool named_ = false;
  // The name is not the stored bytes: it is kept decoded in front of them.
  bool wideName_ = false;
};

}  // namespace morvane
