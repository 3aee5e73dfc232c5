// TZAArchiveHandle: an open archive read through volumes of its own, beside
// the reader's: for a reading that goes on between the reader's own calls
// (an entry read as a stream), which must not move the reader's position
// or change its open volume. An archive of one stream reads another handle
// on it; a multi-volume set a volume set of its own, which opens its
// volumes in turn and asks for them through the reader's requests.
//
// It reads the reader's loaded directory and settings, and asks its
// requests: it is used on the reader's thread, and the reader outlives it.
#pragma once

#include <memory>

#include "archive/reader/archive_source.h"
#include "archive/volumes/volume_set.h"

namespace morvane {

class TZAArchiveReader;

class TZAArchiveHandle final : public TZAArchiveSource {
 public:
  // Stream: another handle on the reader's archive of one stream; null for
  // a multi-volume set, whose volumes are opened as they are needed.
  TZAArchiveHandle(TZAArchiveReader& Reader, std::unique_ptr<TStream> Stream);

  Platform& GetPlatform() override;
  const TNameSettings& NameSettings() const override;
  // The directory is loaded: nothing is rebuilt here.
  bool OpenCorruptedArchives() const override { return false; }
  TZASpanningMode SpanningMode() const override { return volumes_.SpanningMode(); }
  TStream* CurrentVolume() override { return volumes_.Stream(); }
  void OpenVolume(const TZAVolumeNumberInfo& Volume) override;

 private:
  TZAArchiveReader& reader_;
  TZAVolumeSet volumes_;
};

}  // namespace morvane
