#include "methods.h"

namespace morvane::zaunzip {
namespace {

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

const char* MethodName(uint16_t method) {
  switch (method) {
    case kStored:
      return "Stored";
    case 1:
      return "Shrunk";
    case 6:
      return "Imploded";
    case kDeflated:
      return "Deflate";
    case 9:
      return "Deflate64";
    case 12:
      return "BZip2";
    case 14:
      return "LZMA";
    case 93:
      return "Zstd";
    case 95:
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
  return name ? name : "Method" + std::to_string(method);
}

bool IsDecodableMethod(uint16_t method) { return method == kStored || method == kDeflated; }

}  // namespace morvane::zaunzip
