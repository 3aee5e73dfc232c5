// TZAArchiveSource: what the directory manager, the rebuild and the decoder
// need of the archive they read, without knowing who opened it: the
// platform, the reading settings of the moment and the volumes.
#pragma once

#include "archive/directory/name_decoding.h"
#include "morvane/za_types.h"

namespace morvane {

class Platform;
class TStream;
class TZAVolumeNumberInfo;

class TZAArchiveSource {
 public:
  virtual Platform& GetPlatform() = 0;
  // How names without the UTF-8 flag are decoded.
  virtual const TNameSettings& NameSettings() const = 0;
  // A damaged directory may be rebuilt from the local headers.
  virtual bool OpenCorruptedArchives() const = 0;
  // The directory's name index follows its names as they are loaded; else
  // it is built at the first lookup (TZADirArray::SetIndexNamesAtLoad).
  virtual bool IndexNamesAtLoad() const { return true; }
  virtual TZASpanningMode SpanningMode() const = 0;
  // The stream of the volume open now, valid until the next OpenVolume;
  // null when a failed OpenVolume left none open.
  virtual TStream* CurrentVolume() = 0;
  // Makes Volume the open one, asking for it where needed. Raises native
  // 45 when the request is cancelled.
  virtual void OpenVolume(const TZAVolumeNumberInfo& Volume) = 0;

 protected:
  ~TZAArchiveSource() = default;
};

}  // namespace morvane
