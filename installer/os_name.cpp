/*
 * Turns version numbers into a name, trying the XP rule first and otherwise joining major and
 * minor in decimal.
 */
#include "os_name.h"

namespace morvane::installer {

namespace {

bool IsWindowsXP(const TOsVersion& Version, uint16_t Architecture) {
  if (Version.dwMajorVersion != 5) return false;
  if (Version.dwMinorVersion == 1) return true;
  // A server product type fails this test, so Server 2003 x64 is named "Windows 5.2".
  return Version.dwMinorVersion == 2 && Version.wProductType == kVerNtWorkstation &&
         Architecture == kProcessorArchitectureAmd64;
}

std::u16string Decimal(uint32_t Value) {
  std::u16string text;
  // Testing after the body makes 0 give "0"; 10 first gives "0", then "10".
  do {
    text.insert(text.begin(), static_cast<char16_t>(u'0' + Value % 10));
    Value /= 10;
  } while (Value != 0);
  return text;
}

}  // namespace

std::u16string OperatingSystemName(const TOsVersion& Version,
                                   uint16_t NativeProcessorArchitecture) {
  if (IsWindowsXP(Version, NativeProcessorArchitecture)) return u"Windows XP";
  return u"Windows " + Decimal(Version.dwMajorVersion) + u"." + Decimal(Version.dwMinorVersion);
}

}  // namespace morvane::installer
