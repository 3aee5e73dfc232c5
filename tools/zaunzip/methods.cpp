/*
 * Names a compression method, falling back to its number, so the text is never empty.
 */
#include "methods.h"

namespace morvane::zaunzip {

std::string MethodText(zip::Method method) {
  const std::string_view name = zip::method_name(method);
  return name.empty() ? "Method" + std::to_string(MethodNumber(method)) : std::string(name);
}

}  // namespace morvane::zaunzip
