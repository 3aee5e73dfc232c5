// The names of ZIP compression methods, and which ones the engine decodes.
#pragma once

#include <cstdint>
#include <string>

namespace morvane::zaunzip {

// "Deflate", "BZip2", ..., or "Method<n>" for a number without a name.
std::string MethodText(uint16_t method);

// The methods the engine decodes in this build.
bool IsDecodableMethod(uint16_t method);

}  // namespace morvane::zaunzip
