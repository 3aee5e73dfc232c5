// Which volume of a multi-volume archive is meant, and the multi-volume
// options.
#pragma once

#include "morvane/export.h"

#include <cstdint>

#include "morvane/component.h"

namespace morvane {

enum TZAVolumeNumberKind : uint8_t {
  vnkFirst = 0,
  vnkLast = 1,
  vnkCustom = 2,
  vnkUnknown = 3,
};

enum TZAVolumeSize : uint8_t {
  vsAutoDetect = 0,
  vsCustom = 1,
  vs1_44MB = 2,
  vs100MB = 3,
  vs200MB = 4,
  vs250MB = 5,
  vs600MB = 6,
  vs650MB = 7,
  vs700MB = 8,
  vs4700MB = 9,
};

// Smallest custom volume size a writer accepts.
constexpr int64_t MinVolumeSize = 65536;

class MORVANE_API TZAVolumeNumberInfo {
 public:
  TZAVolumeNumberInfo() { Init(); }
  // Kind vnkUnknown, number -1, last number -1.
  void Init();

  bool FirstVolume() const { return FVolumeNumber == 0; }
  // true: number 0, kind vnkFirst; false changes nothing.
  void SetFirstVolume(bool Value);
  bool LastVolume() const;
  // true: number := last number, kind vnkLast; false changes nothing.
  void SetLastVolume(bool Value);
  int32_t VolumeNumber() const { return FVolumeNumber; }
  // Kind vnkCustom with the given number.
  void SetVolumeNumber(int32_t Value);
  int32_t LastVolumeNumber() const { return FLastVolumeNumber; }
  void SetLastVolumeNumber(int32_t Value) { FLastVolumeNumber = Value; }
  TZAVolumeNumberKind VolumeKind() const { return FVolumeKind; }

  bool IsEqualTo(const TZAVolumeNumberInfo& VolumeInfo) const;

 private:
  TZAVolumeNumberKind FVolumeKind = vnkUnknown;
  int32_t FVolumeNumber = -1;
  int32_t FLastVolumeNumber = -1;
};

class MORVANE_API TZASpanningOptions : public TPersistent {
 public:
  void Assign(const TPersistent& Source) override;

  bool AdvancedNaming() const { return FAdvancedNaming; }
  void SetAdvancedNaming(bool Value) { FAdvancedNaming = Value; }
  int64_t FirstVolumeSize() const { return FFirstVolumeSize; }
  void SetFirstVolumeSize(int64_t Value) { FFirstVolumeSize = Value; }
  TZAVolumeSize VolumeSize() const { return FVolumeSize; }
  void SetVolumeSize(TZAVolumeSize Value) { FVolumeSize = Value; }
  int64_t CustomVolumeSize() const { return FCustomVolumeSize; }
  // Values below MinVolumeSize store MinVolumeSize.
  void SetCustomVolumeSize(int64_t Value);

  // The size of a volume being written: FirstVolumeSize for the first
  // volume when it is above 0, else the size VolumeSize stands for (-1 for
  // vsAutoDetect).
  int64_t GetVolumeSize(const TZAVolumeNumberInfo& VolumeNumberInfo) const;

 private:
  bool FAdvancedNaming = false;
  int64_t FFirstVolumeSize = 0;
  TZAVolumeSize FVolumeSize = vsAutoDetect;
  int64_t FCustomVolumeSize = 0;
  bool FSaveDirToFirstVolume = false;
};

}  // namespace morvane
