#include "methods.h"

#include "morvane/za_methods.h"

namespace morvane::zaunzip {

std::string MethodText(uint16_t method) {
  const std::string_view name = ZAMethodName(method);
  return name.empty() ? "Method" + std::to_string(method) : std::string(name);
}

}  // namespace morvane::zaunzip
