// The state behind the component: the checks of its state, opening and
// closing bookkeeping, and the batches run under the process-wide lock.
#include "archive/component/archiver_impl.h"

#include "archive/directory/dir_manager.h"
#include "archive/extract/batch.h"
#include "archive/extract/stream_sink.h"
#include "base/field_guard.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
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
// close or rename the archive, or to start another batch, are refused
// meanwhile.
class TBusyScope {
 public:
  explicit TBusyScope(TZAArchiverImpl& Impl) : impl_(Impl) { ++impl_.FBusy; }
  ~TBusyScope() { --impl_.FBusy; }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  TZAArchiverImpl& impl_;
};

// Batch is the archiver's batch for the scope's lifetime: its password is
// the one in force, and stays so after it.
class TRunningBatch {
 public:
  TRunningBatch(TZAArchiverImpl& Impl, TZABatch& Batch) : impl_(Impl), batch_(Batch) {
    impl_.FBatch = &Batch;
  }
  ~TRunningBatch() {
    impl_.FPassword = batch_.Password();
    impl_.FBatch = nullptr;
  }
  TRunningBatch(const TRunningBatch&) = delete;
  TRunningBatch& operator=(const TRunningBatch&) = delete;

 private:
  TZAArchiverImpl& impl_;
  TZABatch& batch_;
};

}  // namespace

bool ZANamesComponent(TZANativeError Native) {
  switch (Native) {
    case neInvalidCheckSum:
    case neArchiveNotFound:
    case neItemNotFound:
    case neItemIndexOutOfBounds:
    case neCannotCreateFile:
    case neCannotCreateDir:
    case neVolumeRequestCancelled:
    case neArchiveDamaged:
    case neOverlappingItem:
    case neOutputCollision:
    case neUnknownCharset:
      return true;
    default:
      return false;
  }
}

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
  return TZASelector(Reader.Directory()->CDir,
                     {FOptions.Recurse, FOptions.StorePath, FOptions.SearchAttr}, FFileMasks,
                     FExclusionMasks);
}

void TZAArchiverImpl::Opened() {
  FActive = true;
  FTags.Clear();
  Events.ForgetItems();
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
  FTags.Clear();
  Events.ForgetItems();
  Reader.Close();
}

void TZAArchiverImpl::SyncSettings() {
  FSettings.OverwriteMode = FOptions.OverwriteMode;
  FSettings.CreateDirs = FOptions.CreateDirs;
  FSettings.ReplaceReadOnly = FOptions.ReplaceReadOnly;
  FSettings.SetAttributes = FOptions.SetAttributes;
  FSettings.FlushBuffers = FOptions.FlushBuffers;
  FSettings.RestoreSymLinks = FOptions.RestoreSymLinks;
}

std::string& TZAArchiverImpl::PasswordInForce() {
  return FBatch != nullptr ? FBatch->Password() : FPassword;
}

std::u16string TZAArchiverImpl::MessageOf(const TZAFailure& Failure) const {
  if (Failure.Named || !ZANamesComponent(Failure.NativeError) || Owner.Name().empty())
    return Failure.Message;
  return Owner.Name() + u": " + Failure.Message;
}

void TZAArchiverImpl::ProcessTaggedFiles(TZAProcessOperation Operation, int32_t TaggedFile) {
  TBatchLock lock;
  const TBusyScope busy(*this);
  SyncSettings();
  Events.EnableProgress(true);
  TZABatch batch(Operation, TaggedFile == -1 ? FTags : TZASelection::Of(TaggedFile), FPassword);
  const TRunningBatch running(*this, batch);
  const TZABatchOutcome outcome = AsComponent([&] { return Extractor.Run(batch); });
  FLastBatch = {outcome.Done, outcome.Skipped, outcome.Failed, outcome.Aborted, outcome.Cancelled};
  if (outcome.Cancelled || outcome.Aborted) Owner.CancelUpdate();
}

// The extractions into memory start afresh: a cancel left over from an
// earlier batch must not stop them.
void TZAArchiverImpl::ExtractNamedItem(const std::u16string& FileName, TStream& Dest, int32_t Count,
                                       int64_t StartPosition, bool WithEvents) {
  CheckNotBusy(u"extract from");
  CheckInactive();
  CheckInUpdate();
  const TBusyScope busy(*this);
  SyncSettings();
  const TFieldGuard<bool> recurseOff(FOptions.Recurse, false);
  Events.EnableProgress(WithEvents);
  Events.SetCounters(0, Events.ItemCount());
  bool cancel = false;
  if (WithEvents) Owner.DoOnOverallProgress(0.0, poExtract, ppStart, cancel);
  int32_t itemNo = 0;
  if (!Selector().GetFileCendralDirItemNo(FileName, itemNo))
    throw EZAException(neItemNotFound, {FileName}, &Owner);
  Events.SetCounters(0, 1);
  TZABatch batch(poExtract, TZASelection::Of(itemNo), FPassword);
  batch.SetCancelled(cancel);
  const TRunningBatch running(*this, batch);
  TZAStreamSink sink(Dest);
  AsComponent([&] { Extractor.Decode(batch, itemNo, sink, Count, StartPosition); });
  if (!WithEvents) return;
  cancel = batch.Cancelled();
  Owner.DoOnFileProgress(Reader.Directory()->CDir.GetItemPtr(itemNo).Name(), 100.0, poExtract,
                         ppEnd, cancel);
  Owner.DoOnOverallProgress(100.0, poExtract, ppEnd, cancel);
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
