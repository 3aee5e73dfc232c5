#include "archive/decode/method_table.h"

#include <algorithm>
#include <array>

#include "archive/decode/method_decompressors.h"
#include "morvane/za_methods.h"

namespace morvane {

namespace {

constexpr TStreamEnd kExact = TStreamEnd::kExact;

// In the order of the numbers. Deflate may end early or be followed by a
// few stray bytes (the size and CRC-32 then decide); every other method's
// data must end exactly where the item's does.
const std::array kMethods = {
    TZAMethodRow{kMethodStored, "Stored", true, nullptr, kExact},
    TZAMethodRow{1, "Shrunk", false, nullptr, kExact},
    TZAMethodRow{6, "Imploded", false, nullptr, kExact},
    TZAMethodRow{kMethodDeflated, "Deflate", true, MakeInflater, TStreamEnd::kLenient},
    TZAMethodRow{kMethodDeflate64, "Deflate64", false, nullptr, kExact},
    TZAMethodRow{kMethodBzip2, "BZip2", true, MakeBzip2Decompressor, kExact},
    TZAMethodRow{kMethodLzma, "LZMA", true, MakeLzmaDecompressor, kExact},
    TZAMethodRow{kMethodZstd, "Zstd", true, MakeZstdDecompressor, kExact},
    TZAMethodRow{kMethodXz, "XZ", true, MakeXzDecompressor, kExact},
    TZAMethodRow{98, "PPMd", false, nullptr, kExact},
};

}  // namespace

const TZAMethodRow* ZAMethodRow(uint16_t Method) {
  const auto found =
      std::find_if(kMethods.begin(), kMethods.end(),
                   [Method](const TZAMethodRow& row) { return row.Number == Method; });
  return found == kMethods.end() ? nullptr : &*found;
}

std::size_t ZAMethodRowIndex(const TZAMethodRow& Row) {
  return static_cast<std::size_t>(&Row - kMethods.data());
}

std::size_t ZAMethodRowCount() { return kMethods.size(); }

bool ZADecodesMethod(uint16_t Method) {
  const TZAMethodRow* row = ZAMethodRow(Method);
  return row != nullptr && row->Decoded;
}

std::string_view ZAMethodName(uint16_t Method) {
  const TZAMethodRow* row = ZAMethodRow(Method);
  return row != nullptr ? row->Name : std::string_view();
}

}  // namespace morvane
