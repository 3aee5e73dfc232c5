// TZAExtractor: extraction and test of an open archive's items. A batch
// walks the tagged items in directory order, asks whether to process each,
// writes each one below the base folder (or only decodes it, for a test),
// reports progress and hands every item failure to the failure event,
// whose answer retries, skips or ends the batch. It also decodes a single
// item into a stream and tests a password on an item.
//
// Not thread-safe: one batch at a time, on the caller's thread, where the
// events run too. A handler may start another batch, which runs inside.
#pragma once

#include <cstdint>
#include <string>

#include "archive/decode/decoder_events.h"
#include "archive/decode/method_decompressors.h"
#include "archive/extract/extract_events.h"

namespace morvane {

class Platform;
class TComponent;
class TFolderTimes;
class TWrittenOutputs;
class TStream;
class TZAArchiveReader;
class TZAOptions;
class TZASelector;
class TZADecodeAhead;
struct TDecodeOutcome;
struct TConfinedError;
struct TDirItem;
struct TOutputPlace;

// How a batch ended.
struct TZABatchOutcome {
  bool Cancelled = false;  // a progress event cancelled
  bool Aborted = false;    // the failure event answered abort
  // The items that ended, by result (TZAItemResult).
  int32_t Done = 0;
  int32_t Skipped = 0;  // passed over, or skipped for want of a password
  int32_t Failed = 0;
};

class TZAExtractor final : private TZADecoderEvents {
 public:
  // Everything given must outlive the extractor; Options are read as they
  // stand when needed. Reporter, when given, names itself in the errors.
  TZAExtractor(Platform& APlatform, TZAArchiveReader& Reader, const TZAOptions& Options,
               TZAExtractEvents& Events, const TComponent* Reporter);
  ~TZAExtractor();
  TZAExtractor(const TZAExtractor&) = delete;
  TZAExtractor& operator=(const TZAExtractor&) = delete;

  // --- Settings ---
  // The folder outputs go below; empty: the process's current folder when
  // the first item of the extractor's life is written.
  const std::u16string& BaseDir() const { return baseDir_; }
  void SetBaseDir(const std::u16string& Value) { baseDir_ = Value; }
  // The password in force; answers to the password event replace it.
  const std::string& CurrentPassword() const { return password_; }
  void SetPassword(const std::string& Value) { password_ = Value; }
  // Items that fail their checks stay on disk (and raise nothing).
  bool ExtractCorruptedFiles() const { return extractCorruptedFiles_; }
  void SetExtractCorruptedFiles(bool Value) { extractCorruptedFiles_ = Value; }
  // An item whose archive data cannot be read (a stream error: a truncated
  // local header, a volume that cannot be opened) fails like an item that
  // does not decode intact (native 8, with the stream's message), and the
  // batch goes on. Off: the stream error ends the batch.
  void SetStreamErrorsFailItems(bool Value) { streamErrorsFailItems_ = Value; }
  // Workers that decode the batch's items ahead of it (null: none); the
  // batch takes their results for the items they take.
  void SetDecodeAhead(TZADecodeAhead* Value) { decodeAhead_ = Value; }

  // --- Operations; REQUIRES: the reader has an archive open ---
  // Runs Operation on every tagged item, or only on TaggedFile when it is
  // not -1.
  TZABatchOutcome ProcessTaggedFiles(TZAProcessOperation Operation, int32_t TaggedFile);
  // Decodes the item Selector finds for FileName (native 15 when none) into
  // Dest: the whole item (Count 0) or Count bytes from StartPosition on,
  // with progress events or without.
  void ExtractNamed(TZASelector& Selector, const std::u16string& FileName, TStream& Dest,
                    int32_t Count, int64_t StartPosition, bool Events);
  // Decodes item ItemNo whole into Dest, with progress events; errors
  // raise. Returns irDone, irPasswordSkipped or irCancelled.
  TZAItemResult ExtractIndexed(int32_t ItemNo, TStream& Dest);
  // Whether Password opens the item and the item then decodes intact,
  // asking nobody and leaving the password in force as it was.
  bool IsPasswordValid(int32_t ItemNo, const std::string& Password);

 private:
  // The item loop (extractor.cpp).
  TZAItemResult ProcessItem(int32_t ItemNo, TZAProcessOperation Operation, TZAAction& Action);
  TZAItemResult AttemptItem(int32_t ItemNo, TZAProcessOperation Operation,
                            const std::u16string& ItemName);
  void StartSingleItem(bool Events);
  void TestTaggedFile(int32_t ItemNo);
  void ExtractItem(int32_t ItemNo, TStream& Dest, int32_t Count, int64_t StartPosition);
  // Decodes item ItemNo whole into Dest, or writes there what a worker
  // decoded of it.
  void DecodeWhole(int32_t ItemNo, TStream& Dest);
  // What an item's decode tells the batch; raises native 8 for an item
  // that did not decode intact.
  void TakeOutcome(const TDecodeOutcome& Outcome);

  // The output of an item (item_output.cpp). False when the overwrite
  // rules left an existing file alone.
  bool ExtractTaggedFile(int32_t ItemNo, const std::u16string& FileName,
                         const std::u16string& Path);
  bool MayReplace(const TDirItem& Item, const std::u16string& ItemName,
                  std::u16string& DestFileName);
  // The place of Name below Path: Stored names it as the archive (or the
  // user, for a file the archive's item would replace) gave it, and it
  // must then stay below Path; empty: the caller's name, placed as given.
  TOutputPlace PlaceBelow(const std::u16string& Path, const std::u16string& Name,
                          const std::u16string& Stored) const;
  void CheckPlaceName(const TOutputPlace& Place) const;
  void MakeBase(const std::u16string& Base);
  void MakeFolderOfItem(const TDirItem& Item, const TOutputPlace& Place);
  void WriteOutputFile(int32_t ItemNo, const TOutputPlace& Place, uint32_t NewAttr, bool MayExist);
  void WriteOutputLink(int32_t ItemNo, const TOutputPlace& Place, bool MayExist);
  [[noreturn]] void ThrowCreationFailure(const TOutputPlace& Place, const TConfinedError& Error);

  // The password test (password_test.cpp).
  bool PasswordPassesCheck(const TDirItem& Item, const std::string& Password);
  bool PasswordDecodesItem(int32_t ItemNo, const std::string& Password);

  // --- TZADecoderEvents ---
  void ItemProgress(const TDirItem& Item, double Fraction, bool& Cancel) override;
  bool WriteWithDiskFull(TStream& Dest, const void* Data, int64_t Count) override;
  std::string& Password() override { return password_; }
  bool PasswordEventSuppressed() const override { return suppressPasswordEvent_; }
  bool AskPassword(const TDirItem& Item) override;
  TAesKeyCache& AesKeyCache() override;

  Platform& platform_;
  TZAArchiveReader& reader_;
  const TZAOptions& options_;
  TZAExtractEvents& events_;
  const TComponent* reporter_;
  std::u16string baseDir_;
  std::string password_;
  bool extractCorruptedFiles_ = false;
  bool streamErrorsFailItems_ = false;
  // The current folder, taken once, when the first output needs it.
  std::u16string currentDir_;
  // One decompressor per method for every item decoded: creating one per
  // item costs more than decoding a small item.
  TMethodDecompressors decompressors_;

  // The batch in progress.
  int32_t processedFileNo_ = 0;
  int32_t processedFileCount_ = 0;
  bool progressCancel_ = false;
  bool progressEnabled_ = false;
  bool skipFile_ = false;
  bool suppressPasswordEvent_ = false;
  // Folder items' times, set once the batch has written their content.
  TFolderTimes* folderTimes_ = nullptr;
  // The base folder this batch has made.
  std::u16string madeBase_;
  // The files the batch has written, so that no item replaces another's.
  TWrittenOutputs* writtenOutputs_ = nullptr;
  TZADecodeAhead* decodeAhead_ = nullptr;
};

}  // namespace morvane
