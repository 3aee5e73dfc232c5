/*
 * Splits an item's extra-field area into blocks and lets the known header IDs change the item.
 * LoadExtraFields reads and stores the bytes; ApplyExtraFields walks the blocks from
 * ExtraFieldBlocks and picks a function by ID, passing over other IDs. Blocks act in file order,
 * so where two accepted ones set the same property, the later wins. Sentinels and extractVersion
 * in CentralDir decide what a block may change.
 */
#include "archive/directory/extra_fields.h"

#include <algorithm>
#include <string>

#include "archive/directory/dir_array.h"
#include "archive/directory/item_times.h"
#include "archive/directory/name_decoding.h"
#include "archive/directory/zip_records.h"
#include "morvane/streams.h"

namespace morvane {

namespace {

constexpr int kBlockHeaderSize = 4;
// Version (2), vendor ID (2), strength (1), actual compression method (2).
constexpr size_t kAesFieldSize = 7;
constexpr size_t kAesStrengthOffset = 4;
constexpr size_t kAesMethodOffset = 5;

// Takes one Zip64 value of width bytes when its header field holds its
// sentinel and the value lies wholly inside the block.
template <typename T>
void TakeZip64Value(const std::vector<unsigned char>& data, size_t& cursor, bool present,
                    size_t width, T& value) {
  // cursor never passes data.size(), so the subtraction cannot wrap. An absent value takes no
  // bytes: the next one present is read from the same place.
  if (!present || data.size() - cursor < width) return;
  value = static_cast<T>(width == 8 ? static_cast<uint64_t>(GetLE64(&data[cursor]))
                                    : GetLE32(&data[cursor]));
  cursor += width;
}

void ApplyZip64Field(const TZAExtraFieldDataBlock& block, TDirItem& item) {
  const TZAZipCentralDir& header = item.CentralDir;
  TZAZip64ExtendedInfo& info = item.Zip64ExtInfo;
  size_t cursor = 0;
  // The order of these four calls is the order of the values in the field. With only compSize and
  // relOffsetLH at their sentinels, compSize comes from bytes 0 to 7 and relOffsetLH from bytes 8
  // to 15.
  TakeZip64Value(block.pData, cursor, header.unCompSize == kSentinel32, 8, info.uncompSize);
  TakeZip64Value(block.pData, cursor, header.compSize == kSentinel32, 8, info.compSize);
  TakeZip64Value(block.pData, cursor, header.relOffsetLH == kSentinel32, 8, info.relOffsetLH);
  TakeZip64Value(block.pData, cursor, header.diskNumberStart == kSentinel16, 4,
                 info.diskNumberStart);
  item.bHugeFile = true;
}

void ApplyAesField(const TZAExtraFieldDataBlock& block, TDirItem& item) {
  if (item.CentralDir.extractVersion >= ZAVersion) return;
  if (block.pData.size() < kAesFieldSize) return;
  const unsigned char strength = block.pData[kAesStrengthOffset];
  if (strength >= caAES_128 && strength <= caAES_256) {
    item.ZAEncryptionAlgorithm = static_cast<TZACryptoAlgorithm>(strength);
  }
  // The method in CentralDir stays as read; only the item's own CompressionMethod changes, even
  // when the strength is out of range.
  item.CompressionMethod = GetLE16(&block.pData[kAesMethodOffset]);
}

void ApplyUnicodeField(const TZAExtraFieldDataBlock& block, TZADirArray& dir, int32_t itemNo) {
  TUnicodeExtendedInfo info;
  if (info.Load(block.pData.data(), static_cast<int64_t>(block.pData.size()))) {
    dir.SetItemName(itemNo, info.Name());
  }
}

void ApplyUnicodePathField(const TZAExtraFieldDataBlock& block, std::string_view storedName,
                           TZADirArray& dir, int32_t itemNo) {
  std::u16string name;
  if (DecodeUnicodePathField(block.pData.data(), block.pData.size(), storedName, name)) {
    dir.SetItemName(itemNo, name);
  }
}

void ApplyTimeField(const TZAExtraFieldDataBlock& block, TDirItem& item) {
  int64_t modTime = 0;
  const bool found = block.headerID == ExtendedTimestampHeaderID
                         ? ExtendedTimestampModTime(block.pData, modTime)
                         : NtfsModTime(block.pData, modTime);
  if (found) item.ModTimeUtc = modTime;
}

}  // namespace

std::vector<TZAExtraFieldDataBlock> ExtraFieldBlocks(std::string_view Area) {
  std::vector<TZAExtraFieldDataBlock> blocks;
  const auto* bytes = reinterpret_cast<const unsigned char*>(Area.data());
  size_t loaded = 0;
  // Each block is clipped to what is left, so loaded never exceeds the area's size and the
  // subtraction cannot wrap. In a 10-byte area, a first block declaring 20 bytes gets 6, and the
  // loop ends with loaded at 10.
  while (Area.size() - loaded >= kBlockHeaderSize) {
    TZAExtraFieldDataBlock& block = blocks.emplace_back();
    block.headerID = GetLE16(bytes + loaded);
    const size_t declared = GetLE16(bytes + loaded + 2);
    loaded += kBlockHeaderSize;
    block.dataSize = static_cast<uint16_t>(std::min(declared, Area.size() - loaded));
    block.pData.assign(bytes + loaded, bytes + loaded + block.dataSize);
    loaded += block.dataSize;
  }
  return blocks;
}

void ApplyExtraFields(TZADirArray& Dir, int32_t ItemNo, std::string_view StoredName) {
  // This reference is used across SetItemName calls, so a rename must leave the items where they
  // are in memory.
  TDirItem& item = Dir.GetItemPtr(ItemNo);
  if (item.ExtraFields.empty()) return;
  // Cleared so that the flag tells whether this area has a Zip64 field; an empty area leaves it as
  // it was.
  item.bHugeFile = false;
  for (const TZAExtraFieldDataBlock& block : ExtraFieldBlocks(item.ExtraFields)) {
    if (block.headerID == Zip64ExtraFieldHeaderID) ApplyZip64Field(block, item);
    if (block.headerID == AesExtraFieldHeaderID) ApplyAesField(block, item);
    if (block.headerID == ExtendedTimestampHeaderID || block.headerID == NtfsExtraFieldHeaderID)
      ApplyTimeField(block, item);
    if (block.headerID == UnicodeExtraFieldHeaderID) {
      ApplyUnicodeField(block, Dir, ItemNo);
    }
    if (block.headerID == InfoZipUnicodePathHeaderID) {
      ApplyUnicodePathField(block, StoredName, Dir, ItemNo);
    }
  }
}

void LoadExtraFields(TStream& Stream, uint16_t Length, TZADirArray& Dir, int32_t ItemNo,
                     std::string_view StoredName) {
  if (Length == 0) return;
  std::string area(Length, '\0');
  // The read comes before the item is touched: if it throws, the item keeps its earlier extra
  // fields.
  Stream.ReadBuffer(area.data(), Length);
  Dir.SetItemExtraFields(ItemNo, area);
  ApplyExtraFields(Dir, ItemNo, StoredName);
}

}  // namespace morvane
