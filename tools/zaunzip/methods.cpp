/*
 * Maps a ZIP method number to a display name and, separately, asks the engine whether it can
 * decode that number, so having a name here says nothing about being decodable.
 */
#include "methods.h"

#include "morvane/za_methods.h"

namespace morvane::zaunzip {
namespace {

const char* MethodName(uint16_t method) {
  switch (method) {
    case kMethodStored:
      return "Stored";
    case 1:
      return "Shrunk";
    case 6:
      return "Imploded";
    case kMethodDeflated:
      return "Deflate";
    case kMethodDeflate64:
      return "Deflate64";
    case kMethodBzip2:
      return "BZip2";
    case kMethodLzma:
      return "LZMA";
    case kMethodZstd:
      return "Zstd";
    case kMethodXz:
      return "XZ";
    case 98:
      return "PPMd";
    default:
      return nullptr;
  }
}

}  // namespace

std::string MethodText(uint16_t method) {
  const char* name = MethodName(method);
  // A null name means the number is not in the switch: 7 becomes "Method7".
  return name ? name : "Method" + std::to_string(method);
}

bool IsDecodableMethod(uint16_t method) { return ZADecodesMethod(method); }

}  // namespace morvane::zaunzip
