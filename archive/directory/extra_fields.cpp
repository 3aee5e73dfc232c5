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

// Version (2), vendor ID (2), strength (1), actual compression method (2).
constexpr size_t kAesFieldSize = 7;
constexpr size_t kAesStrengthOffset = 4;
constexpr size_t kAesMethodOffset = 5;

const unsigned char* Bytes(std::string_view data) {
  return reinterpret_cast<const unsigned char*>(data.data());
}

// Takes one Zip64 value of width bytes when its header field holds its
// sentinel and the value lies wholly inside the block.
template <typename T>
void TakeZip64Value(std::string_view data, size_t& cursor, bool present, size_t width, T& value) {
  if (!present || data.size() - cursor < width) return;
  value = static_cast<T>(width == 8 ? static_cast<uint64_t>(GetLE64(Bytes(data) + cursor))
                                    : GetLE32(Bytes(data) + cursor));
  cursor += width;
}

void ApplyZip64Field(std::string_view data, const TZAZipCentralDir& header,
                     TZAZip64ExtendedInfo& info) {
  size_t cursor = 0;
  TakeZip64Value(data, cursor, header.unCompSize == kSentinel32, 8, info.uncompSize);
  TakeZip64Value(data, cursor, header.compSize == kSentinel32, 8, info.compSize);
  TakeZip64Value(data, cursor, header.relOffsetLH == kSentinel32, 8, info.relOffsetLH);
  TakeZip64Value(data, cursor, header.diskNumberStart == kSentinel16, 4, info.diskNumberStart);
}

void ApplyAesField(std::string_view data, TDirItem& item) {
  if (item.CentralDir.extractVersion >= ZAVersion) return;
  if (data.size() < kAesFieldSize) return;
  const unsigned char strength = Bytes(data)[kAesStrengthOffset];
  if (strength >= caAES_128 && strength <= caAES_256) {
    item.ZAEncryptionAlgorithm = static_cast<TZACryptoAlgorithm>(strength);
  }
  item.CompressionMethod = GetLE16(Bytes(data) + kAesMethodOffset);
}

bool UnicodeFieldName(std::string_view data, std::u16string& name) {
  TUnicodeExtendedInfo info;
  if (!info.Load(Bytes(data), static_cast<int64_t>(data.size()))) return false;
  name = info.Name();
  return true;
}

}  // namespace

std::vector<TZAExtraFieldDataBlock> ExtraFieldBlocks(std::string_view Area) {
  std::vector<TZAExtraFieldDataBlock> blocks;
  ForEachExtraBlock(Area, [&blocks](uint16_t headerID, std::string_view data) {
    TZAExtraFieldDataBlock& block = blocks.emplace_back();
    block.headerID = headerID;
    block.dataSize = static_cast<uint16_t>(data.size());
    block.pData.assign(Bytes(data), Bytes(data) + data.size());
  });
  return blocks;
}

TZAZip64ExtendedInfo Zip64ExtraValues(const TZAZipCentralDir& Header, std::string_view Area) {
  TZAZip64ExtendedInfo info;
  ForEachExtraBlock(Area, [&](uint16_t headerID, std::string_view data) {
    if (headerID == Zip64ExtraFieldHeaderID) ApplyZip64Field(data, Header, info);
  });
  return info;
}

int64_t ExtraFieldsModTime(std::string_view Area) {
  int64_t modTime = kNoModTime;
  ForEachExtraBlock(Area, [&modTime](uint16_t headerID, std::string_view data) {
    int64_t found = 0;
    if ((headerID == ExtendedTimestampHeaderID && ExtendedTimestampModTime(data, found)) ||
        (headerID == NtfsExtraFieldHeaderID && NtfsModTime(data, found)))
      modTime = found;
  });
  return modTime;
}

bool ApplyExtraFields(TDirItem& Item, std::string_view Area, std::string_view StoredName,
                      std::u16string& Name) {
  if (Area.empty()) return false;
  Item.bHugeFile = false;
  bool named = false;
  ForEachExtraBlock(Area, [&](uint16_t headerID, std::string_view data) {
    if (headerID == Zip64ExtraFieldHeaderID) Item.bHugeFile = true;
    if (headerID == AesExtraFieldHeaderID) ApplyAesField(data, Item);
    if (headerID == UnicodeExtraFieldHeaderID && UnicodeFieldName(data, Name)) named = true;
    if (headerID == InfoZipUnicodePathHeaderID &&
        DecodeUnicodePathField(Bytes(data), data.size(), StoredName, Name))
      named = true;
  });
  return named;
}

void LoadExtraFields(TStream& Stream, uint16_t Length, TZADirArray& Dir, int32_t ItemNo,
                     std::string_view StoredName) {
  if (Length == 0) return;
  std::string area(Length, '\0');
  Stream.ReadBuffer(area.data(), Length);
  Dir.SetItemExtraFields(ItemNo, area);
  std::u16string name;
  if (ApplyExtraFields(Dir.GetItemPtr(ItemNo), area, StoredName, name)) {
    Dir.SetItemName(ItemNo, name);
  }
}

}  // namespace morvane
