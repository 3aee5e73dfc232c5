#include <utility>

#include "archive/dir_manager.h"
#include "archive/numbered_volumes.h"
#include "morvane/streams.h"
#include "morvane/za_except.h"
#include "archive/za_str_func.h"
#include "morvane/zip_archiver.h"

namespace morvane {

namespace {

constexpr int32_t kNativeArchiveDamaged = 48;
constexpr uint16_t kValidityOpenMode = fmOpenRead | fmShareDenyNone;

// Sets a field for the lifetime of the guard and restores it afterwards,
// also when an error leaves the scope.
template <typename T>
class TTemporaryValue {
 public:
  TTemporaryValue(T& field, T value) : field_(field), saved_(std::exchange(field, value)) {}
  ~TTemporaryValue() { field_ = saved_; }
  TTemporaryValue(const TTemporaryValue&) = delete;
  TTemporaryValue& operator=(const TTemporaryValue&) = delete;

 private:
  T& field_;
  T saved_;
};

// One attempt at the volume that holds the end record: opens it, makes a
// manager on it and decides the multi-volume kind. True when the end record
// was found.
bool OpenLastVolume(TZABaseArchiver& arc, bool mayBeSpanned) {
  arc.DMHandle.reset();
  arc.FVolumeNumberInfo->Init();
  TZAVolumeNumberInfo last;
  last.SetLastVolume(true);
  if (mayBeSpanned && !arc.GetPlatform().FileExists(arc.FFileName) &&
      arc.IsRemovableDrive(arc.FFileName)) {
    arc.FSpanningMode = smSpanning;
  }
  arc.OpenVolume(last);
  arc.DMHandle = std::make_unique<TZADirManager>(arc.FCompressedStream, &arc, false);
  const bool found = arc.DMHandle->HasCentralDirEnd();
  arc.DetectSpanning();
  return found;
}

// Repeats the attempt while another volume could still bring the end
// record: a new disk of a spanned archive, or a split part under another
// name. The same split file a second time cannot, so that ends the search.
void SearchLastVolume(TZABaseArchiver& arc, bool mayBeSpanned) {
  std::u16string previous;
  for (;;) {
    if (OpenLastVolume(arc, mayBeSpanned) || arc.FSpanningMode == smNone) return;
    if (arc.FSpanningMode == smSplitting && arc.VolumeFileName == previous) return;
    previous = arc.VolumeFileName;
  }
}

}  // namespace

bool TZABaseArchiver::IsSFXArchive(const std::u16string& ArcFileName) {
  return ZALowerCase(ExtractFileExt(ArcFileName)).find(u".exe") != std::u16string::npos;
}

void TZABaseArchiver::InternalOpenArchive() {
  if (FileOpenMode == fmCreate || FInMemory) {
    InternalCreateArchive();
  } else {
    try {
      FSpanningMode = smNone;
      FVolumeNumberInfo->Init();
      if (IsSFXArchive(FFileName)) {
        InternalOpenSFXArchive();
      } else {
        InternalOpenNonSFXArchive();
      }
      if (!DMHandle->HasCentralDirEnd()) throw EZAException(kNativeArchiveDamaged, this);
      DMHandle->LoadDir();
    } catch (...) {
      // A failed open leaves the archiver closed: no stream, no directory.
      DMHandle.reset();
      FreeArchiveStream();
      throw;
    }
  }
  FActive = true;
  if (FAfterOpen) FAfterOpen(*this);
}

void TZABaseArchiver::InternalOpenNonSFXArchive() {
  TTemporaryValue<bool> strict(FOpenCorruptedArchives, false);
  // Numbered slices (kit.zip.001, ...) are one archive: opened here as one
  // stream, they stay open as a single file's would.
  if (auto joined = OpenNumberedVolumes(FPlatform, FFileName, FileOpenMode, this)) {
    FOwnedStream = std::move(joined);
    FCompressedStream = FOwnedStream.get();
    VolumeFileName = FFileName;
  }
  SearchLastVolume(*this, true);
}

void TZABaseArchiver::InternalOpenSFXArchive() {
  TTemporaryValue<bool> strict(FOpenCorruptedArchives, false);
  TZAVolumeNumberInfo last;
  last.SetLastVolume(true);
  OpenVolume(last);
  DMHandle = std::make_unique<TZADirManager>(FCompressedStream, this, false);
  if (DMHandle->HasCentralDirEnd()) {
    DetectSpanning();
    return;
  }
  DMHandle.reset();
  // The program may be the first part of a split archive whose last part
  // carries the extension ".ZIP".
  FSpanningMode = smSplitting;
  std::u16string lastPart = FFileName;
  MakeDefaultVolumeName(lastPart, -1, false);
  if (FPlatform.FileExists(lastPart)) {
    FVolumeNumberInfo->Init();
    OpenVolume(last);
  }
  FSpanningMode = smNone;
  SearchLastVolume(*this, false);
}

bool TZABaseArchiver::IsValidArchiveFile() {
  if (FActive) return true;
  if (!FPlatform.FileExists(FFileName)) return false;
  DMHandle.reset();
  FreeArchiveStream();
  FOwnedStream = std::make_unique<TFileStream>(FPlatform, FFileName, kValidityOpenMode);
  FCompressedStream = FOwnedStream.get();
  DMHandle = std::make_unique<TZADirManager>(FCompressedStream, this, false);
  TTemporaryValue<bool> strict(FOpenCorruptedArchives, false);
  bool valid = DMHandle->HasCentralDirEnd();
  if (!valid) {
    try {
      TTemporaryValue<TZASpanningMode> single(FSpanningMode, smNone);
      DMHandle->LoadDir();
      valid = DMHandle->CDir.Count() > 0;
    } catch (const std::exception&) {
      valid = false;
    }
    if (valid) {
      // Items rebuilt from local headers count only when they test sound.
      DMHandle.reset();
      FOpenCorruptedArchives = true;
      // A failing item makes the answer false: nobody is asked about it, and
      // an abort must not pass for a clean test.
      bool itemFailed = false;
      TTemporaryValue<TZAProcessFileFailureEvent> failures(
          FOnProcessFileFailure,
          [&itemFailed](TZABaseArchiver&, const std::u16string&, TZAProcessOperation,
                        int32_t, int32_t, const std::u16string&, TZAAction& action) {
            itemFailed = true;
            action = fxaAbort;
          });
      try {
        OpenArchive(kValidityOpenMode);
        TestFiles(WildCardAnyFile, DefaultSearchAttr, u"");
        valid = !itemFailed;
      } catch (const std::exception&) {
        valid = false;
      }
      CloseArchive();
    }
  }
  DMHandle.reset();
  FreeArchiveStream();
  return valid;
}

}  // namespace morvane
