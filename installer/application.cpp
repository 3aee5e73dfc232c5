/*
 * Gives the abstract application interface its out-of-line virtual destructor.
 */
#include "application.h"

namespace morvane::installer {

TApplication::~TApplication() = default;

}  // namespace morvane::installer
