// The program: the application, its one main window, whose creation runs the
// installation with System, and the message loop that ends right after it
// (Windows only).
#pragma once

#include "install_system.h"

namespace morvane::installer {

// Returns the program's exit code.
int RunInstaller(InstallSystem& System);

}  // namespace morvane::installer
