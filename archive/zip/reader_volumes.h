// TReaderVolumes: finds the volumes of a multi-volume archive for the
// reader. Split volumes are found by their names beside the archive; a
// spanned set's request for another disk goes to OpenOptions::insert_disk,
// and is cancelled without it (native 45 then fails what needed it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "morvane/zip.h"

#include "archive/volumes/volume_set.h"

namespace morvane {
class Platform;
class TZAArchiveReader;
}  // namespace morvane

namespace morvane::zip {

class TReaderVolumes final : public TZAVolumeRequests {
 public:
  explicit TReaderVolumes(Platform& APlatform) : platform_(APlatform) {}
  // The archive whose volumes are asked for; set before it opens anything.
  void SetArchive(const TZAArchiveReader& Archive) { archive_ = &Archive; }
  void SetInsertDisk(std::function<bool(DiskRequest&)> InsertDisk) {
    insertDisk_ = std::move(InsertDisk);
  }

  std::optional<std::u16string> RequestFirstVolume(std::u16string VolumeFileName) override;
  std::optional<std::u16string> RequestLastVolume(std::u16string VolumeFileName) override;
  std::optional<std::u16string> RequestMiddleVolume(int32_t VolumeNumber,
                                                    std::u16string VolumeFileName) override;

 private:
  // Volume VolumeNumber (-1: the last) when it exists.
  std::optional<std::u16string> FindVolume(int32_t VolumeNumber, bool OtherNaming,
                                           std::u16string VolumeFileName) const;
  // Asks for disk VolumeNumber (from 0; -1: the last) of a spanned set.
  std::optional<std::u16string> AskForDisk(DiskRequest::Which Which, int32_t VolumeNumber,
                                           std::u16string VolumeFileName) const;

  Platform& platform_;
  const TZAArchiveReader* archive_ = nullptr;
  std::function<bool(DiskRequest&)> insertDisk_;
};

}  // namespace morvane::zip
