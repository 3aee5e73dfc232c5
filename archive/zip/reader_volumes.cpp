/*
 * Answers the archive's requests for its first, last or a numbered volume. Each request branches
 * on the spanning mode: smSpanning goes to the insert-disk callback, any other mode to a default
 * name looked up on the platform. Both routes give back the name to open, or nullopt. Both go
 * through archive_, so SetArchive has to come before the first request.
 */
#include "archive/zip/reader_volumes.h"

#include "archive/reader/archive_reader.h"
#include "archive/zip/path_text.h"
#include "morvane/file_helpers.h"
#include "morvane/platform.h"

namespace morvane::zip {

// Another disk of a spanned set needs a person to insert it.
std::optional<std::u16string> TReaderVolumes::RequestFirstVolume(std::u16string VolumeFileName) {
  if (archive_->SpanningMode() == smSpanning)
    return AskForDisk(DiskRequest::Which::first, 0, std::move(VolumeFileName));
  return FindVolume(0, true, std::move(VolumeFileName));
}

std::optional<std::u16string> TReaderVolumes::RequestLastVolume(std::u16string VolumeFileName) {
  if (archive_->SpanningMode() == smSpanning)
    return AskForDisk(DiskRequest::Which::last, -1, std::move(VolumeFileName));
  // Here OtherNaming is false, while the first and the numbered volumes pass true.
  return FindVolume(-1, false, std::move(VolumeFileName));
}

std::optional<std::u16string> TReaderVolumes::RequestMiddleVolume(int32_t VolumeNumber,
                                                                  std::u16string VolumeFileName) {
  if (archive_->SpanningMode() == smSpanning)
    return AskForDisk(DiskRequest::Which::middle, VolumeNumber, std::move(VolumeFileName));
  return FindVolume(VolumeNumber, true, std::move(VolumeFileName));
}

std::optional<std::u16string> TReaderVolumes::FindVolume(int32_t VolumeNumber, bool OtherNaming,
                                                         std::u16string VolumeFileName) const {
  archive_->MakeDefaultVolumeName(VolumeFileName, VolumeNumber, OtherNaming);
  if (!platform_.FileExists(VolumeFileName)) return std::nullopt;
  return VolumeFileName;
}

std::optional<std::u16string> TReaderVolumes::AskForDisk(DiskRequest::Which Which,
                                                         int32_t VolumeNumber,
                                                         std::u16string VolumeFileName) const {
  archive_->MakeDefaultVolumeName(VolumeFileName, VolumeNumber, false);
  // People count disks from 1.
  DiskRequest request{Which, VolumeNumber + 1, PathOfText(VolumeFileName)};
  // Disk 0 is asked for as 1, and the last disk, passed as -1, as 0. The callback gets the request
  // by reference and may change its file, so the name returned is read back from request.file.
  if (!insertDisk_ || !insertDisk_(request)) return std::nullopt;
  return ZAToBackslashes(PathText(request.file));
}

}  // namespace morvane::zip
