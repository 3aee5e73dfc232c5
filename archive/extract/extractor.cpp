// The batch loop of extraction and test, and the decoding of one item.
#include "archive/extract/extractor.h"

#include "archive/directory/dir_manager.h"
#include "archive/extract/decode_ahead.h"
#include "archive/extract/extract_events.h"
#include "archive/extract/folder_times.h"
#include "archive/extract/indexed_decode.h"
#include "archive/extract/written_outputs.h"
#include "archive/reader/archive_reader.h"
#include "archive/select/selector.h"
#include "base/field_guard.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

// Keeps the folders that confined creation opens for the batch's length.
class TFolderHold {
 public:
  explicit TFolderHold(Platform& APlatform) : platform_(APlatform) {
    platform_.HoldConfinedFolders();
  }
  ~TFolderHold() { platform_.ReleaseConfinedFolders(); }
  // A copy would release the hold a second time when it is destroyed, so copying is ruled out.
  TFolderHold(const TFolderHold&) = delete;
  TFolderHold& operator=(const TFolderHold&) = delete;

 private:
  Platform& platform_;
};

int32_t CountTagged(TZADirArray& dir) {
  int32_t count = 0;
  for (int32_t i = 0; i < dir.Count(); ++i) count += dir.GetItemPtr(i).Tagged;
  return count;
}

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

}  // namespace

TZAExtractor::TZAExtractor(Platform& APlatform, TZAArchiveReader& Reader, const TZAOptions& Options,
                           TZAExtractEvents& Events, const TComponent* Reporter)
    : platform_(APlatform),
      reader_(Reader),
      options_(Options),
      events_(Events),
      reporter_(Reporter) {}

TZAExtractor::~TZAExtractor() = default;

TZABatchOutcome TZAExtractor::ProcessTaggedFiles(TZAProcessOperation Operation,
                                                 int32_t TaggedFile) {
  // Declared first and so destroyed last: the folders stay held until folderTimes.Apply has run,
  // and they are released too when a stream error leaves the function.
  const TFolderHold folders(platform_);
  TFolderTimes folderTimes;
  // Each guard is declared after the local record its field points to, so it is destroyed before
  // that record is.
  TFieldGuard<TFolderTimes*> batchTimes(folderTimes_, &folderTimes);
  TFieldGuard<std::u16string> batchBase(madeBase_, std::u16string());
  TWrittenOutputs writtenOutputs;
  TFieldGuard<TWrittenOutputs*> batchOutputs(writtenOutputs_, &writtenOutputs);
  TZADirArray& dir = reader_.Directory()->CDir;
  const bool single = TaggedFile != -1;
  processedFileNo_ = 0;
  // Set before the first item runs, because ItemProgress divides by it.
  processedFileCount_ = single ? 1 : CountTagged(dir);
  progressCancel_ = false;
  progressEnabled_ = true;
  events_.OverallProgress(0.0, Operation, ppStart, progressCancel_);

  TZAAction action = fxaIgnore;
  TZABatchOutcome outcome;
  // A cancel from the start event skips the items, the folder times and the end event alike.
  if (!progressCancel_) {
    // With a single item the loop starts there and leaves after one pass, but the item still has
    // to be tagged. A negative or too large number runs nothing and leaves the counts at zero.
    for (int32_t i = single ? TaggedFile : 0; i >= 0 && i < dir.Count(); ++i) {
      TDirItem& item = dir.GetItemPtr(i);
      if (item.Tagged) {
        item.Operation = Operation;
        events_.ItemStarting(i);
        const TZAItemResult result = ProcessItem(i, Operation, action);
        // Leaves before counting, so a cancelled item gets no ItemFinished event. An item whose
        // failure was answered with abort is counted and reported first, and ends the loop below.
        if (result == TZAItemResult::irCancelled) break;
        CountResult(outcome, result);
        events_.ItemFinished(i, result);
        if (action == fxaAbort || progressCancel_) break;
      }
      if (single) break;
    }
    // Runs after a cancel or an abort as well, so folders that were already filled still get their
    // times.
    folderTimes.Apply(platform_);
    const bool cancelled = progressCancel_;
    events_.OverallProgress(100.0, Operation, ppEnd, progressCancel_);
    progressCancel_ = progressCancel_ || cancelled;
  }
  outcome.Cancelled = progressCancel_;
  outcome.Aborted = action == fxaAbort;
  return outcome;
}

// Runs one item, again as long as the failure event answers retry.
TZAItemResult TZAExtractor::ProcessItem(int32_t ItemNo, TZAProcessOperation Operation,
                                        TZAAction& Action) {
  const std::u16string fName =
      ZAToBackslashes(std::u16string(reader_.Directory()->CDir.GetItemPtr(ItemNo).Name));
  TZAItemResult result = TZAItemResult::irFailed;
  do {
    // Reset on every round: a retry answer left over from a failed attempt would otherwise run the
    // item again after it had succeeded.
    Action = fxaIgnore;
    try {
      result = AttemptItem(ItemNo, Operation, fName);
    } catch (const EZAException& e) {
      result = TZAItemResult::irFailed;
      events_.ProcessFileFailure(fName, Operation, e.NativeError, e.ErrorCode, e.Message(), Action);
    } catch (const EStreamError& e) {
      // With the setting off, the error passes through ProcessTaggedFiles, which then neither sets
      // the folder times nor sends the end event.
      if (!streamErrorsFailItems_) throw;
      result = TZAItemResult::irFailed;
      events_.ProcessFileFailure(fName, Operation, neInvalidCheckSum,
                                 ZANativeToErrorCode[neInvalidCheckSum].ErrorCode, e.Message(),
                                 Action);
    }
  } while (Action == fxaRetry);
  return result;
}

TZAItemResult TZAExtractor::AttemptItem(int32_t ItemNo, TZAProcessOperation Operation,
                                        const std::u16string& ItemName) {
  bool confirm = true;
  events_.ConfirmProcessFile(ItemName, Operation, confirm);
  if (!confirm) return TZAItemResult::irPassedOver;
  // Kept from the first item on, so a later change of the process's current folder does not
  // scatter the outputs. GetSlashedDir uses it only while baseDir_ is empty.
  if (currentDir_.empty()) currentDir_ = platform_.CurrentDir();
  const std::u16string path = GetSlashedDir(baseDir_, currentDir_);
  const std::u16string name(reader_.Directory()->CDir.GetItemPtr(ItemNo).Name);

  events_.FileProgress(name, 0.0, Operation, ppStart, progressCancel_);
  if (progressCancel_) return TZAItemResult::irCancelled;
  // Only a decode of this item may tell that its password was skipped.
  skipFile_ = false;
  // Stays true for a test, so an item that decodes intact ends as irDone; only ExtractTaggedFile
  // can turn it false.
  bool written = true;
  if (Operation == poExtract) written = ExtractTaggedFile(ItemNo, ItemName, path);
  if (Operation == poTest) TestTaggedFile(ItemNo);
  // The end event gets the flag by reference and its handler could clear it, so a cancel made
  // during the decode is remembered here and put back.
  const bool cancelled = progressCancel_;
  events_.FileProgress(name, 100.0, Operation, ppEnd, progressCancel_);
  progressCancel_ = progressCancel_ || cancelled;
  // A cancel that arrives with the end event counts as well, even though the item's decode has
  // finished by then.
  if (progressCancel_) return TZAItemResult::irCancelled;
  // Skipped or not, the item is behind: the overall progress counts it.
  ++processedFileNo_;
  // A skipped encrypted item was not done.
  if (skipFile_) return TZAItemResult::irPasswordSkipped;
  return written ? TZAItemResult::irDone : TZAItemResult::irPassedOver;
}

void TZAExtractor::TestTaggedFile(int32_t ItemNo) {
  // A folder has no content to decode. Returning normally makes it count as done.
  if ((reader_.Directory()->CDir.GetItemPtr(ItemNo).CentralDir.externalAttr & faDirectory) != 0)
    return;
  // The decoded bytes go nowhere; a damaged item shows through the exception that TakeOutcome
  // raises.
  TNullStream discard;
  DecodeWhole(ItemNo, discard);
}

// A decode of one item outside a batch starts afresh.
void TZAExtractor::StartSingleItem(bool Events) {
  progressCancel_ = false;
  progressEnabled_ = Events;
  processedFileNo_ = 0;
  if (Events) events_.OverallProgress(0.0, poExtract, ppStart, progressCancel_);
}

void TZAExtractor::ExtractNamed(TZASelector& Selector, const std::u16string& FileName,
                                TStream& Dest, int32_t Count, int64_t StartPosition, bool Events) {
  StartSingleItem(Events);
  // The start event has already gone out here, so a name that is not found raises after it and no
  // end event follows.
  int32_t itemNo = 0;
  if (!Selector.GetFileCendralDirItemNo(FileName, itemNo))
    throw EZAException(neItemNotFound, {FileName}, reporter_);
  processedFileCount_ = 1;
  ExtractItem(itemNo, Dest, Count, StartPosition);
  if (!Events) return;
  events_.FileProgress(std::u16string(reader_.Directory()->CDir.GetItemPtr(itemNo).Name), 100.0,
                       poExtract, ppEnd, progressCancel_);
  events_.OverallProgress(100.0, poExtract, ppEnd, progressCancel_);
}

TZAItemResult TZAExtractor::ExtractIndexed(int32_t ItemNo, TStream& Dest) {
  StartSingleItem(true);
  processedFileCount_ = 1;
  if (!progressCancel_) ExtractItem(ItemNo, Dest, 0, 0);
  // Tested before skipFile_, which still holds an earlier item's answer when the start event
  // cancelled and ExtractItem never ran.
  if (progressCancel_) return TZAItemResult::irCancelled;
  return skipFile_ ? TZAItemResult::irPasswordSkipped : TZAItemResult::irDone;
}

void TZAExtractor::ExtractItem(int32_t ItemNo, TStream& Dest, int32_t Count,
                               int64_t StartPosition) {
  skipFile_ = false;
  // The extractor passes itself as the decoder's events, so progress, disk-full and password
  // questions come back to the methods below while this call runs. Count 0 with StartPosition 0
  // decodes the whole item.
  TakeOutcome(DecodeIndexedItem(reader_, *reader_.Directory(), ItemNo, Dest, decompressors_, *this,
                                Count, StartPosition, reporter_));
}

void TZAExtractor::DecodeWhole(int32_t ItemNo, TStream& Dest) {
  if (decodeAhead_ && decodeAhead_->Takes(ItemNo)) {
    skipFile_ = false;
    // When the workers have no result to give, control falls through to the ordinary decode at the
    // end.
    if (std::optional<TZADecodeAhead::TDecoded> decoded = decodeAhead_->Take(ItemNo, password_)) {
      const TMemoryStream* data = decoded->Data.get();
      // Written before TakeOutcome can raise, so Dest holds the data of a damaged item too. An
      // item without data counts as written.
      const bool written =
          !data || decoded->Size == 0 || WriteWithDiskFull(Dest, data->Memory(), decoded->Size);
      // Only after the write, since data points into the buffer given back here.
      if (data) decodeAhead_->Recycle(std::move(decoded->Data));
      // A write the user gave up on has cancelled the batch.
      if (written) TakeOutcome(decoded->Outcome);
      return;
    }
  }
  ExtractItem(ItemNo, Dest, 0, 0);
}

void TZAExtractor::TakeOutcome(const TDecodeOutcome& Outcome) {
  skipFile_ = Outcome.Skipped;
  // Only ever adds a cancel; an outcome without one does not clear a cancel made earlier.
  progressCancel_ = progressCancel_ || Outcome.Cancelled;
  // A decode that was cancelled or skipped is not intact either, but that is no checksum failure,
  // so neither raises. With extractCorruptedFiles_ set, a damaged item passes here and ends as
  // done.
  if (!Outcome.Intact && !progressCancel_ && !extractCorruptedFiles_ && !skipFile_)
    throw EZAException(neInvalidCheckSum, reporter_);
}

// --- What the decoder reports and asks --------------------------------------------

void TZAExtractor::ItemProgress(const TDirItem& Item, double Fraction, bool& Cancel) {
  if (progressEnabled_) {
    events_.FileProgress(std::u16string(Item.Name), Fraction * 100.0, Item.Operation, ppProcess,
                         progressCancel_);
    // Once the file event has cancelled, the overall event is left out, so its handler cannot
    // clear the flag.
    if (!progressCancel_) {
      // With two of four items behind and the third half decoded, this reports (0.5 + 2) / 4 * 100
      // = 62.5.
      events_.OverallProgress((Fraction + processedFileNo_) / processedFileCount_ * 100.0,
                              Item.Operation, ppProcess, progressCancel_);
    }
  }
  // Handed back even with events off, so a cancel from the disk-full question still stops the
  // decoder.
  Cancel = progressCancel_;
}

bool TZAExtractor::WriteWithDiskFull(TStream& Dest, const void* Data, int64_t Count) {
  const int64_t position = Dest.Position();
  // A short write is undone by going back to the start position and writing the whole block again.
  // If 400 of 1000 bytes fit at position 5000, the stream returns from 5400 to 5000 and all 1000
  // are tried anew. A handler that leaves cancel false therefore asks for another try.
  while (Dest.Write(Data, Count) < Count) {
    bool cancel = false;
    // Volume number -1: the destination is not a volume (handlers see 0).
    events_.DiskFull(-1, reader_.Volumes().FileName(), cancel);
    if (cancel) {
      progressCancel_ = true;
      return false;
    }
    Dest.SetPosition(position);
  }
  return true;
}

bool TZAExtractor::AskPassword(const TDirItem& Item) {
  // Copied first, because the event overwrites password_ in place. The answer stays in force for
  // the items that follow.
  const std::string failed = password_;
  skipFile_ = false;
  events_.Password(std::u16string(Item.Name), password_, skipFile_);
  // The workers need the new password too, for the items they decode ahead.
  if (decodeAhead_) decodeAhead_->UsePassword(password_);
  // A program that hands back the password that just failed would be asked
  // forever: its answer counts as a skip. A person at the built-in prompt
  // may well retype the same password and is asked again.
  if (events_.PasswordAnsweredByProgram() && !skipFile_ && password_ == failed) skipFile_ = true;
  return !skipFile_;
}

TAesKeyCache& TZAExtractor::AesKeyCache() { return reader_.KeyCache(); }

}  // namespace morvane
