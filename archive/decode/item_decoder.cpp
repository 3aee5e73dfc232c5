#include "archive/decode/item_decoder.h"

#include <optional>
#include <span>

#include "archive/decode/decompress_stage.h"
#include "archive/decode/decryption_stage.h"
#include "archive/decode/integrity_check.h"
#include "archive/decode/method_decompressors.h"
#include "archive/decode/method_table.h"
#include "archive/decode/range_window.h"
#include "archive/decode/stored_copy.h"
#include "archive/directory/dir_item.h"
#include "archive/directory/dir_manager.h"
#include "morvane/exception.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

// General-purpose flag bit 1 of an LZMA item: an end marker ends its data.
constexpr uint16_t kFlagLzmaEndMarker = 0x0002;

// Delivers the pieces of the top stage to the destination, reporting
// progress before each piece that carries it.
class TDriver {
 public:
  explicit TDriver(const TDecodeRequest& request) : request_(request) {
    progressMax_ = int64_t{request.Count} + request.StartPosition;
    if (progressMax_ == 0) progressMax_ = request.Item.UncompressedSize();
    if (progressMax_ == 0) progressMax_ = 2;
  }

  // Pulls every piece out of Top; false when a stage failed. Once
  // cancelled, the pieces still come, a pass at a time, and go nowhere.
  bool Pump(TPieceSource& top) {
    for (;;) {
      const TPiece piece = top.Next(kAnySize);
      if (piece.kind != TPiece::kBytes) return piece.kind == TPiece::kEnd;
      if (piece.progress != TPiece::kNoProgress) ReportProgress(piece.progress);
      if (cancelled_ || !Deliver(piece.bytes)) top.SkipPass();
    }
  }

  bool Cancelled() const { return cancelled_; }

 private:
  void ReportProgress(int64_t done) {
    request_.Events.ItemProgress(request_.Item, done, progressMax_, cancelled_);
  }

  bool Deliver(std::span<const unsigned char> bytes) {
    if (bytes.empty()) return true;
    if (!request_.Events.WriteWithDiskFull(request_.Dest, bytes.data(), std::ssize(bytes)))
      cancelled_ = true;
    return !cancelled_;
  }

  const TDecodeRequest& request_;
  int64_t progressMax_;
  bool cancelled_ = false;
};

// One item's decoding: the stages, built bottom to top, and the verdict.
class TItemDecoding {
 public:
  explicit TItemDecoding(const TDecodeRequest& request)
      : request_(request),
        reader_(request.Archive, ItemVolume(request.Dir, request.Item), request.Item,
                request.Dir.CentralDirOffset) {
    if ((request.Item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0)
      decryption_.emplace(reader_, request.Item, request.Events);
  }

  TDecodeOutcome Run() {
    TDecodeOutcome outcome;
    TPieceSource* method = MethodStage();
    if (!method) return outcome;
    TIntegrityCheck check(*method, request_.Item, request_.Count, decompressor_);
    std::optional<TRangeWindow> window;
    if (request_.Count != 0 || request_.StartPosition != 0)
      window.emplace(check, request_.Dest, request_.Count, request_.StartPosition);
    TDriver driver(request_);
    const bool decoded = driver.Pump(window ? static_cast<TPieceSource&>(*window) : check);
    outcome.Cancelled = driver.Cancelled();
    outcome.Skipped = decryption_ && decryption_->Skipped();
    outcome.Intact = decoded && Intact(check, outcome.Cancelled);
    return outcome;
  }

 private:
  // The stage that decodes the stored data by the item's method (a new
  // method is one more decompressor); null for a method that is not
  // decoded.
  TPieceSource* MethodStage() {
    const TDirItem& item = request_.Item;
    TDataSource& data = decryption_ ? static_cast<TDataSource&>(*decryption_) : reader_;
    if (item.CompressionMethod == kMethodStored) return &copy_.emplace(data);
    if (item.CompressionMethod == kMethodDeflate64) throw EZAException(neDeflate64, nullptr);
    decompressor_ = request_.Decompressors.For(
        {.method = item.CompressionMethod,
         .endMarker = (item.CentralDir.genPurposeFlag & kFlagLzmaEndMarker) != 0,
         .uncompressedSize = static_cast<uint64_t>(item.UncompressedSize())});
    if (!decompressor_) return nullptr;
    return &decompress_.emplace(data, *decompressor_, ZAMethodRow(item.CompressionMethod)->End);
  }

  // After every piece: the AES authentication code of a whole item that
  // was not cancelled, then the size and CRC-32.
  bool Intact(const TIntegrityCheck& check, bool cancelled) {
    TItemCheck cipherCheck = TItemCheck::kByCrc32;
    if (decryption_ && request_.Count == 0 && !cancelled)
      cipherCheck = decryption_->Authenticate(check.Crc32());
    return cipherCheck != TItemCheck::kCorrupted &&
           check.Passes(cipherCheck == TItemCheck::kAuthentic);
  }

  const TDecodeRequest& request_;
  TItemDataReader reader_;
  std::optional<TDecryptionStage> decryption_;
  std::optional<TStoredCopy> copy_;
  std::optional<TDecompressStage> decompress_;
  TDecompressor* decompressor_ = nullptr;
};

}  // namespace

TDecodeOutcome DecodeItem(const TDecodeRequest& Request) { return TItemDecoding(Request).Run(); }

}  // namespace morvane
