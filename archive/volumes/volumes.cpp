/*
 * Gives the archiver its handling of multi-volume archives. DetectSpanning works out from the end
 * record and the files present how an archive is spread, and leaves the answer in FSpanningMode
 * and the naming option, on which MakeDefaultVolumeName depends. OpenVolume goes through one of
 * the DoOnRequest methods, which form a default name and let an event handler, a prompt or a file
 * check decide. The file chosen is then opened and recorded in FArchive.
 */
#include <cstdio>

#include "archive/directory/dir_manager.h"
#include "archive/extract/file_helpers.h"
#include "archive/reader/open_archive.h"
#include "archive/select/za_str_func.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"

namespace morvane {

namespace {

constexpr int32_t kLastVolumeNumber = -1;

std::u16string FormatNumber(const char* format, int64_t value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, format, value);
  return std::u16string(digits, digits + std::char_traits<char>::length(digits));
}

// "%.3u": at least three digits, the number taken as unsigned 32-bit.
std::u16string ThreeDigits(int32_t value) {
  return FormatNumber("%.3lld", static_cast<long long>(static_cast<uint32_t>(value)));
}

// "%.2d": at least two digits.
std::u16string TwoDigits(int32_t value) { return FormatNumber("%.2lld", value); }

// Takes the number and kind of Requested; the last volume number stays.
void TakeVolume(TZAVolumeNumberInfo& current, const TZAVolumeNumberInfo& requested) {
  const int32_t lastNumber = current.LastVolumeNumber();
  current = requested;
  current.SetLastVolumeNumber(lastNumber);
}

}  // namespace

void TZABaseArchiver::OpenVolume(const TZAVolumeNumberInfo& VolumeNumberInfo) {
  // A single file serves every volume number: it is opened if no stream is there, and then only
  // the recorded number changes.
  if (FSpanningMode == smNone) {
    if (FArchive->FCompressedStream == nullptr) OpenVolumeFile(FFileName);
    TakeVolume(FArchive->FVolumeNumberInfo, VolumeNumberInfo);
    return;
  }
  // The volume is already open, so nobody is asked for it again.
  if (FArchive->FVolumeNumberInfo.IsEqualTo(VolumeNumberInfo)) return;
  bool aborted = true;
  for (;;) {
    std::u16string name = FFileName;
    // The request methods clear this before they ask, so it is true afterwards only when the
    // handler, the prompt or the file check cancelled.
    aborted = true;
    if (VolumeNumberInfo.FirstVolume()) {
      DoOnRequestFirstVolume(name, aborted);
    } else if (VolumeNumberInfo.LastVolume()) {
      DoOnRequestLastVolume(name, aborted);
    } else {
      DoOnRequestMiddleVolume(VolumeNumberInfo.VolumeNumber(), name, aborted);
    }
    if (aborted) break;
    // An empty name from a handler outside spanning keeps the open volume.
    if (name.empty() && FSpanningMode != smSpanning) return;
    // A name without a file leads to another request, formed afresh from FFileName.
    if (FPlatform.FileExists(name)) {
      OpenVolumeFile(name);
      TakeVolume(FArchive->FVolumeNumberInfo, VolumeNumberInfo);
      return;
    }
  }
  throw EZAException(neVolumeRequestCancelled, this);
}

void TZABaseArchiver::OpenVolumeFile(const std::u16string& Name) {
  // Closed first: the same file may be asked for again, and an exclusive
  // open would refuse a second handle.
  FArchive->FreeStream();
  FArchive->AdoptStream(std::make_unique<TFileStream>(FPlatform, Name, FileOpenMode), Name);
}

void TZABaseArchiver::DetectSpanning() {
  TZADirManager& dm = *FArchive->DMHandle;
  int64_t position = 0;
  const bool found = dm.GetCentralDirEnd(dm.CentralDirEnd, position, ZipCentralDirEndSignature);
  const TZAZipCentralDirEnd& dirEnd = dm.CentralDirEnd;
  // Without an end record only the drive can tell: an archive on a removable one counts as
  // spanned, any other as a single file.
  if (!found && dirEnd.signature != ZipCentralDirEndSignature) {
    FSpanningMode = IsRemovableDrive(FFileName) ? smSpanning : smNone;
    return;
  }
  // Disk numbers count from 0, so this is the index of the last volume: 2 means three volumes.
  const int32_t lastDisk = dirEnd.diskNumber;
  if (found && lastDisk == 0) {
    FSpanningMode = smNone;
    return;
  }
  // Set before the probe, because MakeDefaultVolumeName goes by the mode. Under smNone it would
  // leave the name alone, and the archive would be taken for its own earlier volume.
  FSpanningMode = smSplitting;
  const auto volumeBeforeLastExists = [&] {
    std::u16string name = FFileName;
    // With lastDisk 2 this asks for volume 1, "kit.Z02" or, with advanced naming, "kit_002.zip".
    MakeDefaultVolumeName(name, lastDisk - 1, false);
    return FPlatform.FileExists(name);
  };
  if (volumeBeforeLastExists()) {
    // With lastDisk 0 the probe asked for number -1, the last volume itself, so finding it shows
    // no earlier volume.
    if (lastDisk == 0) FSpanningMode = smNone;
    return;
  }
  TZASpanningOptions& options = *FSpanningOptions;
  // The set may use the other naming. If the second probe finds a volume the option stays
  // switched, so that later names match; otherwise it is switched back.
  options.SetAdvancedNaming(!options.AdvancedNaming());
  if (volumeBeforeLastExists()) return;
  options.SetAdvancedNaming(!options.AdvancedNaming());
  // No split volume was found in either naming, so a name with ".exe" in it is read as one file.
  // Otherwise a last disk above 0, or a removable drive, means that disks must be asked for.
  if (ZALowerCase(FFileName).find(u".exe") != std::u16string::npos) {
    FSpanningMode = smNone;
  } else if (lastDisk > 0 || IsRemovableDrive(FFileName)) {
    FSpanningMode = smSpanning;
  } else {
    FSpanningMode = smNone;
  }
}

void TZABaseArchiver::MakeDefaultVolumeName(std::u16string& VolumeFileName, int32_t VolumeNumber,
                                            bool CheckIfFileExists) {
  const std::u16string path = ExtractFilePath(VolumeFileName);
  std::u16string ext = ExtractFileExt(VolumeFileName);
  const std::u16string fileName = ExtractFileName(VolumeFileName);
  const std::u16string base = fileName.substr(0, fileName.size() - ext.size());
  // Any of three signs is enough: a stub in the archive's directory data, a stub set on the
  // archiver, or the archive's name.
  const bool isSFX = (FArchive->DMHandle != nullptr && FArchive->DMHandle->StubSize != 0) ||
                     !FSFXStub.empty() || IsSFXArchive(VolumeFileName);
  const bool advanced = FSpanningOptions->AdvancedNaming();
  if (VolumeNumber == kLastVolumeNumber) {
    // The program has taken the ".exe" name as first volume, so the last one gets ".ZIP".
    // Otherwise the last volume keeps the name passed in.
    if (isSFX && FSpanningMode == smSplitting) VolumeFileName = path + base + u".ZIP";
    return;
  }
  // Names count from 1: volume 0 gives "_001".
  const std::u16string numbered = u"_" + ThreeDigits(VolumeNumber + 1);
  if (FSpanningMode == smSpanning) {
    if (isSFX) ext = u".exe";
    const std::u16string withNumber = path + base + numbered + ext;
    const std::u16string plain = path + base + ext;
    VolumeFileName = advanced ? withNumber : plain;
    const std::u16string& other = advanced ? plain : withNumber;
    // The preferred name stands unless only the other one exists, so with neither present the
    // caller still gets the preferred name.
    if (CheckIfFileExists && !FPlatform.FileExists(VolumeFileName) && FPlatform.FileExists(other)) {
      VolumeFileName = other;
    }
  } else if (FSpanningMode == smSplitting) {
    // Only volume 0 is the program. With plain naming, volume 1 of the same set is "kit.Z02", so
    // "kit.Z01" is never asked for.
    if (VolumeNumber == 0 && isSFX) {
      VolumeFileName = path + base + u".exe";
    } else if (advanced) {
      VolumeFileName = path + base + numbered + ext;
    } else {
      VolumeFileName = path + base + u".Z" + TwoDigits(VolumeNumber + 1);
      // Writers on case-sensitive file systems name these volumes ".z01";
      // Windows finds them either way, so take the one that is there.
      const std::u16string lower = path + base + u".z" + TwoDigits(VolumeNumber + 1);
      if (!FPlatform.FileExists(VolumeFileName) && FPlatform.FileExists(lower)) {
        VolumeFileName = lower;
      }
    }
  }
}

bool TZABaseArchiver::IsRemovableDrive(const std::u16string& FileName) const {
  return morvane::IsRemovableDrive(FPlatform, FileName);
}

void TZABaseArchiver::DoOnRequestFirstVolume(std::u16string& VolumeFileName, bool& Cancel) {
  // The other naming is looked for only when no handler is set; a handler gets the preferred name
  // and chooses for itself.
  MakeDefaultVolumeName(VolumeFileName, 0, !FOnRequestFirstVolume);
  Cancel = false;
  if (FOnRequestFirstVolume) {
    FOnRequestFirstVolume(*this, VolumeFileName, Cancel);
  } else if (FSpanningMode == smSpanning) {
    Cancel = !FPrompts.AskVolume(u"Please insert the first disk");
    // Formed again after the prompt, since the disk now inserted may hold the volume under the
    // other naming.
    VolumeFileName = FFileName;
    MakeDefaultVolumeName(VolumeFileName, 0, true);
  } else {
    // A missing file cancels, except when the archive is being created and the volume is not
    // expected to exist yet.
    Cancel = !FPlatform.FileExists(VolumeFileName) && FileOpenMode != fmCreate;
  }
}

void TZABaseArchiver::DoOnRequestLastVolume(std::u16string& VolumeFileName, bool& Cancel) {
  MakeDefaultVolumeName(VolumeFileName, kLastVolumeNumber, false);
  Cancel = false;
  if (FOnRequestLastVolume) {
    FOnRequestLastVolume(*this, VolumeFileName, Cancel);
  } else if (FSpanningMode == smSpanning) {
    bool confirmed = FPrompts.AskVolume(u"Please insert the last disk");
    // Asks until the file is there or the user declines, so in this branch a confirmed answer
    // means that the file was found.
    while (confirmed && !FPlatform.FileExists(VolumeFileName)) {
      confirmed =
          FPrompts.AskVolume(ZAFormat(u"File '%s' not found on inserted disk. Please insert "
                                      u"last disk with required file",
                                      {VolumeFileName}));
    }
    Cancel = !confirmed;
  } else {
    Cancel = !FPlatform.FileExists(VolumeFileName);
  }
}

void TZABaseArchiver::DoOnRequestMiddleVolume(int32_t VolumeNumber, std::u16string& VolumeFileName,
                                              bool& Cancel) {
  MakeDefaultVolumeName(VolumeFileName, VolumeNumber, !FOnRequestMiddleVolume);
  Cancel = false;
  if (FOnRequestMiddleVolume) {
    // Handlers count disks from 1.
    FOnRequestMiddleVolume(*this, VolumeNumber + 1, VolumeFileName, Cancel);
    return;
  }
  if (FSpanningMode == smSpanning) {
    Cancel = !FPrompts.AskVolume(ZAFormat(u"Please insert disk #%d", {int64_t{VolumeNumber} + 1}));
  } else {
    Cancel = !FPlatform.FileExists(VolumeFileName);
  }
  // The name above was formed before the disk was changed. Forming it again checks both namings
  // against the disk that is there now.
  VolumeFileName = FFileName;
  MakeDefaultVolumeName(VolumeFileName, VolumeNumber, true);
}

void TZABaseArchiver::DoOnRequestBlankVolume(int32_t VolumeNumber, std::u16string& VolumeFileName,
                                             bool& Cancel) {
  // Number -1 would name the last volume, so a negative number is taken as the first.
  if (VolumeNumber < 0) VolumeNumber = 0;
  MakeDefaultVolumeName(VolumeFileName, VolumeNumber, false);
  Cancel = false;
  // Outside spanning and without a handler nobody is asked: Cancel stays false and the default
  // name stands.
  if (FOnRequestBlankVolume) {
    FOnRequestBlankVolume(*this, VolumeNumber + 1, VolumeFileName, Cancel);
  } else if (FSpanningMode == smSpanning) {
    Cancel = !FPrompts.AskVolume(
        ZAFormat(u"Please insert a blank disk #%d", {int64_t{VolumeNumber} + 1}));
  }
}

}  // namespace morvane
