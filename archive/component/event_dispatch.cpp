// The component's event dispatchers: each presets the answers, then lets
// the handler decide or applies the engine's default, which for the
// questions is a built-in prompt with fixed texts and buttons.
#include "archive/component/archiver_impl.h"
#include "morvane/file_helpers.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/za_str_func.h"
#include "morvane/zip_archiver.h"

namespace morvane {

// The handler receives Cancel as the caller left it, so one that does not touch it lets an earlier
// cancel stand. Without a handler the flag is cleared and work goes on.
void TZABaseArchiver::DoOnOverallProgress(double Progress, TZAProcessOperation Operation,
                                          TZAProgressPhase ProgressPhase, bool& Cancel) {
  if (FImpl->Handlers.FOnOverallProgress) {
    FImpl->Handlers.FOnOverallProgress(*this, Progress, Operation, ProgressPhase, Cancel);
  } else {
    Cancel = false;
  }
}

void TZABaseArchiver::DoOnFileProgress(const std::u16string& FileName, double Progress,
                                       TZAProcessOperation Operation,
                                       TZAProgressPhase ProgressPhase, bool& Cancel) {
  if (FImpl->Handlers.FOnFileProgress) {
    // The handler gets a converted copy of the name; the caller's own string keeps its separators.
    FImpl->Handlers.FOnFileProgress(*this, ZAToBackslashes(FileName), Progress, Operation,
                                    ProgressPhase, Cancel);
  } else {
    Cancel = false;
  }
}

void TZABaseArchiver::DoOnCopyTempFileProgress(double Progress, TZAProgressPhase ProgressPhase,
                                               bool& Cancel) {
  // Cleared before the handler runs, so a handler that ignores the flag means "go on".
  Cancel = false;
  if (FImpl->Handlers.FOnCopyTempFileProgress) {
    FImpl->Handlers.FOnCopyTempFileProgress(*this, Progress, ProgressPhase, Cancel);
  }
}

// A handler may also change DestFileName, which is passed by reference; the built-in prompt leaves
// it alone and settles just Confirm.
void TZABaseArchiver::DoOnConfirmOverwrite(const std::u16string& SourceFileName,
                                           std::u16string& DestFileName, bool& Confirm) {
  if (FImpl->Handlers.FOnConfirmOverwrite) {
    FImpl->Handlers.FOnConfirmOverwrite(*this, SourceFileName, DestFileName, Confirm);
    return;
  }
  const std::u16string text =
      ZAFormat(u"Overwrite file \"%s\" with \"%s\"", {DestFileName, SourceFileName});
  switch (FImpl->FPrompts.AskOverwrite(text)) {
    case TModalResult::mrYes:
      Confirm = true;
      break;
    case TModalResult::mrNoToAll:
      Confirm = false;
      // A "to all" answer is written into the component's options, so it reaches beyond this one
      // file and the program can see it through Options().
      FImpl->FOptions.OverwriteMode = omNever;
      break;
    case TModalResult::mrYesToAll:
      Confirm = true;
      FImpl->FOptions.OverwriteMode = omAlways;
      break;
    // A plain No and any other result, such as a dismissed prompt, keep the existing file.
    default:
      Confirm = false;
      break;
  }
}

void TZABaseArchiver::DoOnConfirmProcessFile(const std::u16string& FileName,
                                             TZAProcessOperation Operation, bool& Confirm) {
  // With no handler each item is processed; a handler has to act only to refuse one.
  Confirm = true;
  if (FImpl->Handlers.FOnConfirmProcessFile)
    FImpl->Handlers.FOnConfirmProcessFile(*this, FileName, Operation, Confirm);
}

// A handler decides both outputs itself and starts from the caller's values. The prompt sets
// SkipFile either way, but replaces NewPassword just when the user confirms.
void TZABaseArchiver::DoOnPassword(const std::u16string& FileName, std::string& NewPassword,
                                   bool& SkipFile) {
  if (FImpl->Handlers.FOnPassword) {
    FImpl->Handlers.FOnPassword(*this, FileName, NewPassword, SkipFile);
    return;
  }
  std::u16string typed;
  const std::u16string caption = ZAFormat(u"Password for \"%s\"", {FileName});
  if (FImpl->FPrompts.AskPassword(caption, u"Enter password: ", typed)) {
    SkipFile = false;
    // Passwords are kept as bytes, so the typed UTF-16 text goes through the platform's ANSI
    // conversion.
    NewPassword = FImpl->FPlatform.Utf16ToAnsi(typed);
  } else {
    SkipFile = true;
  }
}

void TZABaseArchiver::DoOnProcessFileFailure(const std::u16string& FileName,
                                             TZAProcessOperation Operation, int32_t NativeError,
                                             int32_t ErrorCode, const std::u16string& ErrorMessage,
                                             TZAAction& Action) {
  // The handler comes before the special cases below, so it is also told of cancelled volume
  // requests.
  if (FImpl->Handlers.FOnProcessFileFailure) {
    FImpl->Handlers.FOnProcessFileFailure(*this, FileName, Operation, NativeError, ErrorCode,
                                          ErrorMessage, Action);
    return;
  }
  // A cancelled volume request cannot be retried into success: stop quietly.
  if (NativeError == neVolumeRequestCancelled) {
    Action = fxaAbort;
    return;
  }
  // A name that is too long has nothing to do with free space, so its message is shown without the
  // hint about a full disk.
  const TModalResult answer =
      NativeError == neFileNameTooLong
          ? FImpl->FPrompts.AskFailure(ErrorMessage, false)
          : FImpl->FPrompts.AskFailure(
                ZAFormat(u"%s. File processing error, possibly disk is full", {ErrorMessage}),
                true);
  if (answer == TModalResult::mrRetry) {
    Action = fxaRetry;
  } else if (answer == TModalResult::mrIgnore) {
    Action = fxaIgnore;
  } else {
    // Whatever is neither retry nor ignore stops the batch.
    Action = fxaAbort;
  }
}

void TZABaseArchiver::DoOnDiskFull(int32_t VolumeNumber, const std::u16string& VolumeFileName,
                                   bool& Cancel) {
  Cancel = false;
  if (FImpl->Handlers.FOnDiskFull) {
    // Handlers count volumes from 1, so volume 0 arrives as 1. A caller passing -1 for a
    // destination that is no volume makes the handler see 0.
    FImpl->Handlers.FOnDiskFull(*this, VolumeNumber + 1, VolumeFileName, Cancel);
    return;
  }
  // The prompt below asks for another disk, which makes sense just when spanning disks. In the
  // other modes a full disk with no handler becomes an error.
  if (SpanningMode() != smSpanning) throw EZAException(neDiskFull, nullptr);
  TZAVolumeNumberInfo volume;
  volume.SetVolumeNumber(VolumeNumber);
  // The required figure is the configured size of this volume, not the bytes still to be written;
  // the available one is read from the drive part of the file name.
  const int64_t required = SpanningOptions().GetVolumeSize(volume);
  const int64_t available = FImpl->FPlatform.DiskFree(ExtractFileDrive(VolumeFileName));
  const std::u16string text = ZAFormat(
      u"Disk is full. Required free space: %d bytes, but available only: %d "
      u"bytes. Clean the disk or find another blank disk",
      {required, available});
  Cancel = !FImpl->FPrompts.AskDiskFull(text);
}

// There is no built-in answer: without a handler Cancel keeps the value the caller gave it.
void TZABaseArchiver::DoOnProcessVolumeFailure(int32_t VolumeNumber,
                                               const std::u16string& VolumeFileName, bool& Cancel) {
  if (FImpl->Handlers.FOnProcessVolumeFailure) {
    FImpl->Handlers.FOnProcessVolumeFailure(*this, VolumeNumber, VolumeFileName, Cancel);
  }
}

// The handler may rewrite the name, attributes and comment in place; without one they pass through
// unchanged.
void TZABaseArchiver::DoOnStoreFile(std::u16string& FileName, int32_t& FileAttr,
                                    std::string& Comment, const std::u16string& OriginalFileName) {
  if (FImpl->Handlers.FOnStoreFile)
    FImpl->Handlers.FOnStoreFile(*this, FileName, FileAttr, Comment, OriginalFileName);
}

void TZABaseArchiver::DoOnExtractFile(std::u16string& FileName, uint32_t& FileAttr,
                                      const std::string& Comment) {
  // Converted in place and before the handler test, so the caller gets backslashes even when no
  // handler is set.
  FileName = ZAToBackslashes(FileName);
  if (FImpl->Handlers.FOnExtractFile)
    FImpl->Handlers.FOnExtractFile(*this, FileName, FileAttr, Comment);
}

void TZABaseArchiver::DoOnRequestFirstVolume(std::u16string& VolumeFileName, bool& Cancel) {
  // Index 0 names the first volume. The default name is filled in before a handler runs, so a
  // handler can accept it by doing nothing.
  MakeDefaultVolumeName(VolumeFileName, 0, !FImpl->Handlers.FOnRequestFirstVolume);
  Cancel = false;
  if (FImpl->Handlers.FOnRequestFirstVolume) {
    FImpl->Handlers.FOnRequestFirstVolume(*this, VolumeFileName, Cancel);
  } else if (SpanningMode() == smSpanning) {
    Cancel = !FImpl->FPrompts.AskVolume(u"Please insert the first disk");
    // After the prompt the name is built again from the archive's own name, replacing what the
    // caller passed in.
    VolumeFileName = FileName();
    MakeDefaultVolumeName(VolumeFileName, 0, true);
  } else {
    // A missing file normally cancels the request. In create mode it does not, as the volume need
    // not exist yet.
    Cancel = !FImpl->FPlatform.FileExists(VolumeFileName) &&
             FImpl->Reader.Volumes().OpenMode() != fmCreate;
  }
}

void TZABaseArchiver::DoOnRequestLastVolume(std::u16string& VolumeFileName, bool& Cancel) {
  // Index -1 stands for the last volume, whose number is not known before the end record has been
  // read.
  MakeDefaultVolumeName(VolumeFileName, -1, false);
  Cancel = false;
  if (FImpl->Handlers.FOnRequestLastVolume) {
    FImpl->Handlers.FOnRequestLastVolume(*this, VolumeFileName, Cancel);
  } else if (SpanningMode() == smSpanning) {
    bool confirmed = FImpl->FPrompts.AskVolume(u"Please insert the last disk");
    // Asks again until the inserted disk holds the file or the user declines. The file is looked
    // for after each confirmation, and declining at either prompt cancels.
    while (confirmed && !FImpl->FPlatform.FileExists(VolumeFileName)) {
      confirmed =
          FImpl->FPrompts.AskVolume(ZAFormat(u"File '%s' not found on inserted disk. Please insert "
                                             u"last disk with required file",
                                             {VolumeFileName}));
    }
    Cancel = !confirmed;
  } else {
    // Split parts lie side by side, so there is no disk to ask for: the part exists or the request
    // is cancelled.
    Cancel = !FImpl->FPlatform.FileExists(VolumeFileName);
  }
}

void TZABaseArchiver::DoOnRequestMiddleVolume(int32_t VolumeNumber, std::u16string& VolumeFileName,
                                              bool& Cancel) {
  MakeDefaultVolumeName(VolumeFileName, VolumeNumber, !FImpl->Handlers.FOnRequestMiddleVolume);
  Cancel = false;
  if (FImpl->Handlers.FOnRequestMiddleVolume) {
    // Handlers count disks from 1.
    FImpl->Handlers.FOnRequestMiddleVolume(*this, VolumeNumber + 1, VolumeFileName, Cancel);
    // Returns here so that the name chosen by the handler is not replaced by the default built at
    // the end.
    return;
  }
  if (SpanningMode() == smSpanning) {
    // Volume 2 is announced as disk #3. The number is widened before adding 1, so the sum cannot
    // overflow.
    Cancel = !FImpl->FPrompts.AskVolume(
        ZAFormat(u"Please insert disk #%d", {int64_t{VolumeNumber} + 1}));
  } else {
    Cancel = !FImpl->FPlatform.FileExists(VolumeFileName);
  }
  // Both built-in paths end with a name derived from the archive's own name, even when the request
  // is cancelled.
  VolumeFileName = FileName();
  MakeDefaultVolumeName(VolumeFileName, VolumeNumber, true);
}

void TZABaseArchiver::DoOnRequestBlankVolume(int32_t VolumeNumber, std::u16string& VolumeFileName,
                                             bool& Cancel) {
  // A negative number would ask MakeDefaultVolumeName for the last volume's name. Raised to 0, it
  // names the first volume, shown to the user as disk #1.
  if (VolumeNumber < 0) VolumeNumber = 0;
  MakeDefaultVolumeName(VolumeFileName, VolumeNumber, false);
  Cancel = false;
  if (FImpl->Handlers.FOnRequestBlankVolume) {
    FImpl->Handlers.FOnRequestBlankVolume(*this, VolumeNumber + 1, VolumeFileName, Cancel);
  } else if (SpanningMode() == smSpanning) {
    // Asked just when spanning disks. In the other modes, with no handler, Cancel stays false and
    // the default name stands.
    Cancel = !FImpl->FPrompts.AskVolume(
        ZAFormat(u"Please insert a blank disk #%d", {int64_t{VolumeNumber} + 1}));
  }
}

}  // namespace morvane
