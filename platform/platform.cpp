#include "platform/platform.h"

namespace morvane {

PlatformFile::~PlatformFile() = default;
Platform::~Platform() = default;

}  // namespace morvane
