#include "archive/decode/item_decoder.h"

#include <memory>
#include <optional>
#include <span>

#include "archive/decode/decompress_stage.h"
#include "archive/decode/decryption_stage.h"
#include "archive/decode/integrity_check.h"
#include "archive/decode/range_window.h"
#include "archive/decode/stored_copy.h"
#include "archive/directory/dir_item.h"
#include "archive/directory/dir_manager.h"
#include "morvane/exception.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

constexpr uint16_t ZIP_None = 0;
constexpr uint16_t ZIP_ZLIB = 8;
constexpr uint16_t ZIP_Deflate64 = 9;

struct TMethodStage {
  // Null for a method that is not decoded.
  std::unique_ptr<TPieceSource> Stage;
  // The decompressor behind the stage, if any.
  const TDecompressor* Decompressor = nullptr;
};

// The stage that decodes the stored data of Method from Data.
TMethodStage MakeMethodStage(uint16_t method, TDataSource& data, TDecompressor& inflater) {
  switch (method) {
    case ZIP_None:
      return {std::make_unique<TStoredCopy>(data)};
    case ZIP_ZLIB:
      return {std::make_unique<TDecompressStage>(data, inflater), &inflater};
    case ZIP_Deflate64:
      throw EZAException(neDeflate64, nullptr);
    default:
      return {};
  }
}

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
    request_.Events.ItemProgress(
        request_.Item, static_cast<double>(done) / static_cast<double>(progressMax_), cancelled_);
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

}  // namespace

TDecodeOutcome DecodeItem(const TDecodeRequest& Request) {
  const TDirItem& item = Request.Item;
  TItemDataReader reader(Request.Archive, ItemVolume(Request.Dir, item), item.CompressedSize(),
                         Request.Dir.CentralDirOffset);
  std::optional<TDecryptionStage> decryption;
  if ((item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0)
    decryption.emplace(reader, item, Request.Events);
  TDataSource& data = decryption ? static_cast<TDataSource&>(*decryption) : reader;
  const TMethodStage method = MakeMethodStage(item.CompressionMethod, data, Request.Inflater);
  TDecodeOutcome outcome;
  if (!method.Stage) return outcome;
  TIntegrityCheck check(*method.Stage, item, Request.Count, method.Decompressor);
  std::optional<TRangeWindow> window;
  if (Request.Count != 0 || Request.StartPosition != 0)
    window.emplace(check, Request.Dest, Request.Count, Request.StartPosition);

  TDriver driver(Request);
  const bool decoded = driver.Pump(window ? static_cast<TPieceSource&>(*window) : check);
  outcome.Cancelled = driver.Cancelled();
  outcome.Skipped = decryption && decryption->Skipped();
  if (!decoded) return outcome;
  TItemCheck cipherCheck = TItemCheck::kByCrc32;
  if (decryption && Request.Count == 0 && !outcome.Cancelled)
    cipherCheck = decryption->Authenticate(check.Crc32());
  outcome.Intact =
      cipherCheck != TItemCheck::kCorrupted && check.Passes(cipherCheck == TItemCheck::kAuthentic);
  return outcome;
}

}  // namespace morvane
