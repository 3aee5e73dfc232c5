// The program entry.
#include "run_installer.h"

int main() {
  using namespace morvane::installer;
  return RunInstaller(*CreatePlatformInstallSystem());
}
