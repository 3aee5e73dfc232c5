// Extraction and test of the selected items: the batch loop with its events,
// the output files below the base folder, and extraction into memory.
#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "archive/component/engine_link.h"
#include "archive/directory/dir_manager.h"
#include "archive/directory/host_system.h"
#include "archive/directory/item_times.h"
#include "archive/extract/file_helpers.h"
#include "archive/extract/folder_times.h"
#include "archive/extract/output_place.h"
#include "archive/reader/open_archive.h"
#include "archive/select/za_str_func.h"
#include "base/field_guard.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"

namespace morvane {

namespace {

// The folder an item needs below the destination: the path part of a
// file's name, or the whole name of a folder item, which lacks the
// trailing "/" when only its attribute marks it.
std::u16string FolderOfItem(const TDirItem& item, const std::u16string& fName) {
  if (!item.IsFolder() || fName.empty()) return ExtractFilePath(fName);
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
// its content; at once, through the open folder, when no batch runs.
void SetFolderTime(Platform& platform, const TDirItem& item, TOutputPlace folder,
                   PlatformFile& open) {
  int64_t lastWrite = 0;
  if (!ItemLastWriteTime(platform, item, lastWrite)) return;
  if (gBatchFolderTimes == nullptr) {
    open.SetLastWriteTime(lastWrite);
  } else {
    gBatchFolderTimes->Add(std::move(folder), lastWrite);
  }
}

// A name the extract-file handler gave with ":" or "\\" is a complete
// destination, placed as it stands.
bool IsCompleteDestination(const std::u16string& name) {
  return name.find(u':') != std::u16string::npos || name.find(u"\\\\") != std::u16string::npos;
}

// Gives the output file its attributes: an item made on Unix the
// permission bits of its regular file, any other the DOS attribute word.
// A link's mode (rwx for all) would not suit the file that stands for it.
void SetOutputAttributes(PlatformFile& file, const TDirItem& item, uint32_t attr) {
  const uint32_t mode = attr >> 16;
  if (IsUnixHost(item.CentralDir.versionMadeBy) && (mode & kUnixFileTypeMask) == kUnixRegularFile) {
    file.SetPermissions(mode);
  } else {
    file.SetAttributes(attr);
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
  if (!ExtractFileDrive(name).empty() || (!name.empty() && name[0] == u'\\')) return true;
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
  return static_cast<int32_t>((static_cast<uint32_t>(item.CentralDir.lastModDate) << 16) |
                              item.CentralDir.lastModTime);
}

int32_t CountTagged(TZADirArray& dir) {
  int32_t count = 0;
  for (int32_t i = 0; i < dir.Count(); ++i) count += dir.GetItemPtr(i).Tagged;
  return count;
}

}  // namespace

// Whether the existing file DestFileName gives way to the item; the
// overwrite prompt may name another destination.
bool TZABaseArchiver::MayReplace(const TDirItem& Item, const std::u16string& ItemName,
                                 std::u16string& DestFileName) {
  if (!FOptions->ReplaceReadOnly && (ZAGetFileAttr(FPlatform, DestFileName) & faReadOnly) != 0)
    return false;
  switch (FOptions->OverwriteMode) {
    case omPrompt: {
      bool confirm = false;
      DoOnConfirmOverwrite(ItemName, DestFileName, confirm);
      return confirm;
    }
    case omAlways:
      return true;
    case omNever:
      return false;
    case omIfNewer:
      return ZAFileAge(FPlatform, DestFileName) < ItemFileAge(Item);
    case omIfOlder:
      return ZAFileAge(FPlatform, DestFileName) > ItemFileAge(Item);
  }
  return false;
}

// Creates the output file afresh and decodes the item into it. The file
// gets the item's time whatever happens; it keeps its content and gets its
// attributes only when the item decoded, else it is deleted.
// MayExist false: the caller has just seen that no such file exists, and
// an entry of that name (a dangling link) is not replaced.
void TZABaseArchiver::WriteOutputFile(int32_t ItemNo, const TOutputPlace& Place, uint32_t NewAttr,
                                      bool MayExist) {
  TConfinedError error;
  std::unique_ptr<PlatformFile> file =
      FPlatform.CreateConfinedFile(Place.Base, Place.Name, MayExist, error);
  if (!file) ThrowConfinedFailure(neCannotCreateFile, Place.Path(), error, this);
  const TDirItem& item = FArchive->DMHandle->CDir.GetItemPtr(ItemNo);
  auto output = std::make_unique<TFileStream>(std::move(file), Place.Path());
  std::exception_ptr failure;
  try {
    ExtractItem(ItemNo, *output, 0, 0);
  } catch (...) {
    failure = std::current_exception();
  }
  int64_t lastWrite = 0;
  if (ItemLastWriteTime(FPlatform, item, lastWrite)) output->Handle().SetLastWriteTime(lastWrite);
  // A flush or close that fails means the device did not take every byte:
  // the file is not what the item holds, so it fails like a full disk.
  bool stored =
      !FOptions->FlushBuffers || !IsRemovableDrive(Place.Path()) || output->Handle().Flush();
  const bool discard = FSkipFile || FProgressCancel || failure || !stored;
  if (!discard && FOptions->SetAttributes) SetOutputAttributes(output->Handle(), item, NewAttr);
  stored = output->Handle().Close() && stored;
  output.reset();
  if (discard || !stored) FPlatform.DeleteConfinedFile(Place.Base, Place.Name);
  if (!stored && !failure) failure = std::make_exception_ptr(EZAException(neDiskFull, nullptr));
  if (failure) std::rethrow_exception(failure);
}

TZABaseArchiver::TItemOutcome TZABaseArchiver::AttemptItem(int32_t ItemNo,
                                                           TZAProcessOperation Operation,
                                                           const std::u16string& ItemName) {
  bool confirm = true;
  DoOnConfirmProcessFile(ItemName, Operation, confirm);
  if (!confirm) return TItemOutcome::kPassedOver;
  if (FCurrentDir.empty()) FCurrentDir = FPlatform.CurrentDir();
  const std::u16string path = GetSlashedDir(FBaseDir, FCurrentDir);
  const std::u16string name(FArchive->DMHandle->CDir.GetItemPtr(ItemNo).Name);

  DoOnFileProgress(name, 0.0, Operation, ppStart, FProgressCancel);
  if (FProgressCancel) return TItemOutcome::kCancelled;
  if (Operation == poExtract) ExtractTaggedFile(ItemNo, ItemName, path);
  if (Operation == poTest) TestTaggedFile(ItemNo);
  const bool cancelled = FProgressCancel;
  DoOnFileProgress(name, 100.0, Operation, ppEnd, FProgressCancel);
  FProgressCancel = FProgressCancel || cancelled;
  if (FProgressCancel) return TItemOutcome::kCancelled;
  // A skipped encrypted item was not done.
  if (FSkipFile) return TItemOutcome::kPassedOver;
  ++FProcessedFileNo;
  return TItemOutcome::kDone;
}

// Runs one item, again as long as the failure event answers retry. False
// when the batch was cancelled.
bool TZABaseArchiver::ProcessItem(int32_t ItemNo, TZAProcessOperation Operation,
                                  TZAAction& Action) {
  const std::u16string fName =
      ZAToBackslashes(std::u16string(FArchive->DMHandle->CDir.GetItemPtr(ItemNo).Name));
  do {
    Action = fxaIgnore;
    try {
      if (AttemptItem(ItemNo, Operation, fName) == TItemOutcome::kCancelled) return false;
    } catch (const EZAException& e) {
      DoOnProcessFileFailure(fName, Operation, e.NativeError, e.ErrorCode, e.Message(), Action);
    }
  } while (Action == fxaRetry);
  return true;
}

void TZABaseArchiver::ExtractFiles() {
  CheckInactive();
  CheckInUpdate();
  TagFiles();
  ProcessTaggedFiles(poExtract, -1);
}

void TZABaseArchiver::ExtractFiles(const std::u16string& FileMask, int32_t SearchAttr,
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
  FArchive->DMHandle->CDir.GetItemPtr(found.Handle.ItemNo).Tagged = true;
  ProcessTaggedFiles(poExtract, found.Handle.ItemNo);
}

void TZABaseArchiver::TestFiles() {
  CheckInactive();
  CheckInUpdate();
  TagFiles();
  ProcessTaggedFiles(poTest, -1);
}

void TZABaseArchiver::TestFiles(const std::u16string& FileMask, int32_t SearchAttr,
                                const std::u16string& ExclusionMask) {
  CheckInactive();
  CheckInUpdate();
  TagFiles(FileMask, SearchAttr, ExclusionMask);
  ProcessTaggedFiles(poTest, -1);
}

void TZABaseArchiver::ProcessTaggedFiles(TZAProcessOperation Operation, int32_t TaggedFile) {
  TBatchLock lock;
  TBusyScope busy(*this);
  TBatchFolderTimes folderTimes;
  TZADirArray& dir = FArchive->DMHandle->CDir;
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
        if (!ProcessItem(i, Operation, action) || action == fxaAbort || FProgressCancel) break;
      }
      if (single) break;
    }
    folderTimes.Apply(FPlatform);
    const bool cancelled = FProgressCancel;
    if (fileEvents) DoOnOverallProgress(100.0, Operation, ppEnd, FProgressCancel);
    FProgressCancel = FProgressCancel || cancelled;
  }
  if (FProgressCancel || action == fxaAbort) CancelUpdate();
}

void TZABaseArchiver::ExtractTaggedFile(int32_t ItemNo, const std::u16string& FileName,
                                        const std::u16string& Path) {
  const TDirItem& item = FArchive->DMHandle->CDir.GetItemPtr(ItemNo);
  std::u16string fName = FileName;
  uint32_t newAttr = item.CentralDir.externalAttr;
  DoOnExtractFile(fName, newAttr, std::string(item.Comment));
  // A handler's name is the caller's decision; a stored name is archive
  // content and must stay below the destination.
  const bool renamed = fName != FileName;
  TOutputPlace place{Path, FOptions->CreateDirs ? fName : ExtractFileName(fName)};
  if (renamed && IsCompleteDestination(fName)) {
    place = PlaceOfPath(fName);
  } else if (FOptions->CreateDirs && !renamed && LeavesDestination(fName)) {
    throw EZAException(neCannotCreateFile, {place.Path()}, this);
  }
  // A name the system cannot hold fails before any folder is made for it.
  TConfinedError error;
  if (!FPlatform.CheckConfinedName(place.Base, place.Name, error))
    ThrowConfinedFailure(neCannotCreateFile, place.Path(), error, this);
  if (FOptions->CreateDirs) MakeFolderOfItem(item, place);
  if (item.IsFolder()) return;
  if (IsUnusableFileName(ExtractFileName(place.Name)))
    throw EZAException(neCannotCreateFile, {place.Path()}, this);

  std::u16string destFileName = place.Path();
  const bool exists = ZAFileExists(FPlatform, destFileName);
  if (exists && !MayReplace(item, fName, destFileName)) return;
  // The overwrite prompt may have named another destination.
  if (destFileName != place.Path()) place = PlaceOfPath(destFileName);
  if (FOptions->RestoreSymLinks && IsUnixSymLink(item.CentralDir)) {
    WriteOutputLink(ItemNo, place, exists);
  } else {
    WriteOutputFile(ItemNo, place, newAttr, exists);
  }
}

// Makes the base folder (the caller's, links and all) and, below it without
// following links, the folder the item needs; a folder item's folder gets
// the item's time.
void TZABaseArchiver::MakeFolderOfItem(const TDirItem& Item, const TOutputPlace& Place) {
  bool made = false;
  try {
    made = ZAForceDirectories(FPlatform, Place.Base);
  } catch (const Exception&) {
  }
  if (!made) throw EZAException(neCannotCreateDir, {Place.Base}, this);
  const std::u16string folder = FolderOfItem(Item, Place.Name);
  const TOutputPlace folderPlace{Place.Base, aaExcludeTrailingBackslash(folder)};
  TConfinedError error;
  const std::unique_ptr<PlatformFile> open =
      FPlatform.OpenConfinedFolder(folderPlace.Base, folderPlace.Name, true, error);
  if (!open) ThrowConfinedFailure(neCannotCreateDir, Place.Base + folder, error, this);
  if (Item.IsFolder()) SetFolderTime(FPlatform, Item, folderPlace, *open);
}

void TZABaseArchiver::TestTaggedFile(int32_t ItemNo) {
  if ((FArchive->DMHandle->CDir.GetItemPtr(ItemNo).CentralDir.externalAttr & faDirectory) != 0)
    return;
  TNullStream discard;
  ExtractItem(ItemNo, discard, 0, 0);
}

// The extractions into memory: the item named FileName (native 15 when
// there is none) decoded into Dest, with the progress events or without.
// They start afresh: a cancel left over from an earlier batch must not
// silently cut their output short.
void TZABaseArchiver::ExtractNamedItem(const std::u16string& FileName, TStream& Dest, int32_t Count,
                                       int64_t StartPosition, bool Events) {
  CheckInactive();
  CheckInUpdate();
  TBusyScope busy(*this);
  TFieldGuard<bool> recurseOff(FOptions->Recurse, false);
  FProgressCancel = false;
  FProgressEnabled = Events;
  FProcessedFileNo = 0;
  if (Events) DoOnOverallProgress(0.0, poExtract, ppStart, FProgressCancel);
  int32_t itemNo = 0;
  if (!GetFileCendralDirItemNo(FileName, itemNo))
    throw EZAException(neItemNotFound, {FileName}, this);
  FProcessedFileCount = 1;
  ExtractItem(itemNo, Dest, Count, StartPosition);
  if (!Events) return;
  DoOnFileProgress(std::u16string(FArchive->DMHandle->CDir.GetItemPtr(itemNo).Name), 100.0,
                   poExtract, ppEnd, FProgressCancel);
  DoOnOverallProgress(100.0, poExtract, ppEnd, FProgressCancel);
}

void TZABaseArchiver::ExtractToStream(const std::u16string& FileName, TStream& Stream) {
  ExtractNamedItem(FileName, Stream, 0, 0, true);
}

void TZABaseArchiver::ExtractToBuffer(const std::u16string& FileName, void* Buffer, int32_t Count,
                                      int64_t StartPosition) {
  TMemoryStream decoded;
  ExtractNamedItem(FileName, decoded, Count, StartPosition, false);
  if (StartPosition == 0) decoded.SetPosition(0);
  decoded.ReadBuffer(Buffer, Count);
}

void TZABaseArchiver::ExtractToString(const std::u16string& FileName, std::u16string& Text) {
  TStringStream decoded;
  ExtractNamedItem(FileName, decoded, 0, 0, false);
  Text = FPlatform.AnsiToUtf16(decoded.DataString());
}

}  // namespace morvane
