/*
 * Tells which volume of an archive is meant, by kind and by number, and how large a volume is to
 * be. Number -1 stands for unknown, and comparisons then fall back on the kind. GetVolumeSize
 * takes such a description because the first volume can have its own size.
 */
#include "morvane/volume_info.h"

namespace morvane {

void TZAVolumeNumberInfo::Init() {
  FVolumeKind = vnkUnknown;
  FVolumeNumber = -1;
  FLastVolumeNumber = -1;
}

void TZAVolumeNumberInfo::SetFirstVolume(bool Value) {
  if (!Value) return;
  FVolumeNumber = 0;
  FVolumeKind = vnkFirst;
}

bool TZAVolumeNumberInfo::LastVolume() const {
  // A known last number decides alone: with 4 stored there, volume 4 is the last even when it was
  // asked for by number.
  if (FLastVolumeNumber == -1) return FVolumeKind == vnkLast;
  return FVolumeNumber == FLastVolumeNumber;
}

void TZAVolumeNumberInfo::SetLastVolume(bool Value) {
  if (!Value) return;
  FVolumeNumber = FLastVolumeNumber;
  FVolumeKind = vnkLast;
}

void TZAVolumeNumberInfo::SetVolumeNumber(int32_t Value) {
  FVolumeKind = vnkCustom;
  FVolumeNumber = Value;
}

// After Init() the number is -1 and the kind vnkUnknown, so a request for a first, last or
// numbered volume does not match.
bool TZAVolumeNumberInfo::IsEqualTo(const TZAVolumeNumberInfo& VolumeInfo) const {
  if (LastVolume()) return VolumeInfo.LastVolume();
  if (FirstVolume()) return VolumeInfo.FirstVolume();
  if (FVolumeNumber < 0) return FVolumeKind == VolumeInfo.FVolumeKind;
  return FVolumeNumber == VolumeInfo.FVolumeNumber;
}

void TZASpanningOptions::Assign(const TPersistent& Source) {
  const auto* other = dynamic_cast<const TZASpanningOptions*>(&Source);
  if (other == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  *this = *other;
}

void TZASpanningOptions::SetCustomVolumeSize(int64_t Value) {
  FCustomVolumeSize = Value < MinVolumeSize ? MinVolumeSize : Value;
}

int64_t TZASpanningOptions::GetVolumeSize(const TZAVolumeNumberInfo& VolumeNumberInfo) const {
  if (VolumeNumberInfo.FirstVolume() && FFirstVolumeSize > 0) {
    return FFirstVolumeSize;
  }
  // FVolumeSize indexes this table, so its entries must keep the enum's order.
  static constexpr int64_t kSizes[] = {-1,        0,         1457664,   104857600, 209715200,
                                       262144000, 629145600, 681574400, 734003200, 4928307200LL};
  if (FVolumeSize == vsCustom) return FCustomVolumeSize;
  return kSizes[FVolumeSize];
}

}  // namespace morvane
