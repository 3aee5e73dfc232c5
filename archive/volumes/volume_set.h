// TZAVolumeSet: the volumes of one archive. It knows the archive's file
// name, how its volumes are named and found, which volume is open and the
// stream read from it. A single file is an archive of one volume.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "morvane/platform.h"
#include "morvane/streams.h"
#include "morvane/volume_info.h"
#include "morvane/za_types.h"

namespace morvane {

// Whoever opens the archive is asked for the volumes it cannot find alone.
// Each request comes with the archive's file name; the answer is the
// volume's file name, or nothing to cancel.
class TZAVolumeRequests {
 public:
  virtual std::optional<std::u16string> RequestFirstVolume(std::u16string VolumeFileName) = 0;
  virtual std::optional<std::u16string> RequestLastVolume(std::u16string VolumeFileName) = 0;
  // VolumeNumber counts from 0.
  virtual std::optional<std::u16string> RequestMiddleVolume(int32_t VolumeNumber,
                                                            std::u16string VolumeFileName) = 0;

 protected:
  ~TZAVolumeRequests() = default;
};

class TZAVolumeSet {
 public:
  TZAVolumeSet(Platform& APlatform, TZAVolumeRequests& Requests);
  TZAVolumeSet(const TZAVolumeSet&) = delete;
  TZAVolumeSet& operator=(const TZAVolumeSet&) = delete;

  // The archive's file name: its last volume, or its only one.
  const std::u16string& FileName() const { return fileName_; }
  void SetFileName(const std::u16string& Value) { fileName_ = Value; }
  // The file-mode word volumes are opened with.
  uint16_t OpenMode() const { return openMode_; }
  void SetOpenMode(uint16_t Value) { openMode_ = Value; }
  TZASpanningMode SpanningMode() const { return spanningMode_; }
  void SetSpanningMode(TZASpanningMode Value) { spanningMode_ = Value; }
  TZASpanningOptions& Options() { return options_; }
  const TZASpanningOptions& Options() const { return options_; }

  // The stream of the volume open now (null when none is), its file name
  // and which volume it is.
  TStream* Stream() const { return stream_; }
  const std::u16string& VolumeFileName() const { return volumeFileName_; }
  const TZAVolumeNumberInfo& VolumeNumberInfo() const { return volumeNumberInfo_; }
  TZAVolumeNumberInfo& VolumeNumberInfo() { return volumeNumberInfo_; }
  // A caller's stream stands for the whole archive and is never freed here.
  bool IsCustomStream() const { return customStream_; }

  // Makes Stream the open volume, owned here.
  void AdoptStream(std::unique_ptr<TStream> Stream, const std::u16string& Name);
  // Makes a caller's stream the archive.
  void UseCustomStream(TStream* Stream);
  // Closes the open volume, and forgets which it was (not the settings).
  void Reset();

  // Makes the given volume the open one, asking for it through the requests
  // where needed; native 45 when a request is cancelled.
  void OpenVolume(const TZAVolumeNumberInfo& Volume);
  // Opens the file Name as the open volume.
  void OpenVolumeFile(const std::u16string& Name);

  // Forms the default name of a volume (number -1: the last volume) from
  // the name passed in. SelfExtracting: the archive has a program in front,
  // whose first volume is the program. With CheckIfFileExists the other
  // naming is taken when only that volume exists. The extensions a split
  // set's writer chooses (".exe", ".Znn", ".ZIP") are matched without
  // regard to case, as Windows matches them: in upper or lower case, or,
  // for the program, as the archive's own name spells it.
  void MakeDefaultVolumeName(std::u16string& VolumeFileName, int32_t VolumeNumber,
                             bool CheckIfFileExists, bool SelfExtracting) const;

 private:
  // The first of Names that exists as a file, else the first.
  std::u16string ExistingOrFirst(std::initializer_list<std::u16string> Names) const;

  Platform& platform_;
  TZAVolumeRequests& requests_;
  std::u16string fileName_;
  uint16_t openMode_ = 0;
  TZASpanningMode spanningMode_ = smNone;
  TZASpanningOptions options_;
  std::unique_ptr<TStream> ownedStream_;
  TStream* stream_ = nullptr;
  bool customStream_ = false;
  std::u16string volumeFileName_;
  TZAVolumeNumberInfo volumeNumberInfo_;
};

// The archive is a self-extracting program: its name ends in ".exe" (any
// case).
bool IsSelfExtractingName(const std::u16string& FileName);

}  // namespace morvane
