#include <utility>

#include "archive/directory/dir_manager.h"
#include "archive/reader/open_archive.h"
#include "archive/select/za_str_func.h"
#include "archive/volumes/numbered_volumes.h"
#include "base/field_guard.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"

namespace morvane {

namespace {

constexpr uint16_t kValidityOpenMode = fmOpenRead | fmShareDenyNone;

}  // namespace

// One attempt at the volume that holds the end record: opens it, makes a
// manager on it and decides the multi-volume kind. True when the end record
// was found.
bool TZABaseArchiver::OpenLastVolume(bool MayBeSpanned) {
  FArchive->DMHandle.reset();
  FArchive->FVolumeNumberInfo.Init();
  TZAVolumeNumberInfo last;
  last.SetLastVolume(true);
  if (MayBeSpanned && !FPlatform.FileExists(FFileName) && IsRemovableDrive(FFileName)) {
    FSpanningMode = smSpanning;
  }
  OpenVolume(last);
  NewDirManager(false);
  const bool found = FArchive->DMHandle->HasCentralDirEnd();
  DetectSpanning();
  return found;
}

// Repeats the attempt while another volume could still bring the end
// record: a new disk of a spanned archive, or a split part under another
// name. The same split file a second time cannot, so that ends the search.
void TZABaseArchiver::SearchLastVolume(bool MayBeSpanned) {
  std::u16string previous;
  for (;;) {
    if (OpenLastVolume(MayBeSpanned) || FSpanningMode == smNone) return;
    if (FSpanningMode == smSplitting && FArchive->VolumeFileName == previous) return;
    previous = FArchive->VolumeFileName;
  }
}

bool TZABaseArchiver::IsSFXArchive(const std::u16string& ArcFileName) {
  return ZALowerCase(ExtractFileExt(ArcFileName)).find(u".exe") != std::u16string::npos;
}

void TZABaseArchiver::InternalOpenArchive() {
  if (FileOpenMode == fmCreate || FInMemory) {
    InternalCreateArchive();
  } else {
    try {
      FSpanningMode = smNone;
      FArchive->FVolumeNumberInfo.Init();
      if (IsSFXArchive(FFileName)) {
        InternalOpenSFXArchive();
      } else {
        InternalOpenNonSFXArchive();
      }
      if (!FArchive->DMHandle->HasCentralDirEnd()) throw EZAException(neArchiveDamaged, this);
      FArchive->DMHandle->LoadDir();
    } catch (...) {
      // A failed open leaves the archiver closed: no stream, no directory.
      FArchive = std::make_unique<TZAOpenArchive>();
      throw;
    }
  }
  FActive = true;
  if (FAfterOpen) FAfterOpen(*this);
}

void TZABaseArchiver::InternalOpenNonSFXArchive() {
  TFieldGuard<bool> strict(FOpenCorruptedArchives, false);
  // Numbered slices (kit.zip.001, ...) are one archive: opened here as one
  // stream, they stay open as a single file's would.
  if (auto joined = OpenNumberedVolumes(FPlatform, FFileName, FileOpenMode, this)) {
    FArchive->AdoptStream(std::move(joined), FFileName);
  }
  SearchLastVolume(true);
}

void TZABaseArchiver::InternalOpenSFXArchive() {
  TFieldGuard<bool> strict(FOpenCorruptedArchives, false);
  TZAVolumeNumberInfo last;
  last.SetLastVolume(true);
  OpenVolume(last);
  NewDirManager(false);
  if (FArchive->DMHandle->HasCentralDirEnd()) {
    DetectSpanning();
    return;
  }
  FArchive->DMHandle.reset();
  // The program may be the first part of a split archive whose last part
  // carries the extension ".ZIP".
  FSpanningMode = smSplitting;
  std::u16string lastPart = FFileName;
  MakeDefaultVolumeName(lastPart, -1, false);
  if (FPlatform.FileExists(lastPart)) {
    FArchive->FVolumeNumberInfo.Init();
    OpenVolume(last);
  }
  FSpanningMode = smNone;
  SearchLastVolume(false);
}

bool TZABaseArchiver::IsValidArchiveFile() {
  if (FActive) return true;
  if (!FPlatform.FileExists(FFileName)) return false;
  bool rebuildable = false;
  const bool valid = IsValidDirectory(rebuildable);
  FArchive = std::make_unique<TZAOpenArchive>();
  return valid || (rebuildable && RebuiltItemsTestSound());
}

// The quick check: the end record is there. When it is not, Rebuildable
// tells whether a rebuild from the local headers finds any item.
bool TZABaseArchiver::IsValidDirectory(bool& Rebuildable) {
  FArchive = std::make_unique<TZAOpenArchive>();
  std::unique_ptr<TStream> stream =
      OpenNumberedVolumes(FPlatform, FFileName, kValidityOpenMode, this);
  if (!stream) stream = std::make_unique<TFileStream>(FPlatform, FFileName, kValidityOpenMode);
  FArchive->AdoptStream(std::move(stream), FFileName);
  NewDirManager(false);
  TFieldGuard<bool> strict(FOpenCorruptedArchives, false);
  if (FArchive->DMHandle->HasCentralDirEnd()) return true;
  try {
    TFieldGuard<TZASpanningMode> single(FSpanningMode, smNone);
    FArchive->DMHandle->LoadDir();
    Rebuildable = FArchive->DMHandle->CDir.Count() > 0;
  } catch (const std::exception&) {
    Rebuildable = false;
  }
  return false;
}

// Items rebuilt from local headers count only when they test sound. A
// failing item makes the answer false: nobody is asked about it, and an
// abort must not pass for a clean test.
bool TZABaseArchiver::RebuiltItemsTestSound() {
  TFieldGuard<bool> rebuild(FOpenCorruptedArchives, true);
  bool itemFailed = false;
  TFieldGuard<TZAProcessFileFailureEvent> failures(
      FOnProcessFileFailure,
      [&itemFailed](TZABaseArchiver&, const std::u16string&, TZAProcessOperation, int32_t, int32_t,
                    const std::u16string&, TZAAction& action) {
        itemFailed = true;
        action = fxaAbort;
      });
  bool valid = false;
  try {
    OpenArchive(kValidityOpenMode);
    TestFiles(WildCardAnyFile, DefaultSearchAttr, u"");
    valid = !itemFailed;
  } catch (const std::exception&) {
    valid = false;
  }
  CloseArchive();
  return valid;
}

}  // namespace morvane
