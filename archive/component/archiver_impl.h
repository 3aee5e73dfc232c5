// The archiver component's state, behind its public face. The component
// keeps its settings, handlers, tags and the state of its update here, and
// delegates the work to the engine's core: the reader (opening, volumes,
// the directory), the selector and the extractor, which reach the user
// through TComponentEvents, that is, through the component's dispatchers.
// The component's options become the core's settings here, and the core's
// failures get the component's name here.
#pragma once

#include <cstdint>
#include <string>

#include "archive/component/component_events.h"
#include "archive/extract/extract_settings.h"
#include "archive/extract/extractor.h"
#include "archive/reader/archive_reader.h"
#include "archive/select/selection.h"
#include "archive/select/selector.h"
#include "morvane/za_except.h"
#include "morvane/za_options.h"
#include "morvane/zip_archiver.h"

namespace morvane {

class TZABatch;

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
        Events(AOwner, *this),
        Reader(APlatform, Events),
        Extractor(APlatform, Reader, Events, FSettings) {}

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
  // A batch over the tagged items, or only over TaggedFile when it is not
  // -1, under the process-wide lock.
  void ProcessTaggedFiles(TZAProcessOperation Operation, int32_t TaggedFile);
  // The item named FileName into Dest, as the extractions into memory do.
  void ExtractNamedItem(const std::u16string& FileName, TStream& Dest, int32_t Count,
                        int64_t StartPosition, bool WithEvents);
  // Whether the items of a directory rebuilt from local headers test sound.
  bool RebuiltItemsTestSound();

  // The core's settings follow the options (which handlers may change).
  void SyncSettings();
  // The password in force: the running batch's, else the component's.
  std::string& PasswordInForce();
  // The message of a failure of the core, as the component reports it.
  std::u16string MessageOf(const TZAFailure& Failure) const;
  // Runs Work, giving the core's errors that leave it the component's name.
  template <typename TWork>
  decltype(auto) AsComponent(TWork&& Work);

  TZABaseArchiver& Owner;
  Platform& FPlatform;
  Prompts& FPrompts;
  TZAOptions FOptions;
  // The core's settings; BaseDir and ExtractCorruptedFiles are properties
  // of their own, the rest follows FOptions.
  TZAExtractSettings FSettings;
  TComponentEvents Events;
  TZAEventHandlers Handlers;
  TZAArchiveReader Reader;
  TZAExtractor Extractor;

  std::u16string FTempDir;
  std::u16string FSFXStub;
  TStringList FFileMasks;
  TStringList FExclusionMasks;
  TStringList FNoCompressionMasks;
  // The items TagFiles tagged, for the batches that take the tagged items.
  TZASelection FTags;
  std::string FPassword;
  // The batch running on this archiver (a handler cannot start another).
  TZABatch* FBatch = nullptr;
  // How the last batch ended.
  TZABatchResult FLastBatch;
  int32_t FUpdateCount = 0;
  // Batches running on this archiver, with the validity check's.
  int32_t FBusy = 0;
  uint16_t FCompressionMethod = 0;
  uint8_t FCompressionMode = 0;
  TZACompressionLevel FCompressionLevel = clNone;
  bool FActive = false;
  bool FInMemory = false;
  bool FUpdated = false;
};

// Whether the component names itself in the message of the core's failure
// Native: the failures of its own operations, not those the core raises of
// its parts (the directory, a stream, a destination).
bool ZANamesComponent(TZANativeError Native);

template <typename TWork>
decltype(auto) TZAArchiverImpl::AsComponent(TWork&& Work) {
  try {
    return Work();
  } catch (const EZAException& e) {
    if (!ZANamesComponent(e.NativeError)) throw;
    throw e.NamedBy(Owner);
  }
}

}  // namespace morvane
