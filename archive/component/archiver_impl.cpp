// The state behind the component: the checks of its state, opening and
// closing bookkeeping, and the batches run under the process-wide lock.
#include "archive/component/archiver_impl.h"

#include "archive/directory/dir_manager.h"
#include "base/field_guard.h"
#include "morvane/exception.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/za_str_func.h"

namespace morvane {

namespace {

// The one lock of all batch operations in the process. It lives as long as
// the program, so archivers destroyed during static destruction still find it.
CriticalSection& FCSect() {
  static auto* section = new CriticalSection();
  return *section;
}

// Holds the process-wide batch lock for its lifetime.
class TBatchLock {
 public:
  TBatchLock() { FCSect().Enter(); }
  ~TBatchLock() { FCSect().Leave(); }
  TBatchLock(const TBatchLock&) = delete;
  TBatchLock& operator=(const TBatchLock&) = delete;
};

constexpr uint16_t kValidityOpenMode = fmOpenRead | fmShareDenyNone;

// Marks a batch as running for its lifetime: handlers that try to open,
// close or rename the archive meanwhile are refused.
class TBusyScope {
 public:
  explicit TBusyScope(TZAArchiverImpl& Impl) : impl_(Impl) { ++impl_.FBusy; }
  ~TBusyScope() { --impl_.FBusy; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  TZAArchiverImpl& impl_;
};

}  // namespace

// --- The state behind the component ------------------------------------------------

void TZAArchiverImpl::CheckInactive() const {
  if (!FActive) throw EZAException(neArchiveNotOpen, &Owner);
}

void TZAArchiverImpl::CheckInUpdate() const {
  if (FUpdateCount > 0) throw EZAException(neInUpdate, &Owner);
}

void TZAArchiverImpl::CheckNotBusy(const char16_t* Operation) const {
  if (FBusy > 0) throw ZAPlainError(peArchiveBusy, {std::u16string(Operation)});
}

TZASelector TZAArchiverImpl::Selector() {
  CheckInactive();
  return TZASelector(Reader.Directory()->CDir, FOptions, FFileMasks, FExclusionMasks);
}

void TZAArchiverImpl::Opened() {
  FActive = true;
  if (Handlers.FAfterOpen) Handlers.FAfterOpen(Owner);
}

void TZAArchiverImpl::CloseOpenArchive() {
  if (FActive) {
    try {
      // Without its directory a new archive would be no archive at all.
      Reader.SaveDirIfBlank();
    } catch (...) {
      // Closing never raises.
    }
  }
  FActive = false;
  FUpdateCount = 0;
  Reader.Close();
}

void TZAArchiverImpl::ProcessTaggedFiles(TZAProcessOperation Operation, int32_t TaggedFile) {
  TBatchLock lock;
  TBusyScope busy(*this);
  const TZABatchOutcome outcome = Extractor.ProcessTaggedFiles(Operation, TaggedFile);
  FLastBatch = {outcome.Done, outcome.Skipped, outcome.Failed, outcome.Aborted, outcome.Cancelled};
  if (outcome.Cancelled || outcome.Aborted) Owner.CancelUpdate();
}

// The extractions into memory start afresh: a cancel left over from an
// earlier batch must not stop them.
void TZAArchiverImpl::ExtractNamedItem(const std::u16string& FileName, TStream& Dest, int32_t Count,
                                       int64_t StartPosition, bool WithEvents) {
  CheckInactive();
  CheckInUpdate();
  TBusyScope busy(*this);
  TFieldGuard<bool> recurseOff(FOptions.Recurse, false);
  TZASelector selector = Selector();
  Extractor.ExtractNamed(selector, FileName, Dest, Count, StartPosition, WithEvents);
}

// Items rebuilt from local headers count only when they test sound. A
// failing item makes the answer false: nobody is asked about it, and an
// abort must not pass for a clean test.
bool TZAArchiverImpl::RebuiltItemsTestSound() {
  TFieldGuard<bool> rebuild(Reader.OpenCorruptedArchivesSetting(), true);
  bool itemFailed = false;
  TFieldGuard<TZAProcessFileFailureEvent> failures(
      Handlers.FOnProcessFileFailure,
      [&itemFailed](TZABaseArchiver&, const std::u16string&, TZAProcessOperation, int32_t, int32_t,
                    const std::u16string&, TZAAction& action) {
        itemFailed = true;
        action = fxaAbort;
      });
  bool valid = false;
  try {
    Owner.OpenArchive(kValidityOpenMode);
    Owner.TestFiles(WildCardAnyFile, DefaultSearchAttr, u"");
    valid = !itemFailed;
  } catch (const std::exception&) {
    valid = false;
  }
  Owner.CloseArchive();
  return valid;
}

}  // namespace morvane
