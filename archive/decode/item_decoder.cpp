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

// What one decoding delivers where, whatever its data comes from.
struct TDecodeJob {
  const TDirItem& Item;
  TStream& Dest;
  TMethodDecompressors& Decompressors;
  TZADecoderEvents& Events;
  int32_t Count = 0;
  int64_t StartPosition = 0;
};

// Delivers the pieces of the top stage to the destination, reporting
// progress before each piece that carries it.
class TDriver {
 public:
  explicit TDriver(const TDecodeJob& job) : job_(job) {
    progressMax_ = int64_t{job.Count} + job.StartPosition;
    if (progressMax_ == 0) progressMax_ = job.Item.UncompressedSize();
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
    job_.Events.ItemProgress(job_.Item, done, progressMax_, cancelled_);
  }

  bool Deliver(std::span<const unsigned char> bytes) {
    if (bytes.empty()) return true;
    if (!job_.Events.WriteWithDiskFull(job_.Dest, bytes.data(), std::ssize(bytes)))
      cancelled_ = true;
    return !cancelled_;
  }

  const TDecodeJob& job_;
  int64_t progressMax_;
  bool cancelled_ = false;
};

// One item's decoding from its data: the stages, built bottom to top, and
// the verdict.
class TItemDecoding {
 public:
  TItemDecoding(TItemData& data, const TDecodeJob& job) : job_(job), data_(data) {
    if ((job.Item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0)
      decryption_.emplace(data, job.Item, job.Events);
  }

  TDecodeOutcome Run() {
    TDecodeOutcome outcome;
    TPieceSource* method = MethodStage();
    if (!method) return outcome;
    TIntegrityCheck check(*method, job_.Item, job_.Count, decompressor_,
                          data_.End() == TDataEnd::kSize);
    std::optional<TRangeWindow> window;
    if (job_.Count != 0 || job_.StartPosition != 0)
      window.emplace(check, job_.Dest, job_.Count, job_.StartPosition);
    TDriver driver(job_);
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
    const TDirItem& item = job_.Item;
    TDataSource& data = decryption_ ? static_cast<TDataSource&>(*decryption_) : data_;
    if (item.CompressionMethod == kMethodStored) return &copy_.emplace(data);
    if (item.CompressionMethod == kMethodDeflate64) throw EZAException(neDeflate64, nullptr);
    decompressor_ = job_.Decompressors.For(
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
    if (decryption_ && job_.Count == 0 && !cancelled)
      cipherCheck = decryption_->Authenticate(check.Crc32());
    return cipherCheck != TItemCheck::kCorrupted &&
           check.Passes(cipherCheck == TItemCheck::kAuthentic);
  }

  const TDecodeJob& job_;
  TItemData& data_;
  std::optional<TDecryptionStage> decryption_;
  std::optional<TStoredCopy> copy_;
  std::optional<TDecompressStage> decompress_;
  TDecompressor* decompressor_ = nullptr;
};

}  // namespace

TDecodeOutcome DecodeItem(const TDecodeRequest& Request) {
  TItemDataReader reader(Request.Archive, ItemVolume(Request.Dir, Request.Item), Request.Item,
                         Request.Dir.CentralDirOffset);
  const TDecodeJob job{Request.Item,   Request.Dest,  Request.Decompressors,
                       Request.Events, Request.Count, Request.StartPosition};
  return TItemDecoding(reader, job).Run();
}

TDecodeOutcome DecodeItemData(TItemData& Data, const TDirItem& Item, TStream& Dest,
                              TMethodDecompressors& Decompressors, TZADecoderEvents& Events) {
  return TItemDecoding(Data, {Item, Dest, Decompressors, Events}).Run();
}

}  // namespace morvane
