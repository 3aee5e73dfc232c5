// TItemStages: the chain of one item's decoding, built bottom to top as the
// item needs it (item_decoder.h names the stages): the item's data (read
// from the archive's volumes, or a bottom stage of the caller's), its
// decryption, the method stage and the integrity check on top. DecodeItem
// pumps the top into a destination; TItemPull (item_pull.h) hands its
// pieces to a caller as the caller asks for them. Either way the verdict is
// the same: size, CRC-32 and, for an AES item, its authentication code.
#pragma once

#include <cstdint>
#include <optional>

#include "archive/decode/decompress_stage.h"
#include "archive/decode/decryption_stage.h"
#include "archive/decode/integrity_check.h"
#include "archive/decode/item_data_reader.h"
#include "archive/decode/stored_copy.h"

namespace morvane {

class TDecompressor;
class TItemData;
class TMethodDecompressors;
class TZAArchiveSource;
class TZADecoderEvents;
struct TZADirectory;
struct TDirItem;

class TItemStages {
 public:
  // Archive's open volume (the one ItemVolume names) stands at Item's local
  // header; Count is the request's (0: the whole item, which is checked).
  // Everything given must outlive the stages. Throws what TItemDataReader
  // throws, and native 55 for a Deflate64 item.
  TItemStages(TZAArchiveSource& Archive, const TZADirectory& Dir, const TDirItem& Item,
              TMethodDecompressors& Decompressors, TZADecoderEvents& Events, int32_t Count);
  // The whole of Item from Data, a bottom stage of the caller's that stands
  // at the item's stored data (an item of an archive read forward).
  TItemStages(TItemData& Data, const TDirItem& Item, TMethodDecompressors& Decompressors,
              TZADecoderEvents& Events);
  TItemStages(const TItemStages&) = delete;
  TItemStages& operator=(const TItemStages&) = delete;

  // The integrity check, top of the chain; null for a method that is not
  // decoded, whose item is never intact.
  TPieceSource* Top() { return check_ ? &*check_ : nullptr; }
  // The user skipped the encrypted item's password.
  bool Skipped() const { return decryption_ && decryption_->Skipped(); }
  // After the last piece (Cancelled: the pieces went nowhere): the AES
  // authentication code of a whole item that was not cancelled, then the
  // size and CRC-32.
  bool Intact(bool Cancelled);

 private:
  // The stages above the data.
  void Build(TMethodDecompressors& Decompressors, TZADecoderEvents& Events);
  // The stage that decodes the stored data by the item's method (a new
  // method is one more decompressor); null for a method that is not
  // decoded.
  TPieceSource* MethodStage(TMethodDecompressors& Decompressors);

  const TDirItem& item_;
  const int32_t count_;
  std::optional<TItemDataReader> reader_;
  TItemData& data_;
  std::optional<TDecryptionStage> decryption_;
  std::optional<TStoredCopy> copy_;
  std::optional<TDecompressStage> decompress_;
  TDecompressor* decompressor_ = nullptr;
  std::optional<TIntegrityCheck> check_;
};

}  // namespace morvane
