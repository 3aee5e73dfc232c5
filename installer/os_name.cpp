#include "os_name.h"

#include <string>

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

// VER_NT_WORKSTATION, VER_NT_DOMAIN_CONTROLLER, VER_NT_SERVER.
std::string ProductTypeName(uint8_t ProductType) {
  switch (ProductType) {
    case kVerNtWorkstation:
      return "workstation";
    case 2:
      return "domain controller";
    case 3:
      return "server";
    default:
      return "product type " + std::to_string(ProductType);
  }
}

// PROCESSOR_ARCHITECTURE_INTEL, _ARM, _IA64, _AMD64, _ARM64.
std::string ArchitectureName(uint16_t Architecture) {
  switch (Architecture) {
    case 0:
      return "x86";
    case 5:
      return "ARM";
    case 6:
      return "IA-64";
    case kProcessorArchitectureAmd64:
      return "AMD64";
    case 12:
      return "ARM64";
    default:
      return "processor architecture " + std::to_string(Architecture);
  }
}

}  // namespace

std::u16string OperatingSystemName(const TOsVersion& Version,
                                   uint16_t NativeProcessorArchitecture) {
  if (IsWindowsXP(Version, NativeProcessorArchitecture)) return u"Windows XP";
  return u"Windows " + Decimal(Version.dwMajorVersion) + u"." + Decimal(Version.dwMinorVersion);
}

std::string DescribeWindows(const TOsVersion& Version, uint16_t ProcessorArchitecture,
                            bool NativeKnown) {
  return std::to_string(Version.dwMajorVersion) + "." + std::to_string(Version.dwMinorVersion) +
         "." + std::to_string(Version.dwBuildNumber) + ", " +
         ProductTypeName(Version.wProductType) + ", " + ArchitectureName(ProcessorArchitecture) +
         (NativeKnown ? "" : " (as this program sees it: the system has no GetNativeSystemInfo)");
}

}  // namespace morvane::installer
