// The batch loop of extraction and test, and the decoding of one item.
#include "archive/extract/extractor.h"

#include <optional>
#include <system_error>

#include "archive/directory/dir_manager.h"
#include "archive/directory/host_system.h"
#include "archive/extract/background_writer.h"
#include "archive/extract/batch.h"
#include "archive/extract/decode_ahead.h"
#include "archive/extract/extract_settings.h"
#include "archive/extract/file_system_sink.h"
#include "archive/extract/indexed_decode.h"
#include "archive/extract/output_sink.h"
#include "archive/reader/archive_reader.h"
#include "base/field_guard.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

// A cancelled item goes into no counter, so the three counts can add up to less than the number of
// tagged items.
void CountResult(TZABatchOutcome& outcome, TZAItemResult result) {
  switch (result) {
    case TZAItemResult::irDone:
      ++outcome.Done;
      break;
    case TZAItemResult::irPassedOver:
    case TZAItemResult::irPasswordSkipped:
      ++outcome.Skipped;
      break;
    case TZAItemResult::irFailed:
      ++outcome.Failed;
      break;
    case TZAItemResult::irCancelled:
      break;
  }
}

// The items of a batch's selection, in its order.
class TSelectionFeed final : public TZAItemFeed {
 public:
  explicit TSelectionFeed(const TZASelection& Items) : items_(Items.Items()) {}

  bool Next(int32_t& ItemNo) override {
    if (next_ == items_.size()) return false;
    ItemNo = items_[next_++];
    return true;
  }

 private:
  const std::vector<int32_t>& items_;
  size_t next_ = 0;
};

}  // namespace

TZAExtractor::TZAExtractor(Platform& APlatform, TZAArchiveReader& Reader, TZABatchEvents& Events,
                           const TZAExtractSettings& Settings)
    : platform_(APlatform),
      reader_(&Reader),
      indexed_(std::in_place, Reader),
      items_(*indexed_),
      events_(Events),
      settings_(Settings) {}

TZAExtractor::TZAExtractor(Platform& APlatform, TZAItemSource& Items, TZABatchEvents& Events,
                           const TZAExtractSettings& Settings)
    : platform_(APlatform), reader_(nullptr), items_(Items), events_(Events), settings_(Settings) {}

TZAExtractor::~TZAExtractor() = default;

const TZADirectory& TZAExtractor::Dir() const { return items_.Directory(); }

TZABatchOutcome TZAExtractor::Run(TZABatch& Batch, unsigned Threads, TZAItemFeed* Feed) {
  // The batch's state is the batch's: the extractor points at it while it
  // runs.
  const TFieldGuard<TZABatch*> batch(batch_, &Batch);
  std::optional<TZAFileSystemSink> files;
  const bool extract = Batch.Operation() == poExtract;
  if (extract) files.emplace(platform_, settings_, Batch);
  const TFieldGuard<TZAFileSystemSink*> sink(files_, files ? &*files : nullptr);
  std::optional<TZADecodeAhead> workers;
  if (Threads != 1 && reader_ && !Feed) {
    if (extract && currentDir_.empty()) currentDir_ = platform_.CurrentDir();
    const std::u16string base = GetSlashedDir(settings_.BaseDir, currentDir_);
    workers.emplace(
        *reader_, Batch.Operation(), ItemsWorthDecodingAhead(Batch), Batch.Password(),
        TZAAheadOptions{
            .Threads = Threads,
            .ReportProgress = events_.WatchesProgress(),
            .Sink = files ? &*files : nullptr,
            .FinishStaged = files && !events_.SetsOutputAttributes() && files->FinishesStaged(base),
            .SetAttributes = settings_.SetAttributes,
        });
    // The base as the first item would find it: made already, or made then.
    if (extract && platform_.DirectoryExists(base)) workers->StageIn(base);
  }
  const TFieldGuard<TZADecodeAhead*> ahead(ahead_, workers ? &*workers : nullptr);
  const TFieldGuard<bool> beside(writeBeside_, Threads != 1);
  Batch.SetCancelled(events_.BatchStarting(Batch));

  TZAAction action = fxaIgnore;
  TZABatchOutcome outcome;
  if (!Batch.Cancelled()) {
    TSelectionFeed selection(Batch.Items());
    TZAItemFeed& feed = Feed ? *Feed : selection;
    for (int32_t itemNo = 0; feed.Next(itemNo);) {
      events_.TurnTo(itemNo, Batch);
      const TZAItemResult result = ProcessItem(itemNo, action);
      if (result == TZAItemResult::irCancelled) break;
      CountResult(outcome, result);
      events_.ItemFinished(itemNo, result,
                           result == TZAItemResult::irFailed && failure_ ? &*failure_ : nullptr);
      if (action == fxaAbort || Batch.Cancelled()) break;
    }
    if (files) files->ApplyFolderTimes();
    const bool cancelled = Batch.Cancelled();
    Batch.SetCancelled(events_.BatchEnding(Batch, cancelled) || cancelled);
  }
  outcome.Cancelled = Batch.Cancelled();
  outcome.Aborted = action == fxaAbort;
  return outcome;
}

// Runs one item, again as long as the failure event answers retry.
TZAItemResult TZAExtractor::ProcessItem(int32_t ItemNo, TZAAction& Action) {
  TZAItemResult result = TZAItemResult::irFailed;
  failure_.reset();
  do {
    Action = fxaIgnore;
    try {
      result = AttemptItem(ItemNo);
    } catch (const EZAException& e) {
      result = TZAItemResult::irFailed;
      failure_ = ZAFailureOf(e);
      Action = events_.ItemFailed(ItemNo, *batch_, *failure_);
    } catch (const EStreamError& e) {
      if (!settings_.StreamErrorsFailItems) throw;
      result = TZAItemResult::irFailed;
      failure_ = ZAFailureOf(e, neInvalidCheckSum);
      Action = events_.ItemFailed(ItemNo, *batch_, *failure_);
    }
  } while (Action == fxaRetry);
  return result;
}

TZAItemResult TZAExtractor::AttemptItem(int32_t ItemNo) {
  if (!events_.ConfirmItem(ItemNo, *batch_)) return TZAItemResult::irPassedOver;
  if (currentDir_.empty()) currentDir_ = platform_.CurrentDir();
  const std::u16string path = GetSlashedDir(settings_.BaseDir, currentDir_);

  batch_->SetCancelled(events_.ItemStarting(ItemNo, *batch_, batch_->Cancelled()));
  if (batch_->Cancelled()) return TZAItemResult::irCancelled;
  // Only a decode of this item may tell that its password was skipped.
  skipped_ = false;
  bool written = true;
  if (batch_->Operation() == poExtract) written = ExtractTaggedFile(ItemNo, path);
  if (batch_->Operation() == poTest) TestTaggedFile(ItemNo);
  const bool cancelled = batch_->Cancelled();
  batch_->SetCancelled(events_.ItemEnding(ItemNo, *batch_, cancelled) || cancelled);
  if (batch_->Cancelled()) return TZAItemResult::irCancelled;
  // Skipped or not, the item is behind: the overall progress counts it.
  batch_->ItemDone();
  // A skipped encrypted item was not done.
  if (skipped_) return TZAItemResult::irPasswordSkipped;
  return written ? TZAItemResult::irDone : TZAItemResult::irPassedOver;
}

std::vector<int32_t> TZAExtractor::ItemsWorthDecodingAhead(const TZABatch& Batch) const {
  std::vector<int32_t> items;
  for (const int32_t i : Batch.Items().Items()) {
    const TDirItem& item = Dir().CDir.GetItemPtr(i);
    const bool link = settings_.RestoreSymLinks && IsUnixSymLink(item.CentralDir);
    // An item without data is done as soon as it is read: the batch's own.
    if (!item.IsFolder() && item.CompressedSize() > 0 && !(Batch.Operation() == poExtract && link))
      items.push_back(i);
  }
  return items;
}

void TZAExtractor::TestTaggedFile(int32_t ItemNo) {
  if ((Dir().CDir.GetItemPtr(ItemNo).CentralDir.externalAttr & faDirectory) != 0) return;
  if (std::optional<TZADecodeAhead::TClaim> claim = ahead_ ? ahead_->Claim(ItemNo) : std::nullopt;
      claim && HearClaimed(ItemNo, *claim))
    return;
  TNullStream discard;
  ExtractItem(ItemNo, discard, 0, 0);
}

bool TZAExtractor::HearClaimed(int32_t ItemNo, TZADecodeAhead::TClaim& Claim) {
  skipped_ = false;
  item_ = ItemNo;
  const std::optional<TDecodeOutcome> outcome = Claim.Hear(*this);
  if (!outcome) return false;
  TakeOutcome(*outcome);
  return true;
}

TZAItemResult TZAExtractor::Decode(TZABatch& Batch, int32_t ItemNo, TZAOutputSink& Sink,
                                   int32_t Count, int64_t StartPosition) {
  const TFieldGuard<TZABatch*> batch(batch_, &Batch);
  const TFieldGuard<TZADecodeAhead*> ahead(ahead_, nullptr);
  // The directory has the item, or the decoder says it has not (native 16).
  const TDirItem* item =
      ItemNo >= 0 && ItemNo < Dir().CDir.Count() ? &Dir().CDir.GetItemPtr(ItemNo) : nullptr;
  if (item == nullptr) throw EZAException(neItemIndexOutOfBounds, nullptr);
  const std::unique_ptr<TZAItemOutput> output =
      Sink.Prepare({.ItemNo = ItemNo, .Item = *item, .Attributes = item->CentralDir.externalAttr});
  ExtractItem(ItemNo, output->Bytes(), Count, StartPosition);
  if (Batch.Cancelled()) return TZAItemResult::irCancelled;
  if (skipped_) return TZAItemResult::irPasswordSkipped;
  output->Commit();
  return TZAItemResult::irDone;
}

void TZAExtractor::ExtractWhole(int32_t ItemNo, TStream& Dest) {
  // Smaller items decode in less time than a thread takes to start.
  constexpr int64_t kWrittenBesideFrom = 8 << 20;
  std::optional<TZABackgroundWriter> writer;
  if (writeBeside_ && Dir().CDir.GetItemPtr(ItemNo).UncompressedSize() >= kWrittenBesideFrom) {
    try {
      writer.emplace(Dest);
    } catch (const std::system_error&) {
      // Written on this thread, then.
    }
  }
  if (!writer) return ExtractItem(ItemNo, Dest, 0, 0);
  ExtractItem(ItemNo, *writer, 0, 0);
  while (!writer->Finish()) {
    switch (DiskFull()) {
      case TZADiskFullAnswer::kRetry:
        break;
      case TZADiskFullAnswer::kCancel:
        return;
      case TZADiskFullAnswer::kFail:
        throw EZAException(neDiskFull, nullptr);
    }
  }
}

void TZAExtractor::ExtractItem(int32_t ItemNo, TStream& Dest, int32_t Count,
                               int64_t StartPosition) {
  skipped_ = false;
  item_ = ItemNo;
  TakeOutcome(items_.Decode(ItemNo, Dest, decompressors_, *this, Count, StartPosition));
}

void TZAExtractor::TakeOutcome(const TDecodeOutcome& Outcome) {
  skipped_ = Outcome.Skipped;
  batch_->SetCancelled(batch_->Cancelled() || Outcome.Cancelled);
  // A probe takes nothing damaged for done: else every candidate would pass.
  const bool keepDamaged = settings_.ExtractCorruptedFiles && !batch_->Probe();
  if (!Outcome.Intact && !batch_->Cancelled() && !keepDamaged && !skipped_)
    throw EZAException(neInvalidCheckSum, nullptr);
}

// --- What the decoder reports and asks --------------------------------------------

void TZAExtractor::ItemProgress(const TDirItem&, int64_t Done, int64_t Total, bool& Cancel) {
  batch_->SetCancelled(events_.ItemProgress({.ItemNo = item_, .Done = Done, .Total = Total},
                                            *batch_, batch_->Cancelled()));
  Cancel = batch_->Cancelled();
}

// A cancel counts at once: the progress reports that follow see it.
TZADiskFullAnswer TZAExtractor::DiskFull() {
  const TZADiskFullAnswer answer = events_.DiskFull();
  if (answer == TZADiskFullAnswer::kCancel) batch_->SetCancelled(true);
  return answer;
}

std::string& TZAExtractor::Password() { return batch_->Password(); }

bool TZAExtractor::PasswordEventSuppressed() const { return batch_->Probe(); }

bool TZAExtractor::AskPassword(const TDirItem&) {
  const std::string failed = batch_->Password();
  const TZAPasswordAnswer answer = events_.Password(item_, *batch_, failed);
  batch_->Password() = answer.Password;
  if (ahead_) ahead_->UsePassword(batch_->Password());
  // A program that hands back the password that just failed would be asked
  // forever: its answer counts as a skip. A person at the built-in prompt
  // may well retype the same password and is asked again.
  const bool skip =
      answer.Skip || (events_.PasswordAnsweredByProgram() && answer.Password == failed);
  return !skip;
}

TAesKeyCache& TZAExtractor::AesKeyCache() { return items_.KeyCache(); }

}  // namespace morvane
