// Decodes any bytes as a stored name, the way a central directory entry and
// a rebuilt local header are decoded, under every setting that changes the
// decoding, and aborts when
//   - a name made on Unix without the UTF-8 flag does not come back as the
//     very bytes stored (names that are not UTF-8 must stay distinct on
//     POSIX, where names are bytes), or
//   - a decoding is not the same twice.
//
// Input: a settings byte (bit 0: OEM names, bit 1: the UTF-8 flag, bit 2:
// made on Unix, bits 3-4: a name character set among none, CP932, KOI8-R,
// GBK), then the name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/directory/name_decoding.h"
#include "morvane/platform.h"
#include "morvane/utf.h"

namespace {

constexpr uint16_t kUtf8Flag = 0x0800;
constexpr uint16_t kMadeOnUnix = 0x031E;
constexpr uint16_t kMadeOnDos = 0x0014;
const char16_t* const kCharsets[] = {u"", u"CP932", u"KOI8-R", u"GBK"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t settingsByte = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const morvane::TNameSettings settings{(settingsByte & 1) != 0,
                                        kCharsets[(settingsByte >> 3) & 3]};
  const uint16_t flag = (settingsByte & 2) != 0 ? kUtf8Flag : 0;
  const uint16_t madeBy = (settingsByte & 4) != 0 ? kMadeOnUnix : kMadeOnDos;
  morvane::Platform& platform = morvane::Platform::Default();

  const std::u16string central =
      morvane::DecodeCentralDirName(platform, bytes, madeBy, flag, settings);
  const std::u16string rebuilt = morvane::DecodeRebuiltName(platform, bytes, flag, settings);
  if (central != morvane::DecodeCentralDirName(platform, bytes, madeBy, flag, settings) ||
      rebuilt != morvane::DecodeRebuiltName(platform, bytes, flag, settings)) {
    __builtin_trap();
  }
  const bool plainUnixName = madeBy == kMadeOnUnix && settings.Charset.empty();
  if (plainUnixName && morvane::ToUtf8Escaped(central) != bytes) __builtin_trap();
  return 0;
}
