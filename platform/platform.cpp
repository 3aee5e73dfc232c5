/*
 * Defines the destructors of both platform interfaces out of line, in one place.
 */
#include "morvane/platform.h"

namespace morvane {

PlatformFile::~PlatformFile() = default;
Platform::~Platform() = default;

}  // namespace morvane
