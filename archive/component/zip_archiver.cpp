// The component's operations: opening and closing, the update state, the
// batches, selection and the volumes, each checked against the component's
// state and handed to the engine's core.
#include "morvane/zip_archiver.h"

#include "archive/component/archiver_impl.h"
#include "archive/component/search_record.h"
#include "archive/directory/dir_manager.h"
#include "base/field_guard.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/za_str_func.h"

namespace morvane {

// --- The open archive ----------------------------------------------------------

int64_t TZABaseArchiver::Size() const {
  FImpl->CheckInactive();
  // Measures the volume now open, which for a split archive is not the total of the set.
  return FImpl->Reader.CurrentVolume()->Size();
}

// Asks the file system about the name alone; whether the archive is open or held in memory plays
// no part.
bool TZABaseArchiver::Exists() const { return FImpl->FPlatform.FileExists(FileName()); }

std::string TZABaseArchiver::Comment() const {
  const TZADirectory* dm = FImpl->Reader.Directory();
  // A closed archive answers with an empty comment instead of throwing, unlike Size and FileCount.
  return FImpl->FActive && dm != nullptr ? dm->ArchiveComment : std::string();
}

const TZABatchResult& TZABaseArchiver::LastBatch() const { return FImpl->FLastBatch; }

bool TZABaseArchiver::DirectoryRebuilt() const {
  const TZADirectory* dm = FImpl->Reader.Directory();
  return FImpl->FActive && dm != nullptr && dm->Rebuilt;
}

bool TZABaseArchiver::DirectoryCountMismatch() const {
  const TZADirectory* dm = FImpl->Reader.Directory();
  return FImpl->FActive && dm != nullptr && dm->CountMismatch;
}

int32_t TZABaseArchiver::FileCount() {
  FImpl->CheckInactive();
  // Folders below the top level must be found too, whatever the user's Recurse option says; the
  // guard puts the option back on leaving, also after an exception.
  TFieldGuard<bool> recurse(FImpl->FOptions.Recurse, true);
  int32_t folders = 0;
  TZAArchiveItem item;
  for (bool found = FindFirst(WildCardAnyFile, item, faDirectory, u""); found;
       found = FindNext(item)) {
    if (item.ExternalFileAttributes & faDirectory) ++folders;
  }
  // The directory counts folders as items, so 10 entries with 3 folders give 7 files. The walk
  // above runs on each call, so callers in a loop should keep the result.
  return FImpl->Reader.Directory()->CDir.Count() - folders;
}

// --- Opening and closing ------------------------------------------------------

void TZABaseArchiver::OpenArchive() {
  FImpl->CheckNotBusy(u"open");
  FImpl->FUpdated = false;
  const std::u16string& fileName = FileName();
  if (!FImpl->FInMemory && ExtractFileName(fileName).empty()) {
    throw EZAException(neBlankFileName, this);
  }
  // Stays fmCreate when the archive lives in memory or no file of that name exists yet.
  uint16_t mode = fmCreate;
  if (!FImpl->FInMemory && FImpl->FPlatform.FileExists(fileName)) {
    // Probe for write access while denying others the right to write.
    try {
      // The probe closes at the end of the try block, before the real open below, so its share
      // lock cannot stand in the way. The mode is raised only once the constructor has succeeded.
      TFileStream probe(FImpl->FPlatform, fileName, fmOpenReadWrite | fmShareDenyWrite);
      mode = fmOpenReadWrite | fmShareDenyWrite;
    } catch (const EStreamError&) {
      // A file that cannot be written is still opened for reading; BeginUpdate later refuses it by
      // this mode.
      mode = fmOpenRead | fmShareDenyNone;
    }
  }
  OpenArchive(mode);
}

void TZABaseArchiver::OpenArchive(uint16_t Mode) {
  // Repeats the checks of the overload without a mode, since callers may come here directly.
  FImpl->CheckNotBusy(u"open");
  FImpl->FUpdated = false;
  const std::u16string& fileName = FileName();
  if (!FImpl->FInMemory && ExtractFileName(fileName).empty()) {
    throw EZAException(neBlankFileNameForMode, this);
  }
  // A missing file is no error in spanning mode or on a removable drive, where the disk holding it
  // may not be inserted yet.
  if (Mode != fmCreate && !FImpl->FPlatform.FileExists(fileName) && SpanningMode() != smSpanning &&
      !IsRemovableDrive(fileName)) {
    throw EZAException(neArchiveNotFound, {fileName}, this);
  }
  if (Mode != fmCreate && FImpl->FInMemory)
    throw EZAException(neInMemoryOpenNotCreate, {fileName}, this);
  // Closing waits until the checks above have passed, so a refused call leaves the archive that
  // was open untouched.
  FImpl->CloseOpenArchive();
  // The mode and the name settings must reach the reader before it creates or opens anything, as
  // the directory is read under them.
  FImpl->Reader.Volumes().SetOpenMode(Mode);
  FImpl->Reader.SetNameSettings({FImpl->FOptions.OEMFileNames, FImpl->FOptions.NameCharset});
  FImpl->AsComponent([&] {
    if (Mode == fmCreate || FImpl->FInMemory) {
      FImpl->Reader.Create(FImpl->FInMemory);
    } else {
      FImpl->Reader.Open();
    }
  });
  // Reached only if the reader succeeded; an exception from it skips this step.
  FImpl->Opened();
}

void TZABaseArchiver::OpenArchive(TStream* Stream, bool Create) {
  FImpl->CheckNotBusy(u"open");
  // A caller's stream is a single volume, with no file names from which further volumes could be
  // found.
  if (SpanningMode() != smNone) throw EZAException(neCustomStreamSpanning, this);
  FImpl->CloseOpenArchive();
  FImpl->Reader.SetNameSettings({FImpl->FOptions.OEMFileNames, FImpl->FOptions.NameCharset});
  FImpl->AsComponent([&] { FImpl->Reader.OpenStream(Stream, Create); });
  FImpl->Opened();
}

void TZABaseArchiver::CloseArchive() {
  // The busy check belongs to the public call. The opening methods make their own and then use
  // CloseOpenArchive directly.
  FImpl->CheckNotBusy(u"close");
  FImpl->CloseOpenArchive();
}

void TZABaseArchiver::SetActive(bool Value) {
  // Setting the present state again does nothing, even while a batch is running, when a real
  // change would be refused.
  if (Value == FImpl->FActive) return;
  FImpl->CheckNotBusy(Value ? u"open" : u"close");
  if (Value) {
    OpenArchive();
  } else {
    CloseArchive();
  }
}

void TZABaseArchiver::SetInMemory(bool Value) {
  FImpl->CheckNotBusy(u"move");
  // Only an open archive has to be moved; for a closed one the flag set at the end is enough.
  if (Value != FImpl->FInMemory && FImpl->FActive) {
    if (FImpl->FInMemory) {
      // Checked before anything is written or closed, so the archive in memory survives the
      // refusal.
      if (FileName().empty()) throw EZAException(neInMemoryWithoutFileName, this);
      // Comes before the copy, so that the directory of a blank archive is among the bytes written
      // to the file.
      FImpl->Reader.SaveDirIfBlank();
      auto* memory = static_cast<TMemoryStream*>(FImpl->Reader.CurrentVolume());
      {
        // The inner block closes the file before OpenArchive probes it for write access. The copy
        // also has to be complete before CloseArchive gives up the memory volume.
        TFileStream file(FImpl->FPlatform, FileName(), fmCreate);
        file.WriteBuffer(memory->Memory(), memory->DataSize());
      }
      CloseArchive();
      // OpenArchive chooses between memory and file by this flag, so it changes after the close
      // and before the open.
      FImpl->FInMemory = false;
      OpenArchive();
    } else {
      // Going into memory starts a new archive through Create; the items of the file are not
      // copied into it.
      CloseArchive();
      FImpl->FInMemory = true;
      OpenArchive();
    }
  }
  FImpl->FInMemory = Value;
}

// --- Update state -------------------------------------------------------------

void TZABaseArchiver::BeginUpdate() {
  // A split archive takes one update per opening: EndUpdate sets FUpdated and OpenArchive clears
  // it.
  if (SpanningMode() != smNone && FImpl->FUpdated)
    throw EZAException(neSecondMultiVolumeUpdate, nullptr);
  // Only the outermost call opens the archive and checks for write access; nested calls just raise
  // the count.
  if (FImpl->FUpdateCount == 0) {
    if (!FImpl->FActive) SetActive(true);
    const uint16_t mode = FImpl->Reader.Volumes().OpenMode();
    // The two low bits hold the access and the share flags lie above them, so the mask compares
    // access alone. fmCreate is a value of its own and is compared whole.
    const bool writable =
        mode == fmCreate || (mode & 3) == fmOpenWrite || (mode & 3) == fmOpenReadWrite;
    if (!writable && !FImpl->Reader.Volumes().IsCustomStream())
      throw EZAException(neReadOnlyArchive, this);
  }
  // Raised last, so a call that throws leaves no update open.
  ++FImpl->FUpdateCount;
}

void TZABaseArchiver::EndUpdate() {
  // A call without a matching BeginUpdate is ignored. With three nested updates the count goes 3,
  // 2, 1, and only the third call finishes the update.
  if (FImpl->FUpdateCount <= 0) return;
  if (FImpl->FUpdateCount == 1) {
    FImpl->FUpdated = true;
    // Committing pending changes belongs to the writing side; with none
    // pending the commit only ends the update.
    FImpl->FUpdateCount = 0;
    TZAVolumeSet& volumes = FImpl->Reader.Volumes();
    // The volumes exist after the first update, so they must from now on be opened as existing
    // files and not created again.
    if (SpanningMode() != smNone && volumes.OpenMode() == fmCreate) {
      volumes.SetOpenMode(fmOpenReadWrite | fmShareDenyWrite);
    }
    return;
  }
  --FImpl->FUpdateCount;
}

void TZABaseArchiver::CancelUpdate() {
  // Drops all nesting levels at once; EndUpdate calls still to come find zero and do nothing.
  // FUpdated is not set, so a split archive may begin another update.
  if (FImpl->FUpdateCount > 0) FImpl->FUpdateCount = 0;
}

// --- Selection ----------------------------------------------------------------

namespace {

// One step of a search: the record holds the search between the steps and
// describes the item a step finds.
template <typename TStep>
bool SearchStep(const TZADirArray& Dir, TZAArchiveItem& F, TStep Step) {
  TZASearch search = SearchOf(F.Handle);
  const bool found = Step(search);
  // Kept even when nothing was found, so the handle reflects the step just made. The descriptive
  // fields are filled only on success, and after a miss they still show the previous item.
  KeepSearch(search, F.Handle);
  if (found) FillSearchRecord(Dir.GetItemPtr(search.ItemNo), F);
  return found;
}

}  // namespace

bool TZABaseArchiver::FindFirst(TZAArchiveItem& F) {
  const TZASelector selector = FImpl->Selector();
  return SearchStep(FImpl->Reader.Directory()->CDir, F,
                    [&](TZASearch& search) { return selector.FindFirst(search); });
}

bool TZABaseArchiver::FindFirst(const std::u16string& FileMask, TZAArchiveItem& F,
                                int32_t SearchAttr, const std::u16string& ExclusionMask) {
  const TZASelector selector = FImpl->Selector();
  return SearchStep(FImpl->Reader.Directory()->CDir, F, [&](TZASearch& search) {
    return selector.FindFirst(FileMask, search, SearchAttr, ExclusionMask);
  });
}

bool TZABaseArchiver::FindNext(TZAArchiveItem& F) {
  // The selector lives for one step only; F must be the record FindFirst filled, since its handle
  // carries the position and the mask.
  const TZASelector selector = FImpl->Selector();
  return SearchStep(FImpl->Reader.Directory()->CDir, F,
                    [&](TZASearch& search) { return selector.FindNext(search); });
}

// Replaces the whole tag set, so tags from an earlier selection are lost.
void TZABaseArchiver::TagFiles() { FImpl->FTags = FImpl->Selector().Select(); }

void TZABaseArchiver::TagFiles(const std::u16string& FileMask, int32_t SearchAttr,
                               const std::u16string& ExclusionMask) {
  FImpl->FTags = FImpl->Selector().Select(FileMask, SearchAttr, ExclusionMask);
}

bool TZABaseArchiver::GetFileCendralDirItemNo(const std::u16string& FileName, int32_t& ItemNo) {
  return FImpl->Selector().GetFileCendralDirItemNo(FileName, ItemNo);
}

bool TZABaseArchiver::IsInternalFileMatchMask(const std::u16string& FileName,
                                              const std::u16string& FileMask) const {
  return ZAIsInternalFileMatchMask(FileName, FileMask);
}

bool TZABaseArchiver::CheckAttributesMatch(int32_t FileAttr, int32_t SearchAttr) {
  return ZACheckAttributesMatch(FileAttr, SearchAttr);
}

// --- Extraction and test ----------------------------------------------------------

void TZABaseArchiver::ExtractFiles() {
  FImpl->CheckNotBusy(u"extract from");
  FImpl->CheckInactive();
  FImpl->CheckInUpdate();
  // Tagging follows the checks, so a refused call keeps the previous tags. The -1 names no single
  // item, and the batch covers the tag set.
  TagFiles();
  FImpl->ProcessTaggedFiles(poExtract, -1);
}

void TZABaseArchiver::ExtractFiles(const std::u16string& FileMask, int32_t SearchAttr,
                                   const std::u16string& ExclusionMask) {
  FImpl->CheckNotBusy(u"extract from");
  FImpl->CheckInactive();
  FImpl->CheckInUpdate();
  // Any of these may select several items or needs the full filter. With default options "*.txt"
  // goes this way, while "docs\a.txt" goes on to the single lookup.
  if (FImpl->FOptions.Recurse || ZAHasWildCards(FileMask) || !ExclusionMask.empty() ||
      SearchAttr != DefaultSearchAttr) {
    TagFiles(FileMask, SearchAttr, ExclusionMask);
    FImpl->ProcessTaggedFiles(poExtract, -1);
    return;
  }
  // One plain name: found through the name index, other tags left alone.
  TZAArchiveItem found;
  // A name that is not in the archive ends the call quietly, without an exception.
  if (!FindFirst(FileMask, found, SearchAttr, ExclusionMask)) return;
  FImpl->FTags.Add(found.Handle.ItemNo);
  FImpl->ProcessTaggedFiles(poExtract, found.Handle.ItemNo);
}

void TZABaseArchiver::TestFiles() {
  FImpl->CheckNotBusy(u"test");
  FImpl->CheckInactive();
  FImpl->CheckInUpdate();
  TagFiles();
  FImpl->ProcessTaggedFiles(poTest, -1);
}

void TZABaseArchiver::TestFiles(const std::u16string& FileMask, int32_t SearchAttr,
                                const std::u16string& ExclusionMask) {
  FImpl->CheckNotBusy(u"test");
  FImpl->CheckInactive();
  FImpl->CheckInUpdate();
  // Unlike ExtractFiles there is no shortcut for a plain name, so even a single file replaces the
  // earlier tags.
  TagFiles(FileMask, SearchAttr, ExclusionMask);
  FImpl->ProcessTaggedFiles(poTest, -1);
}

void TZABaseArchiver::ExtractToStream(const std::u16string& FileName, TStream& Stream) {
  // Zero count and zero start ask for the whole item. The last argument turns progress events on,
  // which the buffer and string variants leave off.
  FImpl->ExtractNamedItem(FileName, Stream, 0, 0, true);
}

void TZABaseArchiver::ExtractToBuffer(const std::u16string& FileName, void* Buffer, int32_t Count,
                                      int64_t StartPosition) {
  TMemoryStream decoded;
  FImpl->ExtractNamedItem(FileName, decoded, Count, StartPosition, false);
  // Only a read from the start is rewound here; for any other start the position left by the
  // decoding is used.
  if (StartPosition == 0) decoded.SetPosition(0);
  // Buffer must have room for Count bytes. ReadBuffer throws if fewer were decoded, so a short
  // item is an error and not a partial result.
  decoded.ReadBuffer(Buffer, Count);
}

void TZABaseArchiver::ExtractToString(const std::u16string& FileName, std::u16string& Text) {
  TStringStream decoded;
  FImpl->ExtractNamedItem(FileName, decoded, 0, 0, false);
  // The bytes are taken as ANSI text, whatever encoding the item really has. Text is assigned
  // last, so a failed extraction leaves it unchanged.
  Text = FImpl->FPlatform.AnsiToUtf16(decoded.DataString());
}

bool TZABaseArchiver::IsFilePasswordValid(const std::u16string& FileName,
                                          const std::string& Password) {
  FImpl->CheckInactive();
  // The test moves the archive stream and may switch volumes under an item
  // being decoded.
  FImpl->CheckNotBusy(u"test a password on");
  TZAArchiveItem found;
  // A missing item throws, so that false can only speak about the password.
  if (!FindFirst(FileName, found, DefaultSearchAttr, u""))
    throw EZAException(nePasswordItemNotFound, {FileName}, this);
  return FImpl->Extractor.IsPasswordValid(found.Handle.ItemNo, Password);
}

// --- Validity ---------------------------------------------------------------------

bool TZABaseArchiver::IsValidArchiveFile() {
  // An archive already open has had its directory read, so nothing is tested again.
  if (FImpl->FActive) return true;
  if (!FImpl->FPlatform.FileExists(FileName())) return false;
  bool rebuildable = false;
  // HasDirectory fills rebuildable, so it must stay the left operand. The items are tested only
  // when no directory was found but one could be rebuilt.
  return FImpl->AsComponent([&] { return FImpl->Reader.HasDirectory(rebuildable); }) ||
         (rebuildable && FImpl->RebuiltItemsTestSound());
}

// --- Volumes ----------------------------------------------------------------------

void TZABaseArchiver::MakeDefaultVolumeName(std::u16string& VolumeFileName, int32_t VolumeNumber,
                                            bool CheckIfFileExists) {
  FImpl->Reader.MakeDefaultVolumeName(VolumeFileName, VolumeNumber, CheckIfFileExists);
}

bool TZABaseArchiver::IsRemovableDrive(const std::u16string& FileName) const {
  // The qualified name is needed: a plain IsRemovableDrive would find this member and not the free
  // function.
  return morvane::IsRemovableDrive(FImpl->FPlatform, FileName);
}

bool TZABaseArchiver::IsSFXArchive(const std::u16string& ArcFileName) {
  return IsSelfExtractingName(ArcFileName);
}

void TZABaseArchiver::OpenVolume(const TZAVolumeNumberInfo& VolumeNumberInfo) {
  FImpl->AsComponent([&] { FImpl->Reader.OpenVolume(VolumeNumberInfo); });
}

}  // namespace morvane
