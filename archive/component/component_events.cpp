/*
 * Translates what the core reports or asks into calls of the component's DoOn dispatchers, and
 * returns what the handlers leave in the arguments as plain results. Item and batch events end in
 * Dispatched, so that options changed by a handler reach the core before it goes on; volume
 * requests do not. Item names, the operation for each item and the progress counters are kept
 * between calls and belong to one open directory. The initial value of each answer decides what
 * happens when no handler changes it.
 */
#include "archive/component/component_events.h"

#include "archive/component/archiver_impl.h"
#include "archive/directory/dir_manager.h"
#include "archive/extract/batch.h"
#include "morvane/file_helpers.h"
#include "morvane/zip_archiver.h"

namespace morvane {

// Caches both spellings of one item's name, so repeated progress events do not convert it again.
// The key is the item number alone, so the cache must be dropped when another directory is opened.
void TComponentEvents::Name(int32_t ItemNo) {
  if (ItemNo == namedItem_) return;
  storedName_.assign(impl_.Reader.Directory()->CDir.GetItemPtr(ItemNo).Name());
  shownName_ = ZAToBackslashes(storedName_);
  namedItem_ = ItemNo;
}

// The reference points into the shared cache, and asking for another item changes its text.
const std::u16string& TComponentEvents::StoredName(int32_t ItemNo) {
  Name(ItemNo);
  return storedName_;
}

const std::u16string& TComponentEvents::ShownName(int32_t ItemNo) {
  Name(ItemNo);
  return shownName_;
}

// A probing batch leaves the counters alone, so the progress shown is not disturbed by it.
void TComponentEvents::Count(const TZABatch& Batch) {
  if (!Batch.Probe()) SetCounters(Batch.ItemsDone(), Batch.ItemCount());
}

// The core reads FSettings, not FOptions. Without this copy a handler's change would wait until
// the next batch.
void TComponentEvents::Dispatched() { impl_.SyncSettings(); }

bool TComponentEvents::BatchStarting(const TZABatch& Batch) {
  Count(Batch);
  bool cancel = false;
  owner_.DoOnOverallProgress(0.0, Batch.Operation(), ppStart, cancel);
  Dispatched();
  return cancel;
}

// Starts from the batch's own state, so the handler sees an earlier cancel, and returns whatever
// value the event leaves.
bool TComponentEvents::BatchEnding(const TZABatch& Batch, bool Cancelled) {
  Count(Batch);
  bool cancel = Cancelled;
  owner_.DoOnOverallProgress(100.0, Batch.Operation(), ppEnd, cancel);
  Dispatched();
  return cancel;
}

// The table gets one entry per directory item on first use, with poAdd for items not yet reached.
// Later batches overwrite only the entries of their own items.
void TComponentEvents::TurnTo(int32_t ItemNo, const TZABatch& Batch) {
  Count(Batch);
  if (operations_.empty()) operations_.resize(impl_.Reader.Directory()->CDir.Count(), poAdd);
  operations_[ItemNo] = Batch.Operation();
}

// Items are processed unless a handler says no.
bool TComponentEvents::ConfirmItem(int32_t ItemNo, const TZABatch& Batch) {
  bool confirm = true;
  owner_.DoOnConfirmProcessFile(ShownName(ItemNo), Batch.Operation(), confirm);
  Dispatched();
  return confirm;
}

bool TComponentEvents::ItemStarting(int32_t ItemNo, const TZABatch& Batch, bool Cancelled) {
  bool cancel = Cancelled;
  owner_.DoOnFileProgress(StoredName(ItemNo), 0.0, Batch.Operation(), ppStart, cancel);
  Dispatched();
  return cancel;
}

bool TComponentEvents::ItemEnding(int32_t ItemNo, const TZABatch& Batch, bool Cancelled) {
  bool cancel = Cancelled;
  owner_.DoOnFileProgress(StoredName(ItemNo), 100.0, Batch.Operation(), ppEnd, cancel);
  Dispatched();
  return cancel;
}

// With no handler deciding otherwise the failure is ignored. MessageOf adds the component's name
// where the failure calls for it.
TZAAction TComponentEvents::ItemFailed(int32_t ItemNo, const TZABatch& Batch,
                                       const TZAFailure& Failure) {
  TZAAction action = fxaIgnore;
  owner_.DoOnProcessFileFailure(ShownName(ItemNo), Batch.Operation(), Failure.NativeError,
                                Failure.ErrorCode, impl_.MessageOf(Failure), action);
  Dispatched();
  return action;
}

// The fraction and the percentages are computed as they always were, in
// floating point, from the bytes.
bool TComponentEvents::ItemProgress(const TZAProgress& Progress, const TZABatch& Batch,
                                    bool Cancelled) {
  // Counting comes before the check for disabled progress, so the counters stay current even when
  // no event is raised.
  Count(Batch);
  bool cancel = Cancelled;
  if (!progressEnabled_) return cancel;
  // With 50 of 200 bytes done the fraction is 0.25 and the file stands at 25 percent. If
  // processedFileNo_ is 1 and processedFileCount_ is 4, the overall figure is (0.25 + 1) / 4 * 100
  // = 31.25.
  const double fraction = static_cast<double>(Progress.Done) / static_cast<double>(Progress.Total);
  // When TurnTo has not filled the table, the operation is reported as poAdd.
  const TZAProcessOperation operation = operations_.empty() ? poAdd : operations_[Progress.ItemNo];
  owner_.DoOnFileProgress(StoredName(Progress.ItemNo), fraction * 100.0, operation, ppProcess,
                          cancel);
  // A cancel given in the file event suppresses the overall event of the same step.
  if (!cancel) {
    owner_.DoOnOverallProgress((fraction + processedFileNo_) / processedFileCount_ * 100.0,
                               operation, ppProcess, cancel);
  }
  Dispatched();
  return cancel;
}

// Proposed is a copy that the event works on, and it goes back to the core with whatever name and
// attributes it then holds.
TZAOutputName TComponentEvents::ExtractFile(int32_t ItemNo, TZAOutputName Proposed) {
  owner_.DoOnExtractFile(Proposed.Name, Proposed.Attributes,
                         std::string(impl_.Reader.Directory()->CDir.GetItemPtr(ItemNo).Comment()));
  Dispatched();
  return Proposed;
}

std::optional<std::u16string> TComponentEvents::ConfirmOverwrite(int32_t,
                                                                 const std::u16string& OutputName,
                                                                 const std::u16string& Existing) {
  // The handler starts from the existing file's name and may put another destination in its place.
  std::u16string dest = Existing;
  // Refusal is the default: without a confirmation the result is empty.
  bool confirm = false;
  owner_.DoOnConfirmOverwrite(OutputName, dest, confirm);
  // The built-in prompt's No to All and Yes to All change the overwrite
  // mode for the items after this one.
  Dispatched();
  if (!confirm) return std::nullopt;
  return dest;
}

TZAPasswordAnswer TComponentEvents::Password(int32_t ItemNo, const TZABatch&,
                                             const std::string& Failed) {
  // The answer starts as the password that just failed, so an event that changes nothing hands the
  // same one back.
  TZAPasswordAnswer answer{Failed, false};
  // The name as stored: the password event takes it unconverted.
  owner_.DoOnPassword(StoredName(ItemNo), answer.Password, answer.Skip);
  Dispatched();
  return answer;
}

// Tells only whether a handler is installed, not whether it would supply a password.
bool TComponentEvents::PasswordAnsweredByProgram() const { return bool(owner_.OnPassword()); }

TZADiskFullAnswer TComponentEvents::DiskFull() {
  // The default is to retry, so a handler has to cancel explicitly to end the wait for space.
  bool cancel = false;
  // Volume number -1: the destination is not a volume (handlers see 0).
  owner_.DoOnDiskFull(-1, owner_.FileName(), cancel);
  Dispatched();
  return cancel ? TZADiskFullAnswer::kCancel : TZADiskFullAnswer::kRetry;
}

// Here cancel starts as true, so the request fails unless the event clears it. The name is passed
// by value, and the possibly edited copy is the result.
std::optional<std::u16string> TComponentEvents::RequestFirstVolume(std::u16string VolumeFileName) {
  bool cancel = true;
  owner_.DoOnRequestFirstVolume(VolumeFileName, cancel);
  if (cancel) return std::nullopt;
  return VolumeFileName;
}

std::optional<std::u16string> TComponentEvents::RequestLastVolume(std::u16string VolumeFileName) {
  bool cancel = true;
  owner_.DoOnRequestLastVolume(VolumeFileName, cancel);
  if (cancel) return std::nullopt;
  return VolumeFileName;
}

// Follows the same pattern as the first and last volume, with the number telling the handler which
// part is wanted.
std::optional<std::u16string> TComponentEvents::RequestMiddleVolume(int32_t VolumeNumber,
                                                                    std::u16string VolumeFileName) {
  bool cancel = true;
  owner_.DoOnRequestMiddleVolume(VolumeNumber, VolumeFileName, cancel);
  if (cancel) return std::nullopt;
  return VolumeFileName;
}

}  // namespace morvane
