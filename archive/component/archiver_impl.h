// The archiver component's state, behind its public face. The component
// keeps its settings, handlers and the state of its update here, and
// delegates the work to the engine's core: the reader (opening, volumes,
// the directory), the selector and the extractor, which reach the user
// through TComponentEvents, that is, through the component's dispatchers.
#pragma once

#include <cstdint>
#include <string>

#include "archive/directory/dir_manager.h"
#include "archive/extract/extract_events.h"
#include "archive/extract/extractor.h"
#include "archive/reader/archive_reader.h"
#include "archive/select/selector.h"
#include "archive/volumes/volume_set.h"
#include "morvane/za_options.h"
#include "morvane/zip_archiver.h"

namespace morvane {

// The core's questions, put to the component's dispatchers (which a
// derived class may override, and which fall back to the built-in prompts).
class TComponentEvents final : public TZAExtractEvents, public TZAVolumeRequests {
 public:
  explicit TComponentEvents(TZABaseArchiver& Owner) : owner_(Owner) {}

  void OverallProgress(double Progress, TZAProcessOperation Operation, TZAProgressPhase Phase,
                       bool& Cancel) override {
    owner_.DoOnOverallProgress(Progress, Operation, Phase, Cancel);
  }
  void FileProgress(const std::u16string& FileName, double Progress, TZAProcessOperation Operation,
                    TZAProgressPhase Phase, bool& Cancel) override {
    owner_.DoOnFileProgress(FileName, Progress, Operation, Phase, Cancel);
  }
  void ConfirmProcessFile(const std::u16string& FileName, TZAProcessOperation Operation,
                          bool& Confirm) override {
    owner_.DoOnConfirmProcessFile(FileName, Operation, Confirm);
  }
  void ConfirmOverwrite(const std::u16string& SourceFileName, std::u16string& DestFileName,
                        bool& Confirm) override {
    owner_.DoOnConfirmOverwrite(SourceFileName, DestFileName, Confirm);
  }
  void ProcessFileFailure(const std::u16string& FileName, TZAProcessOperation Operation,
                          int32_t NativeError, int32_t ErrorCode,
                          const std::u16string& ErrorMessage, TZAAction& Action) override {
    owner_.DoOnProcessFileFailure(FileName, Operation, NativeError, ErrorCode, ErrorMessage,
                                  Action);
  }
  void ExtractFile(std::u16string& FileName, uint32_t& FileAttr,
                   const std::string& Comment) override {
    owner_.DoOnExtractFile(FileName, FileAttr, Comment);
  }
  void Password(const std::u16string& FileName, std::string& NewPassword, bool& SkipFile) override {
    owner_.DoOnPassword(FileName, NewPassword, SkipFile);
  }
  bool PasswordAnsweredByProgram() const override { return bool(owner_.OnPassword()); }
  void DiskFull(int32_t VolumeNumber, const std::u16string& VolumeFileName, bool& Cancel) override {
    owner_.DoOnDiskFull(VolumeNumber, VolumeFileName, Cancel);
  }

  void RequestFirstVolume(std::u16string& VolumeFileName, bool& Cancel) override {
    owner_.DoOnRequestFirstVolume(VolumeFileName, Cancel);
  }
  void RequestLastVolume(std::u16string& VolumeFileName, bool& Cancel) override {
    owner_.DoOnRequestLastVolume(VolumeFileName, Cancel);
  }
  void RequestMiddleVolume(int32_t VolumeNumber, std::u16string& VolumeFileName,
                           bool& Cancel) override {
    owner_.DoOnRequestMiddleVolume(VolumeNumber, VolumeFileName, Cancel);
  }

 private:
  TZABaseArchiver& owner_;
};

// The handlers of the component's events.
struct TZAEventHandlers {
  TZAProgressEvent FOnFileProgress;
  TZAOverallProgressEvent FOnOverallProgress;
  TZACopyTempFileProgressEvent FOnCopyTempFileProgress;
  TZAConfirmOverwriteEvent FOnConfirmOverwrite;
  TZAConfirmProcessFileEvent FOnConfirmProcessFile;
  TZANotifyEvent FAfterOpen;
  TZAOnPasswordEvent FOnPassword;
  TZAProcessFileFailureEvent FOnProcessFileFailure;
  TZARequestVolumeEvent FOnRequestFirstVolume;
  TZARequestVolumeEvent FOnRequestLastVolume;
  TZARequestMiddleVolumeEvent FOnRequestMiddleVolume;
  TZARequestBlankVolumeEvent FOnRequestBlankVolume;
  TZADiskFullEvent FOnDiskFull;
  TZAProcessVolumeFailureEvent FOnProcessVolumeFailure;
  TZAStoreFileEvent FOnStoreFile;
  TZAExtractFileEvent FOnExtractFile;
};

struct TZAArchiverImpl {
  TZAArchiverImpl(TZABaseArchiver& AOwner, Platform& APlatform, Prompts& APrompts)
      : Owner(AOwner),
        FPlatform(APlatform),
        FPrompts(APrompts),
        Events(AOwner),
        Reader(APlatform, Events, &AOwner),
        Extractor(APlatform, Reader, FOptions, Events, &AOwner) {}

  // Native 13 when no archive is open.
  void CheckInactive() const;
  // Native 26 while in update.
  void CheckInUpdate() const;
  // Raises while a batch runs: Operation names what was refused.
  void CheckNotBusy(const char16_t* Operation) const;
  // A selector over the open archive's directory; native 13 when closed.
  TZASelector Selector();
  // The archive is open: AfterOpen runs.
  void Opened();
  // Closes without asking whether a batch runs; never raises.
  void CloseOpenArchive();
  // A batch over the tagged items, under the process-wide lock.
  void ProcessTaggedFiles(TZAProcessOperation Operation, int32_t TaggedFile);
  // The item named FileName into Dest, as the extractions into memory do.
  void ExtractNamedItem(const std::u16string& FileName, TStream& Dest, int32_t Count,
                        int64_t StartPosition, bool WithEvents);
  // Whether the items of a directory rebuilt from local headers test sound.
  bool RebuiltItemsTestSound();

  TZABaseArchiver& Owner;
  Platform& FPlatform;
  Prompts& FPrompts;
  TZAOptions FOptions;
  TComponentEvents Events;
  TZAEventHandlers Handlers;
  TZAArchiveReader Reader;
  TZAExtractor Extractor;

  std::u16string FTempDir;
  std::u16string FSFXStub;
  TStringList FFileMasks;
  TStringList FExclusionMasks;
  TStringList FNoCompressionMasks;
  // How the last batch ended.
  TZABatchResult FLastBatch;
  int32_t FUpdateCount = 0;
  // Batches running on this archiver (handlers may start nested ones).
  int32_t FBusy = 0;
  uint16_t FCompressionMethod = 0;
  uint8_t FCompressionMode = 0;
  TZACompressionLevel FCompressionLevel = clNone;
  bool FActive = false;
  bool FInMemory = false;
  bool FUpdated = false;
};

}  // namespace morvane
