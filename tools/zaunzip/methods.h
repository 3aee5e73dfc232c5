// The names of ZIP compression methods as zaunzip shows them, from the
// engine's table of methods.
#pragma once

#include <string>

#include "morvane/zip.h"

namespace morvane::zaunzip {

// "Deflate", "BZip2", ..., or "Method<n>" for a number without a name.
std::string MethodText(zip::Method method);
// The method's number, as stored.
inline unsigned MethodNumber(zip::Method method) { return static_cast<unsigned>(method); }

}  // namespace morvane::zaunzip
