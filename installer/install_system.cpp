/*
 * Anchors the interface's virtual destructor in a single translation unit.
 */
#include "install_system.h"

namespace morvane::installer {

InstallSystem::~InstallSystem() = default;

}  // namespace morvane::installer
