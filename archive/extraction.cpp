// Extraction and test of the selected items: the batch loop with its events,
// the output files below the base folder, and extraction into memory.
#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "archive/dir_manager.h"
#include "archive/file_helpers.h"
#include "archive/folder_times.h"
#include "archive/item_times.h"
#include "morvane/streams.h"
#include "morvane/za_except.h"
#include "archive/za_str_func.h"
#include "morvane/zip_archiver.h"

namespace morvane {

namespace {

constexpr int kNativeFileNotFound = 15;
constexpr int kNativeCannotCreateFile = 19;
constexpr int kNativeCannotCreateDir = 20;

// Holds the process-wide batch lock for its lifetime.
class TBatchLock {
 public:
  TBatchLock() { TZABaseArchiver::Lock(); }
  ~TBatchLock() { TZABaseArchiver::Unlock(); }
  TBatchLock(const TBatchLock&) = delete;
  TBatchLock& operator=(const TBatchLock&) = delete;
};

// Turns Options.Recurse off for its lifetime and restores it afterwards.
class TRecurseOff {
 public:
  explicit TRecurseOff(TZAOptions& options)
      : options_(options), saved_(options.Recurse) {
    options_.Recurse = false;
  }
  ~TRecurseOff() { options_.Recurse = saved_; }
  TRecurseOff(const TRecurseOff&) = delete;
  TRecurseOff& operator=(const TRecurseOff&) = delete;

 private:
  TZAOptions& options_;
  bool saved_;
};

bool IsFolderItem(const TDirItem& item) {
  return (item.CentralDir.externalAttr & faDirectory) != 0 ||
         (!item.Name.empty() && item.Name.back() == u'/');
}

// The folder an item needs below the destination: the path part of a
// file's name, or the whole name of a folder item, which lacks the
// trailing "/" when only its attribute marks it.
std::u16string FolderOfItem(const TDirItem& item, const std::u16string& fName) {
  if (!IsFolderItem(item) || fName.empty()) return ExtractFilePath(fName);
  return aaIncludeTrailingBackslash(fName);
}

// The folder times of the batch in progress. Batches run one at a time
// under the process-wide lock; a batch that a handler starts during another
// (the same thread enters the lock again) stacks its own list on top.
TFolderTimes* gBatchFolderTimes = nullptr;

class TBatchFolderTimes {
 public:
  TBatchFolderTimes() : outer_(std::exchange(gBatchFolderTimes, &times_)) {}
  ~TBatchFolderTimes() { gBatchFolderTimes = outer_; }
  TBatchFolderTimes(const TBatchFolderTimes&) = delete;
  TBatchFolderTimes& operator=(const TBatchFolderTimes&) = delete;

  void Apply(Platform& platform) const { times_.Apply(platform); }

 private:
  TFolderTimes times_;
  TFolderTimes* outer_;
};

// Gives a folder item's folder the item's time once the batch has written
// its content; at once when no batch runs.
void SetFolderTime(Platform& platform, const TDirItem& item,
                   const std::u16string& folder) {
  int64_t lastWrite = 0;
  if (!ItemLastWriteTime(platform, item, lastWrite)) return;
  if (gBatchFolderTimes == nullptr) {
    platform.SetLastWriteTime(aaExcludeTrailingBackslash(folder), lastWrite);
  } else {
    gBatchFolderTimes->Add(aaExcludeTrailingBackslash(folder), lastWrite);
  }
}

// A name component that climbs out of its folder: "..", and the forms
// Windows reads as ".." because it drops trailing dots and blanks.
bool IsClimbingComponent(std::u16string_view part) {
  return std::count(part.begin(), part.end(), u'.') >= 2 &&
         part.find_first_not_of(u". ") == std::u16string_view::npos;
}

// A stored name that would place its file outside the destination folder.
bool LeavesDestination(const std::u16string& name) {
  if (!ExtractFileDrive(name).empty() || (!name.empty() && name[0] == u'\\'))
    return true;
  std::u16string_view rest = name;
  for (;;) {
    const size_t end = rest.find(u'\\');
    if (IsClimbingComponent(rest.substr(0, end))) return true;
    if (end == std::u16string_view::npos) return false;
    rest.remove_prefix(end + 1);
  }
}

// A file-name part that names no file of its own below the folder.
bool IsUnusableFileName(const std::u16string& name) {
  return name.find_first_not_of(u". ") == std::u16string::npos;
}

// The item's date and time words as one signed file age.
int32_t ItemFileAge(const TDirItem& item) {
  return static_cast<int32_t>(
      (static_cast<uint32_t>(item.CentralDir.lastModDate) << 16) |
      item.CentralDir.lastModTime);
}

int32_t CountTagged(TZADirArray& dir) {
  int32_t count = 0;
  for (int32_t i = 0; i < dir.Count(); ++i) count += dir.GetItemPtr(i).Tagged;
  return count;
}

// Whether the existing file DestFileName gives way to the item; the
// overwrite prompt may name another destination.
bool MayReplace(TZABaseArchiver& arc, const TDirItem& item,
                const std::u16string& fName, std::u16string& destFileName) {
  const TZAOptions& options = arc.Options();
  if (!options.ReplaceReadOnly &&
      (ZAGetFileAttr(arc.FPlatform, destFileName) & faReadOnly) != 0)
    return false;
  switch (options.OverwriteMode) {
    case omPrompt: {
      bool confirm = false;
      arc.DoOnConfirmOverwrite(fName, destFileName, confirm);
      return confirm;
    }
    case omAlways:
      return true;
    case omNever:
      return false;
    case omIfNewer:
      return ZAFileAge(arc.FPlatform, destFileName) < ItemFileAge(item);
    case omIfOlder:
      return ZAFileAge(arc.FPlatform, destFileName) > ItemFileAge(item);
  }
  return false;
}

// Creates DestFileName afresh and decodes the item into it. The file gets
// the item's time whatever happens; it keeps its content and gets its
// attributes only when the item decoded, else it is deleted.
// mayExist false: the caller has just seen that no such file exists.
void WriteOutputFile(TZABaseArchiver& arc, int32_t itemNo,
                     const std::u16string& destFileName, uint32_t newAttr,
                     bool mayExist) {
  Platform& platform = arc.FPlatform;
  if (mayExist && ZAFileExists(platform, destFileName)) {
    ZASetFileAttr(platform, destFileName, 0);
    ZADeleteFile(platform, destFileName);
  }
  std::unique_ptr<TFileStream> output;
  try {
    output = std::make_unique<TFileStream>(platform, destFileName, fmCreate);
  } catch (const Exception&) {
    throw EZAException(kNativeCannotCreateFile, {destFileName}, &arc);
  }
  std::exception_ptr failure;
  try {
    arc.ExtractItem(itemNo, *output, 0, 0);
  } catch (...) {
    failure = std::current_exception();
  }
  int64_t lastWrite = 0;
  if (ItemLastWriteTime(platform, arc.DMHandle->CDir.GetItemPtr(itemNo), lastWrite))
    output->Handle().SetLastWriteTime(lastWrite);
  if (arc.Options().FlushBuffers && arc.IsRemovableDrive(destFileName))
    output->Handle().Flush();
  output.reset();
  if (arc.FSkipFile || arc.FProgressCancel || failure) {
    ZADeleteFile(platform, destFileName);
  } else if (arc.Options().SetAttributes) {
    ZASetFileAttr(platform, destFileName, newAttr);
  }
  if (failure) std::rethrow_exception(failure);
}

enum class TItemOutcome { kDone, kPassedOver, kCancelled };

TItemOutcome AttemptItem(TZABaseArchiver& arc, int32_t itemNo,
                         TZAProcessOperation operation,
                         const std::u16string& fName) {
  bool confirm = true;
  arc.DoOnConfirmProcessFile(fName, operation, confirm);
  if (!confirm) return TItemOutcome::kPassedOver;
  if (arc.FCurrentDir.empty()) arc.FCurrentDir = arc.FPlatform.CurrentDir();
  const std::u16string path = GetSlashedDir(arc.FBaseDir, arc.FCurrentDir);
  const std::u16string name = arc.DMHandle->CDir.GetItemPtr(itemNo).Name;

  arc.DoOnFileProgress(name, 0.0, operation, ppStart, arc.FProgressCancel);
  if (arc.FProgressCancel) return TItemOutcome::kCancelled;
  if (operation == poExtract) arc.ExtractTaggedFile(itemNo, fName, path);
  if (operation == poTest) arc.TestTaggedFile(itemNo, fName);
  const bool cancelled = arc.FProgressCancel;
  arc.DoOnFileProgress(name, 100.0, operation, ppEnd, arc.FProgressCancel);
  arc.FProgressCancel = arc.FProgressCancel || cancelled;
  if (arc.FProgressCancel) return TItemOutcome::kCancelled;
  ++arc.FProcessedFileNo;
  return TItemOutcome::kDone;
}

// Runs one item, again as long as the failure event answers retry. False
// when the batch was cancelled.
bool ProcessItem(TZABaseArchiver& arc, int32_t itemNo,
                 TZAProcessOperation operation, TZAAction& action) {
  const std::u16string fName =
      ZAToBackslashes(arc.DMHandle->CDir.GetItemPtr(itemNo).Name);
  do {
    action = fxaIgnore;
    try {
      if (AttemptItem(arc, itemNo, operation, fName) == TItemOutcome::kCancelled)
        return false;
    } catch (const EZAException& e) {
      arc.DoOnProcessFileFailure(fName, operation, e.NativeError, e.ErrorCode,
                                 e.Message(), action);
    }
  } while (action == fxaRetry);
  return true;
}

}  // namespace

void TZABaseArchiver::ExtractFiles() {
  CheckInactive();
  CheckInUpdate();
  TagFiles();
  ProcessTaggedFiles(poExtract, -1);
}

void TZABaseArchiver::ExtractFiles(const std::u16string& FileMask,
                                   int32_t SearchAttr,
                                   const std::u16string& ExclusionMask) {
  CheckInactive();
  CheckInUpdate();
  if (FOptions->Recurse || ZAHasWildCards(FileMask) || !ExclusionMask.empty() ||
      SearchAttr != DefaultSearchAttr) {
    TagFiles(FileMask, SearchAttr, ExclusionMask);
    ProcessTaggedFiles(poExtract, -1);
    return;
  }
  // One plain name: found through the name index, other tags left alone.
  TZAArchiveItem found;
  if (!FindFirst(FileMask, found, SearchAttr, ExclusionMask)) return;
  DMHandle->CDir.GetItemPtr(found.Handle.ItemNo).Tagged = true;
  ProcessTaggedFiles(poExtract, found.Handle.ItemNo);
}

void TZABaseArchiver::TestFiles() {
  CheckInactive();
  CheckInUpdate();
  TagFiles();
  ProcessTaggedFiles(poTest, -1);
}

void TZABaseArchiver::TestFiles(const std::u16string& FileMask,
                                int32_t SearchAttr,
                                const std::u16string& ExclusionMask) {
  CheckInactive();
  CheckInUpdate();
  TagFiles(FileMask, SearchAttr, ExclusionMask);
  ProcessTaggedFiles(poTest, -1);
}

void TZABaseArchiver::ProcessTaggedFiles(TZAProcessOperation Operation,
                                         int32_t TaggedFile) {
  TBatchLock lock;
  TBatchFolderTimes folderTimes;
  TZADirArray& dir = DMHandle->CDir;
  const bool single = TaggedFile != -1;
  const bool fileEvents = Operation == poExtract || Operation == poTest;
  FProcessedFileNo = 0;
  FProcessedFileCount = single ? 1 : CountTagged(dir);
  FProgressCancel = false;
  FProgressEnabled = true;
  if (fileEvents) DoOnOverallProgress(0.0, Operation, ppStart, FProgressCancel);

  TZAAction action = fxaIgnore;
  if (!FProgressCancel) {
    for (int32_t i = single ? TaggedFile : 0; i >= 0 && i < dir.Count(); ++i) {
      TDirItem& item = dir.GetItemPtr(i);
      if (item.Tagged) {
        item.Operation = Operation;
        if (!ProcessItem(*this, i, Operation, action) || action == fxaAbort ||
            FProgressCancel)
          break;
      }
      if (single) break;
    }
    folderTimes.Apply(FPlatform);
    const bool cancelled = FProgressCancel;
    if (fileEvents)
      DoOnOverallProgress(100.0, Operation, ppEnd, FProgressCancel);
    FProgressCancel = FProgressCancel || cancelled;
  }
  if (FProgressCancel || action == fxaAbort) CancelUpdate();
}

void TZABaseArchiver::ExtractTaggedFile(int32_t ItemNo,
                                        const std::u16string& FileName,
                                        const std::u16string& Path) {
  const TDirItem& item = DMHandle->CDir.GetItemPtr(ItemNo);
  std::u16string fName = FileName;
  std::u16string fPath = Path;
  uint32_t newAttr = item.CentralDir.externalAttr;
  DoOnExtractFile(fName, newAttr, item.Comment);
  // A handler's name is the caller's decision; a stored name is archive
  // content and must stay below the destination.
  const bool renamed = fName != FileName;
  if (renamed && (fName.find(u':') != std::u16string::npos ||
                  fName.find(u"\\\\") != std::u16string::npos))
    fPath.clear();

  if (!FOptions->CreateDirs) {
    fName = ExtractFileName(fName);
  } else {
    if (!renamed && LeavesDestination(fName))
      throw EZAException(kNativeCannotCreateFile, {fPath + fName}, this);
    const std::u16string folder = fPath + FolderOfItem(item, fName);
    bool made = false;
    try {
      made = ZAForceDirectories(FPlatform, folder);
    } catch (const Exception&) {
    }
    if (!made) throw EZAException(kNativeCannotCreateDir, {folder}, this);
    if (IsFolderItem(item)) SetFolderTime(FPlatform, item, folder);
  }
  if (IsFolderItem(item)) return;
  if (IsUnusableFileName(ExtractFileName(fName)))
    throw EZAException(kNativeCannotCreateFile, {fPath + fName}, this);

  std::u16string destFileName = fPath + fName;
  const bool exists = ZAFileExists(FPlatform, destFileName);
  if (exists && !MayReplace(*this, item, fName, destFileName)) return;
  WriteOutputFile(*this, ItemNo, destFileName, newAttr, exists);
}

void TZABaseArchiver::TestTaggedFile(int32_t ItemNo, const std::u16string&) {
  if ((DMHandle->CDir.GetItemPtr(ItemNo).CentralDir.externalAttr & faDirectory) != 0)
    return;
  TNullStream discard;
  ExtractItem(ItemNo, discard, 0, 0);
}

namespace {

// The item named FileName for the extractions into memory; native 15 when
// there is none.
int32_t FindNamedItem(TZABaseArchiver& arc, const std::u16string& FileName) {
  int32_t itemNo = 0;
  if (!arc.GetFileCendralDirItemNo(FileName, itemNo))
    throw EZAException(kNativeFileNotFound, {FileName}, &arc);
  return itemNo;
}

}  // namespace

// The extractions into memory start afresh: a cancel left over from an
// earlier batch must not silently cut their output short.
void TZABaseArchiver::ExtractToStream(const std::u16string& FileName,
                                      TStream& Stream) {
  CheckInactive();
  CheckInUpdate();
  TRecurseOff recurseOff(*FOptions);
  FProgressCancel = false;
  FProgressEnabled = true;
  FProcessedFileNo = 0;
  DoOnOverallProgress(0.0, poExtract, ppStart, FProgressCancel);
  const int32_t itemNo = FindNamedItem(*this, FileName);
  FProcessedFileCount = 1;
  ExtractItem(itemNo, Stream, 0, 0);
  DoOnFileProgress(DMHandle->CDir.GetItemPtr(itemNo).Name, 100.0, poExtract,
                   ppEnd, FProgressCancel);
  DoOnOverallProgress(100.0, poExtract, ppEnd, FProgressCancel);
}

void TZABaseArchiver::ExtractToBuffer(const std::u16string& FileName,
                                      void* Buffer, int32_t Count,
                                      int64_t StartPosition) {
  CheckInactive();
  CheckInUpdate();
  TRecurseOff recurseOff(*FOptions);
  FProgressCancel = false;
  FProgressEnabled = false;
  const int32_t itemNo = FindNamedItem(*this, FileName);
  TMemoryStream decoded;
  ExtractItem(itemNo, decoded, Count, StartPosition);
  if (StartPosition == 0) decoded.SetPosition(0);
  decoded.ReadBuffer(Buffer, Count);
}

void TZABaseArchiver::ExtractToString(const std::u16string& FileName,
                                      std::u16string& Text) {
  CheckInactive();
  CheckInUpdate();
  TRecurseOff recurseOff(*FOptions);
  FProgressCancel = false;
  FProgressEnabled = false;
  const int32_t itemNo = FindNamedItem(*this, FileName);
  TStringStream decoded;
  ExtractItem(itemNo, decoded, 0, 0);
  Text = FPlatform.AnsiToUtf16(decoded.DataString());
}

}  // namespace morvane
