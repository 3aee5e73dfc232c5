#include "archive/volumes/numbered_volumes.h"

#include <string_view>

#include "archive/streams/joined_stream.h"
#include "morvane/platform.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

// Fewer digits are an ordinary extension (".7z", ".01"), not a number.
constexpr size_t kMinNumberDigits = 3;
// More digits than any volume count fit a 32-bit number.
constexpr size_t kMaxNumberDigits = 9;

struct TNumberedName {
  std::u16string stem;  // up to and with the point
  size_t digits = 0;
  int64_t number = 0;

  std::u16string Volume(int64_t n) const {
    std::u16string text;
    for (; n > 0; n /= 10) text.insert(text.begin(), static_cast<char16_t>(u'0' + n % 10));
    if (text.size() < digits) text.insert(0, digits - text.size(), u'0');
    return stem + text;
  }
};

// False when FileName does not end in a point and a volume number.
bool ParseNumberedName(const std::u16string& FileName, TNumberedName& parsed) {
  const size_t point = FileName.find_last_of(u'.');
  if (point == std::u16string::npos) return false;
  const std::u16string_view number = std::u16string_view(FileName).substr(point + 1);
  if (number.size() < kMinNumberDigits || number.size() > kMaxNumberDigits) return false;
  parsed.number = 0;
  for (const char16_t c : number) {
    if (c < u'0' || c > u'9') return false;
    parsed.number = parsed.number * 10 + (c - u'0');
  }
  parsed.stem = FileName.substr(0, point + 1);
  parsed.digits = number.size();
  return parsed.number > 0;
}

}  // namespace

std::vector<std::u16string> NumberedVolumeNames(Platform& APlatform,
                                                const std::u16string& FileName) {
  std::vector<std::u16string> names;
  TNumberedName parsed;
  if (!ParseNumberedName(FileName, parsed) || !APlatform.FileExists(parsed.Volume(1))) {
    return names;
  }
  int64_t n = 1;
  for (; APlatform.FileExists(parsed.Volume(n)); ++n) names.push_back(parsed.Volume(n));
  // The set cannot tell its own length, so a gap shows only as a volume
  // beyond the first missing number: the one the user named, or the next.
  if (parsed.number > n || APlatform.FileExists(parsed.Volume(n + 1))) {
    throw EZAException(neArchiveNotFound, {parsed.Volume(n)}, nullptr);
  }
  return names;
}

std::unique_ptr<TStream> OpenNumberedVolumes(Platform& APlatform, const std::u16string& FileName,
                                             uint16_t Mode) {
  std::vector<std::u16string> names = NumberedVolumeNames(APlatform, FileName);
  if (names.empty()) return nullptr;
  return std::make_unique<TJoinedFileStream>(APlatform, std::move(names), Mode);
}

}  // namespace morvane
