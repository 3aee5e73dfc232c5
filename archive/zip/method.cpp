/*
 * Passes a method's number, as 16 bits, to the engine's lookups, so no list is kept here.
 */
#include "morvane/za_methods.h"
#include "morvane/zip.h"

namespace morvane::zip {

std::string_view method_name(Method method) noexcept {
  return ZAMethodName(static_cast<std::uint16_t>(method));
}

bool decodes(Method method) noexcept { return ZADecodesMethod(static_cast<std::uint16_t>(method)); }

}  // namespace morvane::zip
