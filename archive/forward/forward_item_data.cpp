/*
 * Hands a decoder the bytes of one item and, where a descriptor follows them, reads it and writes
 * its CRC-32 and sizes back into the item. Reading moves from the data to the tail that encryption
 * may add and then to the end, or to a lost state that it does not leave. The end of the data is a
 * declared size, a descriptor found by looking ahead, or the point where the decoder stops and
 * gives back what it took too much. Sizes are measured by the source's position, so nothing else
 * may move the source meanwhile.
 */
#include "archive/forward/forward_item_data.h"

#include <algorithm>
#include <limits>

#include "archive/crypto/item_cipher.h"
#include "archive/directory/dir_array.h"
#include "archive/directory/dir_item.h"
#include "archive/directory/extra_fields.h"
#include "archive/forward/forward_source.h"
#include "base/checked_math.h"
#include "morvane/za_except.h"
#include "morvane/za_methods.h"

namespace morvane {

namespace {

std::string LittleEndian64(int64_t value) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// An extra-field block: its header ID, its data's size, its data.
std::string ExtraBlockBytes(uint16_t id, std::string_view data) {
  const auto size = static_cast<uint16_t>(data.size());
  std::string block = {static_cast<char>(id), static_cast<char>(id >> 8), static_cast<char>(size),
                       static_cast<char>(size >> 8)};
  return block.append(data);
}

// What Remaining() says of data whose end is not known yet: as much as a
// pass of the decoder takes.
constexpr int64_t kMayCome = kPassSize;

int64_t EndOfKnownSize(int64_t start, const TDirItem& item) {
  int64_t end = 0;
  // A declared size that would overflow the position becomes the largest one, so reading runs into
  // the end of the stream instead of a wrapped value.
  return CheckedAdd(start, std::max<int64_t>(item.CompressedSize(), 0), end)
             ? end
             : std::numeric_limits<int64_t>::max();
}

}  // namespace

int64_t EncryptionOverhead(const TDirItem& Item) {
  if ((Item.CentralDir.genPurposeFlag & kFlagEncrypted) == 0) return 0;
  return MakeItemCipher(Item, {})->Overhead();
}

int64_t EncryptionTail(const TDirItem& Item) {
  if ((Item.CentralDir.genPurposeFlag & kFlagEncrypted) == 0) return 0;
  return MakeItemCipher(Item, {})->EndBlockSize();
}

bool HasDataDescriptor(const TDirItem& Item) {
  return (Item.CentralDir.genPurposeFlag & kFlagDataDescriptor) != 0;
}

TDataEnd DataEndOf(const TDirItem& Item) {
  if (!HasDataDescriptor(Item)) return TDataEnd::kSize;
  // A decoder can tell where compressed data ends, but stored data has no end of its own and needs
  // the search.
  return Item.CompressionMethod == kMethodStored ? TDataEnd::kFoundBelow : TDataEnd::kStreamEnd;
}

void SetItemSizes(TZADirArray& List, int32_t ItemNo, uint32_t Crc32, int64_t Compressed,
                  int64_t Uncompressed) {
  TDirItem& item = List.GetItemPtr(ItemNo);
  TZAZipCentralDir& cd = item.CentralDir;
  cd.crc32 = Crc32;
  // The sentinel value itself counts as wide, since in the 32-bit field it means that the Zip64
  // field holds the size.
  const bool wideUncompressed = Uncompressed < 0 || Uncompressed >= kSentinel32;
  const bool wideCompressed = Compressed < 0 || Compressed >= kSentinel32;
  cd.unCompSize = wideUncompressed ? kSentinel32 : static_cast<uint32_t>(Uncompressed);
  cd.compSize = wideCompressed ? kSentinel32 : static_cast<uint32_t>(Compressed);
  // The Zip64 field holds a value for each field at its sentinel, in this
  // order; the local header's own, which held them too, gives way.
  std::string zip64;
  // For 5,000,000,000 bytes compressed to 1,000, the block holds just the 8 bytes of the
  // uncompressed size, and compSize holds 1,000 directly.
  if (wideUncompressed) zip64 += LittleEndian64(Uncompressed);
  if (wideCompressed) zip64 += LittleEndian64(Compressed);
  std::string area;
  ForEachExtraBlock(item.ExtraFields(), [&area](uint16_t id, std::string_view data) {
    if (id != Zip64ExtraFieldHeaderID) area += ExtraBlockBytes(id, data);
  });
  if (!zip64.empty()) area += ExtraBlockBytes(Zip64ExtraFieldHeaderID, zip64);
  if (area != item.ExtraFields()) List.SetItemExtraFields(ItemNo, area);
}

TForwardItemData::TForwardItemData(TForwardSource& Source, TZADirArray& List, int32_t ItemNo,
                                   const TZAZipFileHeader& LocalHeader, bool Zip64)
    : source_(Source),
      stream_(Source),
      list_(List),
      itemNo_(ItemNo),
      localHeader_(LocalHeader),
      zip64_(Zip64),
      end_(DataEndOf(List.GetItemPtr(ItemNo))),
      dataStart_(Source.Position()),
      tail_(EncryptionTail(List.GetItemPtr(ItemNo))),
      dataEnd_(EndOfKnownSize(dataStart_, List.GetItemPtr(ItemNo))) {
  const TDirItem& item = List.GetItemPtr(ItemNo);
  if (end_ == TDataEnd::kFoundBelow) {
    const bool encrypted = (item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0;
    // The descriptor's CRC-32 is that of the plain data, so encrypted bytes cannot be checked
    // against it.
    search_.emplace(Source, dataStart_, true, EncryptionOverhead(item), !encrypted, Zip64);
  }
}

int64_t TForwardItemData::Remaining() const {
  switch (phase_) {
    case TPhase::kData:
      // Without a declared size this is no real count; it stays above 0 so that the decoder keeps
      // asking.
      return end_ == TDataEnd::kSize ? dataEnd_ - source_.Position() : kMayCome;
    case TPhase::kTail:
      return tailLeft_;
    case TPhase::kEnded:
    case TPhase::kLost:
      break;
  }
  return 0;
}

int64_t TForwardItemData::Read(unsigned char* Buffer, int64_t Count) {
  switch (phase_) {
    case TPhase::kData:
      return ReadData(Buffer, Count);
    case TPhase::kTail:
      return ReadTail(Buffer, Count);
    case TPhase::kEnded:
      return 0;
    case TPhase::kLost:
      break;
  }
  return kReadFailed;
}

int64_t TForwardItemData::ReadData(unsigned char* buffer, int64_t count) {
  int64_t n = 0;
  switch (end_) {
    case TDataEnd::kSize:
      n = std::min(count, dataEnd_ - source_.Position());
      if (n <= 0) return 0;
      if (!source_.ReadFully(buffer, n)) return Lost(u"The stream ends inside its data");
      // The phase changes with the last byte handed out, not at a further read. A declared size
      // includes any encryption tail, so kTail is not used here.
      if (source_.Position() == dataEnd_) phase_ = TPhase::kEnded;
      return n;
    case TDataEnd::kFoundBelow:
      // With 500 bytes before the descriptor and a tail of 10, reads hand out 490 bytes and then
      // 0, which opens the tail.
      n = search_->DataAhead(tail_);
      if (n == TDescriptorSearch::kNoEnd)
        return Lost(
            u"Its size is given only by a data descriptor after it, and the stream holds no "
            u"descriptor signature whose CRC-32 and sizes match the bytes before it");
      if (n == 0) {
        DataEnded();
        return 0;
      }
      n = std::min(count, n);
      // The search has already seen these bytes in the source, so they are there to be read.
      source_.ReadFully(buffer, n);
      return n;
    case TDataEnd::kStreamEnd:
      // May run past the data into the descriptor and beyond; GiveBack returns the surplus.
      n = source_.Read(buffer, count);
      return n > 0 ? n : Lost(u"The stream ends inside its data");
  }
  return kReadFailed;
}

int64_t TForwardItemData::ReadTail(unsigned char* buffer, int64_t count) {
  const int64_t n = std::min(count, tailLeft_);
  if (!source_.ReadFully(buffer, n)) return Lost(u"The stream ends inside its data");
  tailLeft_ -= n;
  // A descriptor that is missing shows in the next Read, while this one still returns its bytes.
  if (tailLeft_ == 0) ReadDescriptor();
  return n;
}

void TForwardItemData::GiveBack(int64_t Count) {
  // Must come before DataEnded, which may measure the size at once: data from 100 read up to 700
  // with 80 given back ends at 620, so without a tail the descriptor has to state 520.
  source_.StepTo(source_.Position() - Count);
  DataEnded();
}

void TForwardItemData::DataEnded() {
  tailLeft_ = tail_;
  phase_ = TPhase::kTail;
  if (tailLeft_ == 0) ReadDescriptor();
}

void TForwardItemData::ReadDescriptor() {
  std::optional<TDataDescriptor> descriptor;
  // The search has already matched this descriptor. Otherwise the compressed size alone decides,
  // as neither the CRC-32 nor the uncompressed size is known here.
  if (search_) {
    descriptor = search_->Found();
  } else {
    const std::span<const unsigned char> next = source_.Peek(kDescriptorLookahead);
    descriptor = FittingDescriptor(next, std::ssize(next) < kDescriptorLookahead,
                                   {.Compressed = source_.Position() - dataStart_,
                                    .Uncompressed = std::nullopt,
                                    .Crc32 = std::nullopt,
                                    .SignedOnly = false,
                                    .Zip64First = zip64_});
  }
  if (!descriptor) {
    Lost(ZAFormat(u"No data descriptor with its compressed size (%d bytes) follows its data",
                  {source_.Position() - dataStart_}));
    return;
  }
  source_.Skip(descriptor->Length);
  SetItemSizes(list_, itemNo_, descriptor->Crc32, descriptor->CompressedSize,
               descriptor->UncompressedSize);
  phase_ = TPhase::kEnded;
}

int64_t TForwardItemData::Lost(std::u16string Why) {
  // The reason is kept for Decode of the archive to throw, and the result lets a failing read
  // return this call directly.
  failure_ = std::move(Why);
  phase_ = TPhase::kLost;
  return kReadFailed;
}

}  // namespace morvane
