/*
 * Builds one item's decoding chain from the bottom up, each stage reading from the one below it.
 * Both constructors only settle where the stored data comes from; Build then adds decryption, the
 * method stage and the check. When the method stage is null the check stays empty, which makes
 * Top() null and Intact() false.
 */
#include "archive/decode/item_stages.h"

#include "archive/decode/method_decompressors.h"
#include "archive/decode/method_table.h"
#include "archive/directory/dir_item.h"
#include "archive/directory/dir_manager.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

// General-purpose flag bit 1 of an LZMA item: an end marker ends its data.
constexpr uint16_t kFlagLzmaEndMarker = 0x0002;

}  // namespace

TItemStages::TItemStages(TZAArchiveSource& Archive, const TZADirectory& Dir, const TDirItem& Item,
                         TMethodDecompressors& Decompressors, TZADecoderEvents& Events,
                         int32_t Count)
    : item_(Item),
      count_(Count),
      reader_(std::in_place, Archive, ItemVolume(Dir, Item), Item, Dir.CentralDirOffset),
      data_(*reader_) {
  // data_ is bound to *reader_, so reader_ must stay declared before data_ in the class.
  Build(Decompressors, Events);
}

TItemStages::TItemStages(TItemData& Data, const TDirItem& Item, TMethodDecompressors& Decompressors,
                         TZADecoderEvents& Events)
    : item_(Item), count_(0), data_(Data) {
  Build(Decompressors, Events);
}

void TItemStages::Build(TMethodDecompressors& Decompressors, TZADecoderEvents& Events) {
  // Decryption has to exist before MethodStage runs, which takes it as its source when present.
  if ((item_.CentralDir.genPurposeFlag & kFlagEncrypted) != 0)
    decryption_.emplace(data_, item_, Events);
  // Data whose sizes follow it has no size declared before the output.
  if (TPieceSource* method = MethodStage(Decompressors))
    check_.emplace(*method, item_, count_, decompressor_, data_.End() == TDataEnd::kSize);
}

TPieceSource* TItemStages::MethodStage(TMethodDecompressors& Decompressors) {
  TDataSource& data = decryption_ ? static_cast<TDataSource&>(*decryption_) : data_;
  if (item_.CompressionMethod == kMethodStored) return &copy_.emplace(data);
  // The table's Deflate64 row makes no decompressor, so without this throw the item would end as
  // merely not intact.
  if (item_.CompressionMethod == kMethodDeflate64) throw EZAException(neDeflate64, nullptr);
  decompressor_ =
      Decompressors.For({.method = item_.CompressionMethod,
                         .endMarker = (item_.CentralDir.genPurposeFlag & kFlagLzmaEndMarker) != 0,
                         .uncompressedSize = static_cast<uint64_t>(item_.UncompressedSize())});
  if (!decompressor_) return nullptr;
  // The row can't be null here: For returns a decompressor only after finding the row of this same
  // method.
  return &decompress_.emplace(data, *decompressor_, ZAMethodRow(item_.CompressionMethod)->End);
}

bool TItemStages::Intact(bool Cancelled) {
  if (!check_) return false;
  TItemCheck cipherCheck = TItemCheck::kByCrc32;
  if (decryption_ && count_ == 0 && !Cancelled)
    cipherCheck = decryption_->Authenticate(check_->Crc32());
  // An unencrypted, partial or cancelled item keeps kByCrc32, so Passes gets false; only
  // kAuthentic passes true.
  return cipherCheck != TItemCheck::kCorrupted &&
         check_->Passes(cipherCheck == TItemCheck::kAuthentic);
}

}  // namespace morvane
