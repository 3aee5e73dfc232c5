// The operating system's name as the install sequence compares it, and as
// the install log describes it.
#pragma once

#include <string>

#include "install_system.h"

namespace morvane::installer {

// "Windows XP" for version 5.1, and for version 5.2 on a workstation whose
// native processor is AMD64 (XP Professional x64 shares 5.2 with Server
// 2003). Any other version is named "Windows <major>.<minor>".
std::u16string OperatingSystemName(const TOsVersion& Version, uint16_t NativeProcessorArchitecture);

// "5.1.2600, workstation, x86": the version with its build, the product type
// and the processor architecture; NativeKnown false says that the
// architecture is this program's view.
std::string DescribeWindows(const TOsVersion& Version, uint16_t ProcessorArchitecture,
                            bool NativeKnown);

}  // namespace morvane::installer
