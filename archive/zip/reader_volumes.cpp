/*
 * Turns each request for a first, last or middle volume into a file name or a cancel. The
 * archive's spanning mode picks the way: smSpanning asks the caller's callback for a disk, any
 * other mode derives a name and checks that the file exists. SetArchive must come before a
 * request, since each one dereferences the archive pointer.
 */
#include "archive/zip/reader_volumes.h"

#include "archive/reader/archive_reader.h"
#include "archive/zip/path_text.h"
#include "morvane/file_helpers.h"
#include "morvane/platform.h"

namespace morvane::zip {

// Another disk of a spanned set needs a person to insert it.
void TReaderVolumes::RequestFirstVolume(std::u16string& VolumeFileName, bool& Cancel) {
  if (archive_->SpanningMode() == smSpanning)
    return AskForDisk(DiskRequest::Which::first, 0, VolumeFileName, Cancel);
  FindVolume(0, true, VolumeFileName, Cancel);
}

void TReaderVolumes::RequestLastVolume(std::u16string& VolumeFileName, bool& Cancel) {
  if (archive_->SpanningMode() == smSpanning)
    return AskForDisk(DiskRequest::Which::last, -1, VolumeFileName, Cancel);
  FindVolume(-1, false, VolumeFileName, Cancel);
}

void TReaderVolumes::RequestMiddleVolume(int32_t VolumeNumber, std::u16string& VolumeFileName,
                                         bool& Cancel) {
  if (archive_->SpanningMode() == smSpanning)
    return AskForDisk(DiskRequest::Which::middle, VolumeNumber, VolumeFileName, Cancel);
  FindVolume(VolumeNumber, true, VolumeFileName, Cancel);
}

void TReaderVolumes::FindVolume(int32_t VolumeNumber, bool OtherNaming,
                                std::u16string& VolumeFileName, bool& Cancel) const {
  archive_->MakeDefaultVolumeName(VolumeFileName, VolumeNumber, OtherNaming);
  Cancel = !platform_.FileExists(VolumeFileName);
}

void TReaderVolumes::AskForDisk(DiskRequest::Which Which, int32_t VolumeNumber,
                                std::u16string& VolumeFileName, bool& Cancel) const {
  // Fills in the default name to offer. The number is raised by one below, so disk 2 is asked for
  // as 3 and the last disk, -1, as 0.
  archive_->MakeDefaultVolumeName(VolumeFileName, VolumeNumber, false);
  // People count disks from 1.
  DiskRequest request{Which, VolumeNumber + 1, PathOfText(VolumeFileName)};
  // A missing callback is tested first, as calling an empty std::function throws. The callback may
  // change request.file, so the name is read back from it.
  Cancel = !insertDisk_ || !insertDisk_(request);
  if (!Cancel) VolumeFileName = ZAToBackslashes(PathText(request.file));
}

}  // namespace morvane::zip
