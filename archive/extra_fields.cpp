/*
 * Reads an entry's extra-field area from the stream's current position, splits it into blocks and
 * keeps each one on the directory item. Blocks with a known header ID are also interpreted: Zip64
 * sizes, AES settings and modification times go to the item, Unicode names go through the
 * directory array. The item's CentralDir must be filled in beforehand, since its sentinels and
 * version decide how blocks are read. Blocks are applied in stored order, so a later one can
 * replace what an earlier one set.
 */
#include "archive/extra_fields.h"

#include <algorithm>

#include "archive/dir_array.h"
#include "archive/item_times.h"
#include "archive/name_decoding.h"
#include "morvane/streams.h"
#include "archive/zip_records.h"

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
void TakeZip64Value(const std::vector<unsigned char>& data, size_t& cursor,
                    bool present, size_t width, T& value) {
  // The cursor moves only past values that fit, so it never exceeds the data size and the
  // subtraction cannot wrap.
  if (!present || data.size() - cursor < width) return;
  value = static_cast<T>(width == 8 ? static_cast<uint64_t>(GetLE64(&data[cursor]))
                                    : GetLE32(&data[cursor]));
  cursor += width;
}

void ApplyZip64Field(const TZAExtraFieldDataBlock& block, TDirItem& item) {
  const TZAZipCentralDir& header = item.CentralDir;
  TZAZip64ExtendedInfo& info = item.Zip64ExtInfo;
  size_t cursor = 0;
  // The block holds only the values whose header fields are sentinels, packed in this order, so
  // the calls must not be reordered. If unCompSize and relOffsetLH are sentinels but compSize is
  // not, bytes 0-7 are the size and bytes 8-15 the offset.
  TakeZip64Value(block.pData, cursor, header.unCompSize == kSentinel32, 8,
                 info.uncompSize);
  TakeZip64Value(block.pData, cursor, header.compSize == kSentinel32, 8,
                 info.compSize);
  TakeZip64Value(block.pData, cursor, header.relOffsetLH == kSentinel32, 8,
                 info.relOffsetLH);
  TakeZip64Value(block.pData, cursor, header.diskNumberStart == kSentinel16, 4,
                 info.diskNumberStart);
  // Set by the presence of the field, even when no value was taken from it.
  item.bHugeFile = true;
}

void ApplyAesField(const TZAExtraFieldDataBlock& block, TDirItem& item) {
  // Items in the component's own format keep their algorithm and method.
  if (item.CentralDir.extractVersion >= ZAVersion) return;
  if (block.pData.size() < kAesFieldSize) return;
  const unsigned char strength = block.pData[kAesStrengthOffset];
  // An unknown strength leaves the algorithm as it was, but the compression method is still taken.
  if (strength >= caAES_128 && strength <= caAES_256) {
    item.ZAEncryptionAlgorithm = static_cast<TZACryptoAlgorithm>(strength);
  }
  item.CompressionMethod = GetLE16(&block.pData[kAesMethodOffset]);
}

void ApplyUnicodeField(const TZAExtraFieldDataBlock& block, TZADirArray& dir,
                       int32_t itemNo) {
  TUnicodeExtendedInfo info;
  if (info.Load(block.pData.data(), static_cast<int64_t>(block.pData.size()))) {
    dir.SetItemName(itemNo, info.Name());
  }
}

void ApplyUnicodePathField(const TZAExtraFieldDataBlock& block,
                           std::string_view storedName, TZADirArray& dir,
                           int32_t itemNo) {
  std::u16string name;
  if (DecodeUnicodePathField(block.pData.data(), block.pData.size(),
                             storedName, name)) {
    dir.SetItemName(itemNo, name);
  }
}

void ApplyTimeField(const TZAExtraFieldDataBlock& block, TDirItem& item) {
  int64_t modTime = 0;
  // Any ID other than the extended timestamp is parsed as NTFS times, so the caller must pass only
  // these two.
  const bool found = block.headerID == ExtendedTimestampHeaderID
                         ? ExtendedTimestampModTime(block.pData, modTime)
                         : NtfsModTime(block.pData, modTime);
  if (found) item.ModTimeUtc = modTime;
}

}  // namespace

void LoadExtraFields(TStream& Stream, uint16_t Length, TZADirArray& Dir,
                     int32_t ItemNo, std::string_view StoredName) {
  if (Length == 0) return;
  // Cleared first so that the flag reflects this area; ApplyZip64Field sets it again.
  Dir.GetItemPtr(ItemNo).bHugeFile = false;
  int loaded = 0;
  // The arithmetic is signed: with Length 3 the limit is -1, so no header is read and the three
  // bytes are skipped at the end.
  while (loaded <= Length - kBlockHeaderSize) {
    unsigned char head[kBlockHeaderSize];
    Stream.ReadBuffer(head, kBlockHeaderSize);
    loaded += kBlockHeaderSize;
    TZAExtraFieldDataBlock block;
    block.headerID = GetLE16(head);
    // A declared size is cut to what remains of the area, so reading cannot run into the next
    // record. With Length 10 and a first block claiming 20 bytes, 6 are taken.
    block.dataSize = static_cast<uint16_t>(
        std::min<int>(GetLE16(head + 2), Length - loaded));
    block.pData.resize(block.dataSize);
    Stream.ReadBuffer(block.pData.data(), block.dataSize);
    loaded += block.dataSize;
    // The block is stored before it is interpreted: a Unicode name may
    // reach the name index, which can refuse it.
    TDirItem& item = Dir.GetItemPtr(ItemNo);
    item.ExtraFields.push_back(std::move(block));
    // The local block has been moved from, so interpretation must use the stored one.
    const TZAExtraFieldDataBlock& stored = item.ExtraFields.back();
    if (stored.headerID == Zip64ExtraFieldHeaderID) ApplyZip64Field(stored, item);
    if (stored.headerID == AesExtraFieldHeaderID) ApplyAesField(stored, item);
    if (stored.headerID == ExtendedTimestampHeaderID ||
        stored.headerID == NtfsExtraFieldHeaderID)
      ApplyTimeField(stored, item);
    if (stored.headerID == UnicodeExtraFieldHeaderID) {
      ApplyUnicodeField(stored, Dir, ItemNo);
    }
    if (stored.headerID == InfoZipUnicodePathHeaderID) {
      ApplyUnicodePathField(stored, StoredName, Dir, ItemNo);
    }
  }
  // Skips a tail too short for a block header, leaving the stream exactly Length bytes past where
  // it began.
  if (loaded < Length) Stream.Seek(Length - loaded, TSeekOrigin::soCurrent);
}

}  // namespace morvane
