// The operating system's name as the install sequence compares it.
#pragma once

#include <string>

#include "install_system.h"

namespace morvane::installer {

// "Windows XP" for version 5.1, and for version 5.2 on a workstation whose
// native processor is AMD64 (XP Professional x64 shares 5.2 with Server
// 2003). Any other version is named "Windows <major>.<minor>".
std::u16string OperatingSystemName(const TOsVersion& Version, uint16_t NativeProcessorArchitecture);

}  // namespace morvane::installer
