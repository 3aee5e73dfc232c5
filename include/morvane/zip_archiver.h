// The archiver component: one object per archive. It holds the archive's
// name and stream, its options, the masks that select items, the event
// handlers through which the engine asks its user for decisions, and the
// state of the open archive. Every reading operation of the engine is a
// member of TZABaseArchiver; TZipArchiver is the class users create.
//
// Thread safety: one instance must not be used from several threads at
// once. Batch operations (extraction, test) of all instances in the process
// run one at a time under a process-wide re-entrant lock; event handlers
// run on the calling thread with that lock held.
//
// Re-entry: while a batch runs (the extractions, the test,
// IsValidArchiveFile), a handler that opens, closes or renames the archive,
// or switches Active or InMemory, gets an Exception ("Archive is busy...")
// and the batch goes on unharmed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "morvane/component.h"
#include "morvane/platform.h"
#include "morvane/prompts.h"
#include "morvane/streams.h"
#include "morvane/volume_info.h"
#include "morvane/za_options.h"
#include "morvane/za_types.h"

namespace morvane {

class TStream;
class TZABaseArchiver;
class TZADirManager;
class TDecompressor;
struct TDirItem;
struct TZAOpenArchive;
struct TOutputPlace;

using TStringList = std::vector<std::u16string>;

// --- Events: the archiver is always the first argument, Sender. ---------------
using TZAProgressEvent = std::function<void(TZABaseArchiver& Sender, const std::u16string& FileName,
                                            double Progress, TZAProcessOperation Operation,
                                            TZAProgressPhase ProgressPhase, bool& Cancel)>;
using TZAOverallProgressEvent =
    std::function<void(TZABaseArchiver& Sender, double Progress, TZAProcessOperation Operation,
                       TZAProgressPhase ProgressPhase, bool& Cancel)>;
using TZACopyTempFileProgressEvent = std::function<void(
    TZABaseArchiver& Sender, double Progress, TZAProgressPhase ProgressPhase, bool& Cancel)>;
using TZAConfirmOverwriteEvent =
    std::function<void(TZABaseArchiver& Sender, const std::u16string& SourceFileName,
                       std::u16string& DestFileName, bool& Confirm)>;
using TZAConfirmProcessFileEvent =
    std::function<void(TZABaseArchiver& Sender, const std::u16string& FileName,
                       TZAProcessOperation Operation, bool& Confirm)>;
using TZANotifyEvent = std::function<void(TZABaseArchiver& Sender)>;
using TZAOnPasswordEvent =
    std::function<void(TZABaseArchiver& Sender, const std::u16string& FileName,
                       std::string& NewPassword, bool& SkipFile)>;
using TZAProcessFileFailureEvent = std::function<void(
    TZABaseArchiver& Sender, const std::u16string& FileName, TZAProcessOperation Operation,
    int32_t NativeError, int32_t ErrorCode, const std::u16string& ErrorMessage, TZAAction& Action)>;
using TZARequestBlankVolumeEvent = std::function<void(
    TZABaseArchiver& Sender, int32_t VolumeNumber, std::u16string& VolumeFileName, bool& Cancel)>;
using TZARequestVolumeEvent =
    std::function<void(TZABaseArchiver& Sender, std::u16string& VolumeFileName, bool& Cancel)>;
using TZARequestMiddleVolumeEvent = std::function<void(
    TZABaseArchiver& Sender, int32_t VolumeNumber, std::u16string& VolumeFileName, bool& Cancel)>;
using TZADiskFullEvent = std::function<void(TZABaseArchiver& Sender, int32_t VolumeNumber,
                                            const std::u16string& VolumeFileName, bool& Cancel)>;
using TZAProcessVolumeFailureEvent =
    std::function<void(TZABaseArchiver& Sender, int32_t VolumeNumber,
                       const std::u16string& VolumeFileName, bool& Cancel)>;
using TZAStoreFileEvent =
    std::function<void(TZABaseArchiver& Sender, std::u16string& FileName, int32_t& FileAttr,
                       std::string& Comment, const std::u16string& OriginalFileName)>;
using TZAExtractFileEvent = std::function<void(TZABaseArchiver& Sender, std::u16string& FileName,
                                               uint32_t& FileAttr, const std::string& Comment)>;

// --- Search record --------------------------------------------------------------
constexpr int kFindMaskLength = 260;  // code units, terminating zero included

struct TInternalSearchRec {
  int32_t ItemNo = 0;
  char16_t CFindMask[kFindMaskLength] = {};
  bool FWildCards = false;
  int32_t FFindAttr = 0;
  std::u16string ExclusionMask;
  bool UseProperties = false;
};

struct TZAArchiveItem {
  std::u16string FileName;
  std::u16string StoredPath;
  int64_t CompressedSize = 0;
  int64_t UncompressedSize = 0;
  double CompressionRate = 0;
  bool Encrypted = false;
  uint16_t LastModFileDate = 0;
  uint16_t LastModFileTime = 0;
  uint32_t CRC = 0;
  uint32_t ExternalFileAttributes = 0;
  // Our additions: the name as stored (separators as in the archive), the
  // item's compression method (0 stored, 8 deflated, ...), and whether it
  // is a folder (folder attribute or a stored name ending in "/"), and the
  // scheme of an encrypted item (meaningless when Encrypted is false).
  std::u16string StoredName;
  uint16_t CompressionMethod = 0;
  TZACryptoAlgorithm EncryptionAlgorithm = caPkzipClassic;
  bool Folder = false;
  // The file type and permission bits (st_mode) of an item made on Unix or
  // OS X, from the high half of the external attributes; 0 for other items.
  uint32_t UnixMode = 0;
  std::string Comment;
  TInternalSearchRec Handle;
};

// --- The component --------------------------------------------------------------
class TZABaseArchiver : public TComponent {
 public:
  // Platform and Prompts default to the real system's; tests pass
  // wrappers. Prompts answer only the questions no handler answers.
  explicit TZABaseArchiver(TComponent* AOwner, Platform& APlatform = Platform::Default(),
                           Prompts& APrompts = Prompts::Default());
  // Closes the archive; a caller's stream is never freed.
  ~TZABaseArchiver() override;
  TZABaseArchiver(const TZABaseArchiver&) = delete;
  TZABaseArchiver& operator=(const TZABaseArchiver&) = delete;

  Platform& GetPlatform() const { return FPlatform; }

  // --- Opening and closing ---
  void OpenArchive();
  void OpenArchive(uint16_t Mode);
  // Stream stays the caller's: the archiver never frees it.
  void OpenArchive(TStream* Stream, bool Create);
  // Never raises.
  void CloseArchive();
  bool Active() const { return FActive; }
  void SetActive(bool Value);
  bool InMemory() const { return FInMemory; }
  void SetInMemory(bool Value);
  // Our addition: the open archive's directory was rebuilt from local
  // headers because it was damaged, so items may be missing.
  bool DirectoryRebuilt() const;

  // --- Update state ---
  void BeginUpdate();
  void EndUpdate();
  void CancelUpdate();
  bool InUpdate() const { return FUpdateCount > 0; }

  // --- Selection ---
  bool FindFirst(TZAArchiveItem& F);
  bool FindFirst(const std::u16string& FileMask, TZAArchiveItem& F,
                 int32_t SearchAttr = DefaultSearchAttr, const std::u16string& ExclusionMask = u"");
  bool FindNext(TZAArchiveItem& F);
  void TagFiles();
  void TagFiles(const std::u16string& FileMask, int32_t SearchAttr,
                const std::u16string& ExclusionMask);
  bool GetFileCendralDirItemNo(const std::u16string& FileName, int32_t& ItemNo);
  bool IsInternalFileMatchMask(const std::u16string& FileName,
                               const std::u16string& FileMask) const;
  static bool CheckAttributesMatch(int32_t FileAttr, int32_t SearchAttr);

  // --- Extraction and test ---
  void ExtractFiles();
  void ExtractFiles(const std::u16string& FileMask, int32_t SearchAttr,
                    const std::u16string& ExclusionMask);
  void TestFiles();
  void TestFiles(const std::u16string& FileMask, int32_t SearchAttr,
                 const std::u16string& ExclusionMask);
  void ExtractToStream(const std::u16string& FileName, TStream& Stream);
  void ExtractToBuffer(const std::u16string& FileName, void* Buffer, int32_t Count,
                       int64_t StartPosition);
  void ExtractToString(const std::u16string& FileName, std::u16string& Text);
  bool IsValidArchiveFile();
  // Whether Password decrypts the first item matching FileName (a mask is
  // allowed) and the item then decodes intact; true for an item that is not
  // encrypted. Never asks for a password and leaves Password() as it was.
  // Native 13 when no archive is open, 42 when nothing matches; anything
  // else that goes wrong answers false. Refused while a batch runs.
  bool IsFilePasswordValid(const std::u16string& FileName, const std::string& Password);

  // --- Properties ---
  const std::u16string& FileName() const { return FFileName; }
  // Refused while a batch runs.
  void SetFileName(const std::u16string& Value);
  const std::u16string& BaseDir() const { return FBaseDir; }
  void SetBaseDir(const std::u16string& Value) { FBaseDir = Value; }
  const std::u16string& TempDir() const { return FTempDir; }
  void SetTempDir(const std::u16string& Value) { FTempDir = Value; }
  const std::u16string& SFXStub() const { return FSFXStub; }
  void SetSFXStub(const std::u16string& Value) { FSFXStub = Value; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& Value) { FPassword = Value; }
  TZAOptions& Options() { return *FOptions; }
  void SetOptions(const TZAOptions& Value) { FOptions->Assign(Value); }
  const TStringList& FileMasks() const { return FFileMasks; }
  void SetFileMasks(const TStringList& Value) { FFileMasks = Value; }
  const TStringList& ExclusionMasks() const { return FExclusionMasks; }
  void SetExclusionMasks(const TStringList& Value) { FExclusionMasks = Value; }
  const TStringList& NoCompressionMasks() const { return FNoCompressionMasks; }
  void SetNoCompressionMasks(const TStringList& Value) { FNoCompressionMasks = Value; }
  bool ExtractCorruptedFiles() const { return FExtractCorruptedFiles; }
  void SetExtractCorruptedFiles(bool Value) { FExtractCorruptedFiles = Value; }
  bool OpenCorruptedArchives() const { return FOpenCorruptedArchives; }
  void SetOpenCorruptedArchives(bool Value) { FOpenCorruptedArchives = Value; }
  TZACompressionLevel CompressionLevel() const { return FCompressionLevel; }
  void SetCompressionLevel(TZACompressionLevel Value);
  uint8_t CompressionMode() const { return FCompressionMode; }
  // Native 5 above 9; nothing changes then.
  void SetCompressionMode(uint8_t Value);
  uint16_t CompressionMethod() const { return FCompressionMethod; }
  std::u16string CurrentVersion() const { return u"6.50 "; }
  TZASpanningMode SpanningMode() const { return FSpanningMode; }
  // Refused with an Exception while an archive is open.
  void SetSpanningMode(TZASpanningMode Value);
  TZASpanningOptions& SpanningOptions() { return *FSpanningOptions; }
  const TZAVolumeNumberInfo& VolumeNumberInfo() const;
  // Size of the archive stream; native 13 when closed.
  int64_t Size() const;
  // Items less folder items; native 13 when closed.
  int32_t FileCount();
  bool Exists() const;
  // The archive comment of the open archive, raw bytes; empty while closed.
  std::string Comment() const;
  // Engine-internal: the open archive's directory manager (null while
  // closed), for the engine's own tools and tests.
  TZADirManager* DirManager() const;

  // --- Event properties ---
  const TZAProgressEvent& OnFileProgress() const { return FOnFileProgress; }
  void SetOnFileProgress(TZAProgressEvent Value) { FOnFileProgress = std::move(Value); }
  const TZAOverallProgressEvent& OnOverallProgress() const { return FOnOverallProgress; }
  void SetOnOverallProgress(TZAOverallProgressEvent Value) {
    FOnOverallProgress = std::move(Value);
  }
  const TZACopyTempFileProgressEvent& OnCopyTempFileProgress() const {
    return FOnCopyTempFileProgress;
  }
  void SetOnCopyTempFileProgress(TZACopyTempFileProgressEvent Value) {
    FOnCopyTempFileProgress = std::move(Value);
  }
  const TZAConfirmOverwriteEvent& OnConfirmOverwrite() const { return FOnConfirmOverwrite; }
  void SetOnConfirmOverwrite(TZAConfirmOverwriteEvent Value) {
    FOnConfirmOverwrite = std::move(Value);
  }
  const TZAConfirmProcessFileEvent& OnConfirmProcessFile() const { return FOnConfirmProcessFile; }
  void SetOnConfirmProcessFile(TZAConfirmProcessFileEvent Value) {
    FOnConfirmProcessFile = std::move(Value);
  }
  const TZANotifyEvent& AfterOpen() const { return FAfterOpen; }
  void SetAfterOpen(TZANotifyEvent Value) { FAfterOpen = std::move(Value); }
  const TZAOnPasswordEvent& OnPassword() const { return FOnPassword; }
  void SetOnPassword(TZAOnPasswordEvent Value) { FOnPassword = std::move(Value); }
  const TZAProcessFileFailureEvent& OnProcessFileFailure() const { return FOnProcessFileFailure; }
  void SetOnProcessFileFailure(TZAProcessFileFailureEvent Value) {
    FOnProcessFileFailure = std::move(Value);
  }
  const TZARequestVolumeEvent& OnRequestFirstVolume() const { return FOnRequestFirstVolume; }
  void SetOnRequestFirstVolume(TZARequestVolumeEvent Value) {
    FOnRequestFirstVolume = std::move(Value);
  }
  const TZARequestVolumeEvent& OnRequestLastVolume() const { return FOnRequestLastVolume; }
  void SetOnRequestLastVolume(TZARequestVolumeEvent Value) {
    FOnRequestLastVolume = std::move(Value);
  }
  const TZARequestMiddleVolumeEvent& OnRequestMiddleVolume() const {
    return FOnRequestMiddleVolume;
  }
  void SetOnRequestMiddleVolume(TZARequestMiddleVolumeEvent Value) {
    FOnRequestMiddleVolume = std::move(Value);
  }
  const TZARequestBlankVolumeEvent& OnRequestBlankVolume() const { return FOnRequestBlankVolume; }
  void SetOnRequestBlankVolume(TZARequestBlankVolumeEvent Value) {
    FOnRequestBlankVolume = std::move(Value);
  }
  const TZADiskFullEvent& OnDiskFull() const { return FOnDiskFull; }
  void SetOnDiskFull(TZADiskFullEvent Value) { FOnDiskFull = std::move(Value); }
  const TZAStoreFileEvent& OnStoreFile() const { return FOnStoreFile; }
  void SetOnStoreFile(TZAStoreFileEvent Value) { FOnStoreFile = std::move(Value); }
  const TZAExtractFileEvent& OnExtractFile() const { return FOnExtractFile; }
  void SetOnExtractFile(TZAExtractFileEvent Value) { FOnExtractFile = std::move(Value); }

  // --- Event dispatchers: preset the answers, call the handler or apply the
  // engine's default. ---
  virtual void DoOnOverallProgress(double Progress, TZAProcessOperation Operation,
                                   TZAProgressPhase ProgressPhase, bool& Cancel);
  virtual void DoOnFileProgress(const std::u16string& FileName, double Progress,
                                TZAProcessOperation Operation, TZAProgressPhase ProgressPhase,
                                bool& Cancel);
  virtual void DoOnCopyTempFileProgress(double Progress, TZAProgressPhase ProgressPhase,
                                        bool& Cancel);
  virtual void DoOnConfirmOverwrite(const std::u16string& SourceFileName,
                                    std::u16string& DestFileName, bool& Confirm);
  virtual void DoOnConfirmProcessFile(const std::u16string& FileName, TZAProcessOperation Operation,
                                      bool& Confirm);
  virtual void DoOnPassword(const std::u16string& FileName, std::string& NewPassword,
                            bool& SkipFile);
  virtual void DoOnProcessFileFailure(const std::u16string& FileName, TZAProcessOperation Operation,
                                      int32_t NativeError, int32_t ErrorCode,
                                      const std::u16string& ErrorMessage, TZAAction& Action);
  virtual void DoOnRequestBlankVolume(int32_t VolumeNumber, std::u16string& VolumeFileName,
                                      bool& Cancel);
  virtual void DoOnRequestFirstVolume(std::u16string& VolumeFileName, bool& Cancel);
  virtual void DoOnRequestLastVolume(std::u16string& VolumeFileName, bool& Cancel);
  virtual void DoOnRequestMiddleVolume(int32_t VolumeNumber, std::u16string& VolumeFileName,
                                       bool& Cancel);
  virtual void DoOnDiskFull(int32_t VolumeNumber, const std::u16string& VolumeFileName,
                            bool& Cancel);
  virtual void DoOnProcessVolumeFailure(int32_t VolumeNumber, const std::u16string& VolumeFileName,
                                        bool& Cancel);
  virtual void DoOnStoreFile(std::u16string& FileName, int32_t& FileAttr, std::string& Comment,
                             const std::u16string& OriginalFileName);
  virtual void DoOnExtractFile(std::u16string& FileName, uint32_t& FileAttr,
                               const std::string& Comment);

  // Forms the default name of a volume of this archive (number -1: the
  // last volume) from the name passed in; with CheckIfFileExists the other
  // naming is taken when only that volume exists.
  void MakeDefaultVolumeName(std::u16string& VolumeFileName, int32_t VolumeNumber,
                             bool CheckIfFileExists);
  bool IsRemovableDrive(const std::u16string& FileName) const;
  static bool IsSFXArchive(const std::u16string& ArcFileName);
  // Makes the given volume of a multi-volume archive the open one, asking
  // for it through the volume events where needed; native 45 when the
  // request is cancelled.
  void OpenVolume(const TZAVolumeNumberInfo& VolumeNumberInfo);
  // Our addition: the file of the volume open now (empty while closed).
  const std::u16string& VolumeFileName() const;

 protected:
  // Chooses CompressionMethod for the compression mode; each format
  // overrides it.
  virtual void SetCompMethod();
  void SetCompressionMethod(uint16_t Value) { FCompressionMethod = Value; }

 private:
  // The engine's side of the component: the narrow interfaces through which
  // the directory manager and the decoder reach the open archive.
  class TEngineLink;
  // Raises while a batch runs: Operation names what was refused.
  void CheckNotBusy(const char16_t* Operation) const;
  class TBusyScope;
  class TBatchLock;

  // The process-wide lock of batch operations.
  static void Lock();
  static void Unlock();
  // Native 13 when no archive is open.
  void CheckInactive() const;
  // Native 26 while in update.
  void CheckInUpdate() const;

  // Opening (directory manager and volumes).
  void InternalOpenArchive();
  void InternalOpenNonSFXArchive();
  void InternalOpenSFXArchive();
  void InternalCreateArchive();
  void NewDirManager(bool Create);
  bool OpenLastVolume(bool MayBeSpanned);
  void SearchLastVolume(bool MayBeSpanned);
  void OpenVolumeFile(const std::u16string& Name);
  void DetectSpanning();
  bool IsValidDirectory(bool& Rebuildable);
  bool RebuiltItemsTestSound();

  // Item processing.
  bool IsItemMatches(int32_t ItemNo, TZAArchiveItem& F);
  bool InternalFind(TZAArchiveItem& F);
  void ProcessTaggedFiles(TZAProcessOperation Operation, int32_t TaggedFile);
  bool ProcessItem(int32_t ItemNo, TZAProcessOperation Operation, TZAAction& Action);
  enum class TItemOutcome { kDone, kPassedOver, kCancelled };
  TItemOutcome AttemptItem(int32_t ItemNo, TZAProcessOperation Operation,
                           const std::u16string& ItemName);
  void ExtractTaggedFile(int32_t ItemNo, const std::u16string& FileName,
                         const std::u16string& Path);
  bool MayReplace(const TDirItem& Item, const std::u16string& ItemName,
                  std::u16string& DestFileName);
  void MakeFolderOfItem(const TDirItem& Item, const TOutputPlace& Place);
  void WriteOutputFile(int32_t ItemNo, const TOutputPlace& Place, uint32_t NewAttr, bool MayExist);
  void WriteOutputLink(int32_t ItemNo, const TOutputPlace& Place, bool MayExist);
  void TestTaggedFile(int32_t ItemNo);
  bool PasswordPassesCheck(const TDirItem& Item, const std::string& Password);
  bool PasswordDecodesItem(int32_t ItemNo, const std::string& Password);
  void ExtractNamedItem(const std::u16string& FileName, TStream& Dest, int32_t Count,
                        int64_t StartPosition, bool Events);
  void ExtractItem(int32_t ItemNo, TStream& DestStream, int32_t Count, int64_t StartPosition);
  bool WriteToStreamWithOnDiskFull(TStream& Stream, const void* Buffer, int64_t Count);
  // Writes the empty directory when nothing has been written yet.
  void SaveDirIfBlank();
  void CloseOpenArchive();

  Platform& FPlatform;
  Prompts& FPrompts;
  std::unique_ptr<TEngineLink> FLink;
  // The open archive: stream, volume cursor and directory. Never null.
  std::unique_ptr<TZAOpenArchive> FArchive;
  // One inflate state for every item decoded: creating one per item costs
  // more than decoding a small item.
  std::unique_ptr<TDecompressor> FInflater;
  std::u16string FCurrentDir;
  std::u16string FFileName;
  std::u16string FTempDir;
  std::u16string FBaseDir;
  std::u16string FSFXStub;
  std::string FPassword;
  std::unique_ptr<TZAOptions> FOptions;
  std::unique_ptr<TZASpanningOptions> FSpanningOptions;
  TStringList FFileMasks;
  TStringList FExclusionMasks;
  TStringList FNoCompressionMasks;
  int32_t FUpdateCount = 0;
  // Batches running on this archiver (handlers may start nested ones).
  int32_t FBusy = 0;
  int32_t FProcessedFileNo = 0;
  int32_t FProcessedFileCount = 0;
  uint16_t FileOpenMode = 0;
  uint16_t FCompressionMethod = 0;
  uint8_t FCompressionMode = 0;
  TZASpanningMode FSpanningMode = smNone;
  TZACompressionLevel FCompressionLevel = clNone;
  bool FActive = false;
  bool FInMemory = false;
  bool FUpdated = false;
  bool FProgressCancel = false;
  bool FProgressEnabled = false;
  bool FSkipFile = false;
  bool FSuppressPasswordEvent = false;
  bool FExtractCorruptedFiles = false;
  bool FOpenCorruptedArchives = true;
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

class TZipArchiver : public TZABaseArchiver {
 public:
  explicit TZipArchiver(TComponent* AOwner, Platform& APlatform = Platform::Default(),
                        Prompts& APrompts = Prompts::Default());

  TZip64Mode Zip64Mode() const { return FZip64Mode; }
  void SetZip64Mode(TZip64Mode Value) { FZip64Mode = Value; }
  bool UnicodeFilenames() const { return FUnicodeFilenames; }
  void SetUnicodeFilenames(bool Value) { FUnicodeFilenames = Value; }
  TZACryptoAlgorithm EncryptionMethod() const { return FZACryptoAlgorithm; }
  void SetEncryptionMethod(TZACryptoAlgorithm Value) { FZACryptoAlgorithm = Value; }

 protected:
  // Deflate (8) when CompressionMode is not 0, else stored (0).
  void SetCompMethod() override;

 private:
  TZip64Mode FZip64Mode = zmDisabled;
  TZACryptoAlgorithm FZACryptoAlgorithm = caPkzipClassic;
  bool FUnicodeFilenames = false;
};

}  // namespace morvane
