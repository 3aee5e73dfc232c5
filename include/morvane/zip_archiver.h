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
// switches Active or InMemory, or starts another extraction or test, gets
// an Exception ("Archive is busy...") and the batch goes on unharmed.
#pragma once

#include "morvane/export.h"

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
struct TZAArchiverImpl;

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

// Our addition: how the component's last extraction or test ended, for a
// caller that assigns no handlers and still wants to know.
struct TZABatchResult {
  int32_t Extracted = 0;   // items extracted (for a test: tested intact)
  int32_t Skipped = 0;     // not confirmed, left alone by the overwrite
                           // rules, or encrypted without a password that
                           // opens them
  int32_t Failed = 0;      // the failure event was raised and no retry
                           // brought the item through
  bool Aborted = false;    // the failure event answered abort
  bool Cancelled = false;  // a progress event cancelled
};

// --- The component --------------------------------------------------------------
class MORVANE_API TZABaseArchiver : public TComponent {
 public:
  // Platform and Prompts default to the real system's; tests pass
  // wrappers. Prompts answer only the questions no handler answers.
  explicit TZABaseArchiver(TComponent* AOwner, Platform& APlatform = Platform::Default(),
                           Prompts& APrompts = Prompts::Default());
  // Closes the archive; a caller's stream is never freed.
  ~TZABaseArchiver() override;
  TZABaseArchiver(const TZABaseArchiver&) = delete;
  TZABaseArchiver& operator=(const TZABaseArchiver&) = delete;

  Platform& GetPlatform() const;

  // --- Opening and closing ---
  void OpenArchive();
  void OpenArchive(uint16_t Mode);
  // Stream stays the caller's: the archiver never frees it.
  void OpenArchive(TStream* Stream, bool Create);
  // Never raises.
  void CloseArchive();
  bool Active() const;
  void SetActive(bool Value);
  bool InMemory() const;
  void SetInMemory(bool Value);
  // Our addition: the open archive's directory was rebuilt from local
  // headers because it was damaged, so items may be missing.
  bool DirectoryRebuilt() const;
  // Our addition: the end record of the open archive counts another number
  // of items than its directory holds. The items it holds are the ones
  // read, whatever the count says.
  bool DirectoryCountMismatch() const;

  // --- Update state ---
  void BeginUpdate();
  void EndUpdate();
  void CancelUpdate();
  bool InUpdate() const;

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
  // Whether FileName opens as an archive: true while one is open; a file
  // with an end record is; a file without one is when a directory rebuilt
  // from its local headers holds items that all test intact. That test
  // answers false at the first item that fails and never calls the caller's
  // OnProcessFileFailure handler: a damaged item makes the file no valid
  // archive, whatever a handler would answer.
  bool IsValidArchiveFile();
  // Our addition: how the last ExtractFiles or TestFiles of this archiver
  // ended (IsValidArchiveFile runs one too); all zero before the first.
  // Items that a batch did not reach, after an abort or a cancel, are in
  // no count.
  const TZABatchResult& LastBatch() const;
  // Whether Password decrypts the first item matching FileName (a mask is
  // allowed) and the item then decodes intact; true for an item that is not
  // encrypted. Never asks for a password and leaves Password() as it was.
  // Native 13 when no archive is open, 42 when nothing matches; anything
  // else that goes wrong answers false. Refused while a batch runs.
  bool IsFilePasswordValid(const std::u16string& FileName, const std::string& Password);

  // --- Properties ---
  const std::u16string& FileName() const;
  // Refused while a batch runs.
  void SetFileName(const std::u16string& Value);
  const std::u16string& BaseDir() const;
  void SetBaseDir(const std::u16string& Value);
  const std::u16string& TempDir() const;
  void SetTempDir(const std::u16string& Value);
  const std::u16string& SFXStub() const;
  void SetSFXStub(const std::u16string& Value);
  const std::string& Password() const;
  void SetPassword(const std::string& Value);
  TZAOptions& Options();
  void SetOptions(const TZAOptions& Value);
  const TStringList& FileMasks() const;
  void SetFileMasks(const TStringList& Value);
  const TStringList& ExclusionMasks() const;
  void SetExclusionMasks(const TStringList& Value);
  const TStringList& NoCompressionMasks() const;
  void SetNoCompressionMasks(const TStringList& Value);
  bool ExtractCorruptedFiles() const;
  void SetExtractCorruptedFiles(bool Value);
  bool OpenCorruptedArchives() const;
  void SetOpenCorruptedArchives(bool Value);
  TZACompressionLevel CompressionLevel() const;
  void SetCompressionLevel(TZACompressionLevel Value);
  uint8_t CompressionMode() const;
  // Native 5 above 9; nothing changes then.
  void SetCompressionMode(uint8_t Value);
  uint16_t CompressionMethod() const;
  std::u16string CurrentVersion() const { return u"6.50 "; }
  TZASpanningMode SpanningMode() const;
  // Refused with an Exception while an archive is open.
  void SetSpanningMode(TZASpanningMode Value);
  TZASpanningOptions& SpanningOptions();
  const TZAVolumeNumberInfo& VolumeNumberInfo() const;
  // Size of the archive stream; native 13 when closed.
  int64_t Size() const;
  // Items less folder items; native 13 when closed.
  int32_t FileCount();
  bool Exists() const;
  // The archive comment of the open archive, raw bytes; empty while closed.
  std::string Comment() const;

  // --- Event properties ---
  const TZAProgressEvent& OnFileProgress() const;
  void SetOnFileProgress(TZAProgressEvent Value);
  const TZAOverallProgressEvent& OnOverallProgress() const;
  void SetOnOverallProgress(TZAOverallProgressEvent Value);
  const TZACopyTempFileProgressEvent& OnCopyTempFileProgress() const;
  void SetOnCopyTempFileProgress(TZACopyTempFileProgressEvent Value);
  const TZAConfirmOverwriteEvent& OnConfirmOverwrite() const;
  void SetOnConfirmOverwrite(TZAConfirmOverwriteEvent Value);
  const TZAConfirmProcessFileEvent& OnConfirmProcessFile() const;
  void SetOnConfirmProcessFile(TZAConfirmProcessFileEvent Value);
  const TZANotifyEvent& AfterOpen() const;
  void SetAfterOpen(TZANotifyEvent Value);
  const TZAOnPasswordEvent& OnPassword() const;
  void SetOnPassword(TZAOnPasswordEvent Value);
  const TZAProcessFileFailureEvent& OnProcessFileFailure() const;
  void SetOnProcessFileFailure(TZAProcessFileFailureEvent Value);
  const TZARequestVolumeEvent& OnRequestFirstVolume() const;
  void SetOnRequestFirstVolume(TZARequestVolumeEvent Value);
  const TZARequestVolumeEvent& OnRequestLastVolume() const;
  void SetOnRequestLastVolume(TZARequestVolumeEvent Value);
  const TZARequestMiddleVolumeEvent& OnRequestMiddleVolume() const;
  void SetOnRequestMiddleVolume(TZARequestMiddleVolumeEvent Value);
  const TZARequestBlankVolumeEvent& OnRequestBlankVolume() const;
  void SetOnRequestBlankVolume(TZARequestBlankVolumeEvent Value);
  const TZADiskFullEvent& OnDiskFull() const;
  void SetOnDiskFull(TZADiskFullEvent Value);
  const TZAProcessVolumeFailureEvent& OnProcessVolumeFailure() const;
  void SetOnProcessVolumeFailure(TZAProcessVolumeFailureEvent Value);
  const TZAStoreFileEvent& OnStoreFile() const;
  void SetOnStoreFile(TZAStoreFileEvent Value);
  const TZAExtractFileEvent& OnExtractFile() const;
  void SetOnExtractFile(TZAExtractFileEvent Value);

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
  void SetCompressionMethod(uint16_t Value);

 private:
  // The tests' way to the engine's insides.
  friend class TZAArchiverInternals;

  std::unique_ptr<TZAArchiverImpl> FImpl;
};

class MORVANE_API TZipArchiver : public TZABaseArchiver {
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
