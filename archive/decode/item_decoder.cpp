#include "archive/decode/item_decoder.h"

#include <optional>
#include <span>

#include "archive/decode/item_stages.h"
#include "archive/decode/range_window.h"
#include "archive/directory/dir_item.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

// What one decoding delivers where, whatever its data comes from.
struct TDecodeJob {
  const TDirItem& Item;
  TStream& Dest;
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

  // Writes the bytes, asking what to do while the destination is full.
  bool Deliver(std::span<const unsigned char> bytes) {
    if (bytes.empty()) return true;
    TStream& dest = job_.Dest;
    const int64_t position = dest.Position();
    while (dest.Write(bytes.data(), std::ssize(bytes)) < std::ssize(bytes)) {
      switch (job_.Events.DiskFull()) {
        case TZADiskFullAnswer::kRetry:
          break;
        case TZADiskFullAnswer::kCancel:
          cancelled_ = true;
          return false;
        case TZADiskFullAnswer::kFail:
          throw EZAException(neDiskFull, nullptr);
      }
      dest.SetPosition(position);
    }
    return true;
  }

  const TDecodeJob& job_;
  int64_t progressMax_;
  bool cancelled_ = false;
};

// Pumps the top of Stages into the job's destination, through the range
// window of a partial request.
TDecodeOutcome Pump(TItemStages& stages, const TDecodeJob& job) {
  TDecodeOutcome outcome;
  TPieceSource* top = stages.Top();
  if (!top) return outcome;
  std::optional<TRangeWindow> window;
  if (job.Count != 0 || job.StartPosition != 0)
    top = &window.emplace(*top, job.Dest, job.Count, job.StartPosition);
  TDriver driver(job);
  const bool decoded = driver.Pump(*top);
  outcome.Cancelled = driver.Cancelled();
  outcome.Skipped = stages.Skipped();
  outcome.Intact = decoded && stages.Intact(outcome.Cancelled);
  return outcome;
}

}  // namespace

TDecodeOutcome DecodeItem(const TDecodeRequest& Request) {
  TItemStages stages(Request.Archive, Request.Dir, Request.Item, Request.Decompressors,
                     Request.Events, Request.Count);
  return Pump(stages,
              {Request.Item, Request.Dest, Request.Events, Request.Count, Request.StartPosition});
}

TDecodeOutcome DecodeItemData(TItemData& Data, const TDirItem& Item, TStream& Dest,
                              TMethodDecompressors& Decompressors, TZADecoderEvents& Events) {
  TItemStages stages(Data, Item, Decompressors, Events);
  return Pump(stages, {Item, Dest, Events});
}

}  // namespace morvane
