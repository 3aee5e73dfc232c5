// The installer as Windows 2000 runs it, for the end-to-end run under Wine,
// whose every version has the later calls: it takes none of them, neither
// the installer's (GetNativeSystemInfo, of XP) nor the platform's
// (TzSpecificLocalTimeToSystemTime, of XP), so that their fallbacks choose
// the program folder and set the times of the unpacked kit.
#include "platform/win32/win32_later_functions.h"
#include "run_installer.h"

int main() {
  using namespace morvane::installer;
  morvane::PretendLaterFunctionsMissing(true);
  return RunInstaller(*CreatePlatformInstallSystem(TLaterCalls::lcNone));
}
