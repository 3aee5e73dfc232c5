#include "archive/zip/reader_volumes.h"

#include "archive/reader/archive_reader.h"
#include "morvane/platform.h"

namespace morvane::zip {

void TReaderVolumes::RequestFirstVolume(std::u16string& VolumeFileName, bool& Cancel) {
  FindVolume(0, true, VolumeFileName, Cancel);
}

void TReaderVolumes::RequestLastVolume(std::u16string& VolumeFileName, bool& Cancel) {
  FindVolume(-1, false, VolumeFileName, Cancel);
}

void TReaderVolumes::RequestMiddleVolume(int32_t VolumeNumber, std::u16string& VolumeFileName,
                                         bool& Cancel) {
  FindVolume(VolumeNumber, true, VolumeFileName, Cancel);
}

void TReaderVolumes::FindVolume(int32_t VolumeNumber, bool OtherNaming,
                                std::u16string& VolumeFileName, bool& Cancel) const {
  // Another disk of a spanned set needs a person to insert it.
  if (archive_->SpanningMode() == smSpanning) {
    Cancel = true;
    return;
  }
  archive_->MakeDefaultVolumeName(VolumeFileName, VolumeNumber, OtherNaming);
  Cancel = !platform_.FileExists(VolumeFileName);
}

}  // namespace morvane::zip
