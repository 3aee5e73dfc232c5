// The names of ZIP compression methods as zaunzip shows them, from the
// engine's table of methods.
#pragma once

#include <cstdint>
#include <string>

namespace morvane::zaunzip {

// "Deflate", "BZip2", ..., or "Method<n>" for a number without a name.
std::string MethodText(uint16_t method);

}  // namespace morvane::zaunzip
