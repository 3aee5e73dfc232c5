#include "morvane/zip_archiver.h"

#include <algorithm>

#include "archive/component/engine_link.h"
#include "archive/decode/decompressor.h"
#include "archive/directory/dir_manager.h"
#include "archive/extract/file_helpers.h"
#include "archive/reader/open_archive.h"
#include "archive/select/za_str_func.h"
#include "base/field_guard.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

// The one lock of all batch operations in the process. It lives as long as
// the program, so archivers destroyed during static destruction still find it.
CriticalSection& FCSect() {
  static auto* section = new CriticalSection();
  return *section;
}

TZACompressionLevel LevelOfMode(uint8_t mode) {
  if (mode == 0) return clNone;
  if (mode <= 3) return clFastest;
  if (mode <= 6) return clNormal;
  return clMax;
}

constexpr uint8_t kModeOfLevel[] = {0, 1, 6, 9};

}  // namespace

// --- Construction and release -------------------------------------------------

TZABaseArchiver::TZABaseArchiver(TComponent* AOwner, Platform& APlatform, Prompts& APrompts)
    : TComponent(AOwner),
      FPlatform(APlatform),
      FPrompts(APrompts),
      FLink(std::make_unique<TEngineLink>(*this)),
      FArchive(std::make_unique<TZAOpenArchive>()),
      FOptions(std::make_unique<TZAOptions>()),
      FSpanningOptions(std::make_unique<TZASpanningOptions>()) {
  SetCompressionLevel(clFastest);
}

TZABaseArchiver::~TZABaseArchiver() { CloseOpenArchive(); }

TZipArchiver::TZipArchiver(TComponent* AOwner, Platform& APlatform, Prompts& APrompts)
    : TZABaseArchiver(AOwner, APlatform, APrompts) {
  // The base constructor could not reach this class's method choice.
  SetCompMethod();
}

void TZABaseArchiver::SetCompMethod() { FCompressionMethod = 0xFFFF; }

void TZipArchiver::SetCompMethod() { SetCompressionMethod(CompressionMode() != 0 ? 8 : 0); }

// --- Properties ---------------------------------------------------------------

void TZABaseArchiver::SetCompressionLevel(TZACompressionLevel Value) {
  FCompressionLevel = Value;
  FCompressionMode = kModeOfLevel[Value];
  SetCompMethod();
}

void TZABaseArchiver::SetCompressionMode(uint8_t Value) {
  if (Value > 9) throw EZAException(neInvalidCompressionMode, this);
  FCompressionMode = Value;
  FCompressionLevel = LevelOfMode(Value);
  SetCompMethod();
}

void TZABaseArchiver::SetSpanningMode(TZASpanningMode Value) {
  if (FActive) throw Exception(u"Cannot set spanning mode on open archive");
  FSpanningMode = Value;
}

void TZABaseArchiver::SetFileName(const std::u16string& Value) {
  CheckNotBusy(u"rename");
  FFileName = Value;
}

int64_t TZABaseArchiver::Size() const {
  CheckInactive();
  return FArchive->FCompressedStream->Size();
}

const TZAVolumeNumberInfo& TZABaseArchiver::VolumeNumberInfo() const {
  return FArchive->FVolumeNumberInfo;
}

const std::u16string& TZABaseArchiver::VolumeFileName() const { return FArchive->VolumeFileName; }

TZADirManager* TZABaseArchiver::DirManager() const { return FArchive->DMHandle.get(); }

bool TZABaseArchiver::Exists() const { return FPlatform.FileExists(FFileName); }

std::string TZABaseArchiver::Comment() const {
  return FActive && FArchive->DMHandle ? FArchive->DMHandle->ArchiveComment : std::string();
}

bool TZABaseArchiver::DirectoryRebuilt() const {
  return FActive && FArchive->DMHandle && FArchive->DMHandle->Rebuilt;
}

int32_t TZABaseArchiver::FileCount() {
  CheckInactive();
  TFieldGuard<bool> recurse(FOptions->Recurse, true);
  int32_t folders = 0;
  TZAArchiveItem item;
  for (bool found = FindFirst(WildCardAnyFile, item, faDirectory, u""); found;
       found = FindNext(item)) {
    if (item.ExternalFileAttributes & faDirectory) ++folders;
  }
  return FArchive->DMHandle->CDir.Count() - folders;
}

// --- Opening and closing ------------------------------------------------------

void TZABaseArchiver::OpenArchive() {
  CheckNotBusy(u"open");
  FUpdated = false;
  if (!FInMemory && ExtractFileName(FFileName).empty()) {
    throw EZAException(neBlankFileName, this);
  }
  uint16_t mode = fmCreate;
  if (!FInMemory && FPlatform.FileExists(FFileName)) {
    // Probe for write access while denying others the right to write.
    try {
      TFileStream probe(FPlatform, FFileName, fmOpenReadWrite | fmShareDenyWrite);
      mode = fmOpenReadWrite | fmShareDenyWrite;
    } catch (const EStreamError&) {
      mode = fmOpenRead | fmShareDenyNone;
    }
  }
  FileOpenMode = mode;
  OpenArchive(mode);
}

void TZABaseArchiver::OpenArchive(uint16_t Mode) {
  CheckNotBusy(u"open");
  FUpdated = false;
  if (!FInMemory && ExtractFileName(FFileName).empty()) {
    throw EZAException(neBlankFileNameForMode, this);
  }
  if (Mode != fmCreate && !FPlatform.FileExists(FFileName) && FSpanningMode != smSpanning &&
      !IsRemovableDrive(FFileName)) {
    throw EZAException(neArchiveNotFound, {FFileName}, this);
  }
  if (Mode != fmCreate && FInMemory) throw EZAException(neInMemoryOpenNotCreate, {FFileName}, this);
  CloseOpenArchive();
  FileOpenMode = Mode;
  if (Mode == fmCreate || FInMemory) {
    InternalCreateArchive();
    FActive = true;
    if (FAfterOpen) FAfterOpen(*this);
    return;
  }
  InternalOpenArchive();
}

void TZABaseArchiver::OpenArchive(TStream* Stream, bool Create) {
  CheckNotBusy(u"open");
  if (FSpanningMode != smNone) throw EZAException(neCustomStreamSpanning, this);
  CloseOpenArchive();
  FArchive->IsCustomStream = true;
  if (Create) Stream->SetSize(0);
  FArchive->FCompressedStream = Stream;
  NewDirManager(Create);
  if (Create) {
    FArchive->DMHandle->SaveDir();
  } else {
    FArchive->DMHandle->LoadDir();
  }
  FActive = true;
  if (FAfterOpen) FAfterOpen(*this);
}

void TZABaseArchiver::SaveDirIfBlank() {
  // Nothing written after a stub, or at all: give the archive its empty
  // directory so that it is a valid archive.
  TStream* stream = FArchive->FCompressedStream;
  TZADirManager* dm = FArchive->DMHandle.get();
  if (stream != nullptr && dm != nullptr && stream->Size() == dm->StubSize) {
    dm->SaveDir();
  }
}

void TZABaseArchiver::NewDirManager(bool Create) {
  FArchive->DMHandle = std::make_unique<TZADirManager>(FArchive->FCompressedStream, *FLink, Create,
                                                       FArchive->IsCustomStream);
  if (Create) FArchive->FVolumeNumberInfo.SetFirstVolume(true);
}

void TZABaseArchiver::CloseArchive() {
  CheckNotBusy(u"close");
  CloseOpenArchive();
}

void TZABaseArchiver::CloseOpenArchive() {
  if (FActive) {
    try {
      SaveDirIfBlank();
    } catch (...) {
      // Closing never raises.
    }
  }
  FActive = false;
  FUpdateCount = 0;
  FArchive = std::make_unique<TZAOpenArchive>();
}

void TZABaseArchiver::SetActive(bool Value) {
  if (Value == FActive) return;
  CheckNotBusy(Value ? u"open" : u"close");
  if (Value) {
    OpenArchive();
  } else {
    CloseArchive();
  }
}

void TZABaseArchiver::SetInMemory(bool Value) {
  CheckNotBusy(u"move");
  if (Value != FInMemory && FActive) {
    if (FInMemory) {
      if (FFileName.empty()) throw EZAException(neInMemoryWithoutFileName, this);
      // Without its directory the copy would be no archive at all.
      SaveDirIfBlank();
      auto* memory = static_cast<TMemoryStream*>(FArchive->FCompressedStream);
      {
        TFileStream file(FPlatform, FFileName, fmCreate);
        file.WriteBuffer(memory->Memory(), memory->DataSize());
      }
      CloseArchive();
      FInMemory = false;
      OpenArchive();
    } else {
      CloseArchive();
      FInMemory = true;
      OpenArchive();
    }
  }
  FInMemory = Value;
}

// --- Update state -------------------------------------------------------------

void TZABaseArchiver::BeginUpdate() {
  if (FSpanningMode != smNone && FUpdated) throw EZAException(neSecondMultiVolumeUpdate, nullptr);
  if (FUpdateCount == 0) {
    if (!FActive) SetActive(true);
    const bool writable = FileOpenMode == fmCreate || (FileOpenMode & 3) == fmOpenWrite ||
                          (FileOpenMode & 3) == fmOpenReadWrite;
    if (!writable && !FArchive->IsCustomStream) throw EZAException(neReadOnlyArchive, this);
    TZADirArray& dir = FArchive->DMHandle->CDir;
    for (int32_t i = 0; i < dir.Count(); ++i) dir.GetItemPtr(i).Modified = false;
  }
  ++FUpdateCount;
}

void TZABaseArchiver::EndUpdate() {
  if (FUpdateCount <= 0) return;
  if (FUpdateCount == 1) {
    FUpdated = true;
    // Committing pending changes belongs to the writing side; with none
    // pending the commit only ends the update.
    FUpdateCount = 0;
    if (FSpanningMode != smNone && FileOpenMode == fmCreate) {
      FileOpenMode = fmOpenReadWrite | fmShareDenyWrite;
    }
    return;
  }
  --FUpdateCount;
}

void TZABaseArchiver::CancelUpdate() {
  if (FUpdateCount > 0) FUpdateCount = 0;
}

// --- Batch support ------------------------------------------------------------

void TZABaseArchiver::Lock() { FCSect().Enter(); }

void TZABaseArchiver::Unlock() { FCSect().Leave(); }

void TZABaseArchiver::CheckInactive() const {
  if (!FActive) throw EZAException(neArchiveNotOpen, this);
}

void TZABaseArchiver::CheckInUpdate() const {
  if (FUpdateCount > 0) throw EZAException(neInUpdate, this);
}

void TZABaseArchiver::CheckNotBusy(const char16_t* Operation) const {
  if (FBusy > 0) {
    throw Exception(
        ZAFormat(u"Archive is busy: cannot %s it while an extraction or test is running",
                 {std::u16string(Operation)}));
  }
}

// --- Event dispatchers ----------------------------------------------------------

void TZABaseArchiver::DoOnOverallProgress(double Progress, TZAProcessOperation Operation,
                                          TZAProgressPhase ProgressPhase, bool& Cancel) {
  if (FOnOverallProgress) {
    FOnOverallProgress(*this, Progress, Operation, ProgressPhase, Cancel);
  } else {
    Cancel = false;
  }
}

void TZABaseArchiver::DoOnFileProgress(const std::u16string& FileName, double Progress,
                                       TZAProcessOperation Operation,
                                       TZAProgressPhase ProgressPhase, bool& Cancel) {
  if (FOnFileProgress) {
    FOnFileProgress(*this, ZAToBackslashes(FileName), Progress, Operation, ProgressPhase, Cancel);
  } else {
    Cancel = false;
  }
}

void TZABaseArchiver::DoOnCopyTempFileProgress(double Progress, TZAProgressPhase ProgressPhase,
                                               bool& Cancel) {
  Cancel = false;
  if (FOnCopyTempFileProgress) {
    FOnCopyTempFileProgress(*this, Progress, ProgressPhase, Cancel);
  }
}

void TZABaseArchiver::DoOnConfirmOverwrite(const std::u16string& SourceFileName,
                                           std::u16string& DestFileName, bool& Confirm) {
  if (FOnConfirmOverwrite) {
    FOnConfirmOverwrite(*this, SourceFileName, DestFileName, Confirm);
    return;
  }
  const std::u16string text =
      ZAFormat(u"Overwrite file \"%s\" with \"%s\"", {DestFileName, SourceFileName});
  switch (FPrompts.AskOverwrite(text)) {
    case TModalResult::mrYes:
      Confirm = true;
      break;
    case TModalResult::mrNoToAll:
      Confirm = false;
      FOptions->OverwriteMode = omNever;
      break;
    case TModalResult::mrYesToAll:
      Confirm = true;
      FOptions->OverwriteMode = omAlways;
      break;
    default:
      Confirm = false;
      break;
  }
}

void TZABaseArchiver::DoOnConfirmProcessFile(const std::u16string& FileName,
                                             TZAProcessOperation Operation, bool& Confirm) {
  Confirm = true;
  if (FOnConfirmProcessFile) FOnConfirmProcessFile(*this, FileName, Operation, Confirm);
}

void TZABaseArchiver::DoOnPassword(const std::u16string& FileName, std::string& NewPassword,
                                   bool& SkipFile) {
  if (FOnPassword) {
    FOnPassword(*this, FileName, NewPassword, SkipFile);
    return;
  }
  std::u16string typed;
  const std::u16string caption = ZAFormat(u"Password for \"%s\"", {FileName});
  if (FPrompts.AskPassword(caption, u"Enter password: ", typed)) {
    SkipFile = false;
    NewPassword = FPlatform.Utf16ToAnsi(typed);
  } else {
    SkipFile = true;
  }
}

void TZABaseArchiver::DoOnProcessFileFailure(const std::u16string& FileName,
                                             TZAProcessOperation Operation, int32_t NativeError,
                                             int32_t ErrorCode, const std::u16string& ErrorMessage,
                                             TZAAction& Action) {
  if (FOnProcessFileFailure) {
    FOnProcessFileFailure(*this, FileName, Operation, NativeError, ErrorCode, ErrorMessage, Action);
    return;
  }
  // A cancelled volume request cannot be retried into success: stop quietly.
  if (NativeError == neVolumeRequestCancelled) {
    Action = fxaAbort;
    return;
  }
  const TModalResult answer =
      NativeError == neFileNameTooLong
          ? FPrompts.AskFailure(ErrorMessage, false)
          : FPrompts.AskFailure(
                ZAFormat(u"%s. File processing error, possibly disk is full", {ErrorMessage}),
                true);
  if (answer == TModalResult::mrRetry) {
    Action = fxaRetry;
  } else if (answer == TModalResult::mrIgnore) {
    Action = fxaIgnore;
  } else {
    Action = fxaAbort;
  }
}

void TZABaseArchiver::DoOnDiskFull(int32_t VolumeNumber, const std::u16string& VolumeFileName,
                                   bool& Cancel) {
  Cancel = false;
  if (FOnDiskFull) {
    FOnDiskFull(*this, VolumeNumber + 1, VolumeFileName, Cancel);
    return;
  }
  if (FSpanningMode != smSpanning) throw EZAException(neDiskFull, nullptr);
  TZAVolumeNumberInfo volume;
  volume.SetVolumeNumber(VolumeNumber);
  const int64_t required = FSpanningOptions->GetVolumeSize(volume);
  const int64_t available = FPlatform.DiskFree(ExtractFileDrive(VolumeFileName));
  const std::u16string text = ZAFormat(
      u"Disk is full. Required free space: %d bytes, but available only: %d "
      u"bytes. Clean the disk or find another blank disk",
      {required, available});
  Cancel = !FPrompts.AskDiskFull(text);
}

void TZABaseArchiver::DoOnProcessVolumeFailure(int32_t VolumeNumber,
                                               const std::u16string& VolumeFileName, bool& Cancel) {
  if (FOnProcessVolumeFailure) {
    FOnProcessVolumeFailure(*this, VolumeNumber, VolumeFileName, Cancel);
  }
}

void TZABaseArchiver::DoOnStoreFile(std::u16string& FileName, int32_t& FileAttr,
                                    std::string& Comment, const std::u16string& OriginalFileName) {
  if (FOnStoreFile) FOnStoreFile(*this, FileName, FileAttr, Comment, OriginalFileName);
}

void TZABaseArchiver::DoOnExtractFile(std::u16string& FileName, uint32_t& FileAttr,
                                      const std::string& Comment) {
  FileName = ZAToBackslashes(FileName);
  if (FOnExtractFile) FOnExtractFile(*this, FileName, FileAttr, Comment);
}

}  // namespace morvane
