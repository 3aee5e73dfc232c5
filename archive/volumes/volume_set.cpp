/*
 * Finds, names and opens the volumes of one archive, keeping one stream open at a time. OpenVolume
 * either opens the archive's own file or asks the request handler for a name until it gets an
 * existing file or a cancellation. The stream in use is owned here or lent by the caller, and
 * stream_ points at it in both cases. MakeDefaultVolumeName works apart from this: it builds a
 * name from the spanning mode and options and opens nothing.
 */
#include "archive/volumes/volume_set.h"

#include <cstdio>

#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/za_str_func.h"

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
  // The cast to unsigned comes first, so 7 gives "007" and -1 gives "4294967295" rather than a
  // minus sign.
  return FormatNumber("%.3lld", static_cast<long long>(static_cast<uint32_t>(value)));
}

// "%.2d": at least two digits.
std::u16string TwoDigits(int32_t value) { return FormatNumber("%.2lld", value); }

// Takes the number and kind of requested; the last volume number stays.
void TakeVolume(TZAVolumeNumberInfo& current, const TZAVolumeNumberInfo& requested) {
  // Saved first, because the assignment overwrites the whole record, the last volume number
  // included.
  const int32_t lastNumber = current.LastVolumeNumber();
  current = requested;
  current.SetLastVolumeNumber(lastNumber);
}

}  // namespace

std::u16string TZAVolumeSet::ExistingOrFirst(std::initializer_list<std::u16string> Names) const {
  for (const std::u16string& name : Names) {
    if (platform_.FileExists(name)) return name;
  }
  // Names must hold at least one name, as its first is the fallback.
  return *Names.begin();
}

bool IsSelfExtractingName(const std::u16string& FileName) {
  return ZALowerCase(ExtractFileExt(FileName)).find(u".exe") != std::u16string::npos;
}

TZAVolumeSet::TZAVolumeSet(Platform& APlatform, TZAVolumeRequests& Requests)
    : platform_(APlatform), requests_(Requests) {}

// Assigning ownedStream_ frees the stream owned before. volumeNumberInfo_ is left alone;
// OpenVolume sets it afterwards through TakeVolume.
void TZAVolumeSet::AdoptStream(std::unique_ptr<TStream> Stream, const std::u16string& Name) {
  ownedStream_ = std::move(Stream);
  stream_ = ownedStream_.get();
  customStream_ = false;
  volumeFileName_ = Name;
}

// The caller keeps ownership, so Stream must live for as long as it is used here.
void TZAVolumeSet::UseCustomStream(TStream* Stream) {
  ownedStream_.reset();
  stream_ = Stream;
  customStream_ = true;
}

void TZAVolumeSet::Reset() {
  ownedStream_.reset();
  stream_ = nullptr;
  customStream_ = false;
  volumeFileName_.clear();
  volumeNumberInfo_.Init();
}

void TZAVolumeSet::OpenVolume(const TZAVolumeNumberInfo& Volume) {
  if (spanningMode_ == smNone) {
    // A stream already present, a caller's included, is kept; fileName_ is opened only when there
    // is none.
    if (stream_ == nullptr) OpenVolumeFile(fileName_);
    TakeVolume(volumeNumberInfo_, Volume);
    return;
  }
  if (volumeNumberInfo_.IsEqualTo(Volume)) return;
  // A name without a file leads to the same question again, so a handler that cannot find the
  // volume must answer with nothing to end the loop.
  for (;;) {
    std::optional<std::u16string> name;
    if (Volume.FirstVolume()) {
      name = requests_.RequestFirstVolume(fileName_);
    } else if (Volume.LastVolume()) {
      name = requests_.RequestLastVolume(fileName_);
    } else {
      name = requests_.RequestMiddleVolume(Volume.VolumeNumber(), fileName_);
    }
    if (!name) break;
    // An empty name from a handler outside spanning keeps the open volume.
    if (name->empty() && spanningMode_ != smSpanning) return;
    if (platform_.FileExists(*name)) {
      OpenVolumeFile(*name);
      TakeVolume(volumeNumberInfo_, Volume);
      return;
    }
  }
  throw EZAException(neVolumeRequestCancelled, nullptr);
}

void TZAVolumeSet::OpenVolumeFile(const std::u16string& Name) {
  // Closed first: the same file may be asked for again, and an exclusive
  // open would refuse a second handle.
  ownedStream_.reset();
  stream_ = nullptr;
  AdoptStream(std::make_unique<TFileStream>(platform_, Name, openMode_), Name);
}

// VolumeFileName is both input and result, so its parts are copied out before it is overwritten.
// In a mode other than spanning or splitting it stays as passed.
void TZAVolumeSet::MakeDefaultVolumeName(std::u16string& VolumeFileName, int32_t VolumeNumber,
                                         bool CheckIfFileExists, bool SelfExtracting) const {
  const std::u16string path = ExtractFilePath(VolumeFileName);
  std::u16string ext = ExtractFileExt(VolumeFileName);
  const std::u16string fileName = ExtractFileName(VolumeFileName);
  const std::u16string base = fileName.substr(0, fileName.size() - ext.size());
  const bool isSFX = SelfExtracting || IsSelfExtractingName(VolumeFileName);
  const bool advanced = options_.AdvancedNaming();
  if (VolumeNumber == kLastVolumeNumber) {
    // The last volume normally bears the archive's own name. Only a split self-extracting set
    // differs: from kit.exe the result is kit.ZIP, or kit.zip if just that exists.
    if (isSFX && spanningMode_ == smSplitting) {
      VolumeFileName = ExistingOrFirst({path + base + u".ZIP", path + base + u".zip"});
    }
    return;
  }
  // Volumes count from 0 but names from 1: volume 1 of kit.zip becomes kit_002.zip.
  const std::u16string numbered = u"_" + ThreeDigits(VolumeNumber + 1);
  if (spanningMode_ == smSpanning) {
    if (isSFX) ext = u".exe";
    const std::u16string withNumber = path + base + numbered + ext;
    const std::u16string plain = path + base + ext;
    VolumeFileName = advanced ? withNumber : plain;
    const std::u16string& other = advanced ? plain : withNumber;
    // The other naming is taken only if its file exists and the preferred one's does not; with
    // neither there, the preferred name stands.
    if (CheckIfFileExists && !platform_.FileExists(VolumeFileName) && platform_.FileExists(other)) {
      VolumeFileName = other;
    }
  } else if (spanningMode_ == smSplitting) {
    if (VolumeNumber == 0 && isSFX) {
      // The program is usually the archive's own file, named as typed.
      const std::u16string own = IsSelfExtractingName(VolumeFileName) ? ext : u".exe";
      VolumeFileName =
          ExistingOrFirst({path + base + u".exe", path + base + own, path + base + u".EXE"});
    } else if (advanced) {
      VolumeFileName = path + base + numbered + ext;
    } else {
      // Volume 1 of kit.zip gives kit.Z02, or kit.z02 if only that exists. ExistingOrFirst looks
      // at the files here even when CheckIfFileExists is false.
      const std::u16string number = TwoDigits(VolumeNumber + 1);
      VolumeFileName =
          ExistingOrFirst({path + base + u".Z" + number, path + base + u".z" + number});
    }
  }
}

}  // namespace morvane
