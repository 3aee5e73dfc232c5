/*
 * Keeps one slot per decodable method other than stored, fills it on first use and hands the same
 * decompressor out again for later items, so the caller must start it for every stream.
 */
#include "archive/decode/method_decompressors.h"

#include <utility>

namespace morvane {

namespace {

// The decompressor of Slot, made on first use.
template <typename T, typename Make>
T* Made(std::unique_ptr<T>& slot, Make make) {
  if (!slot) slot = make();
  return slot.get();
}

}  // namespace

bool ZADecodesMethod(uint16_t Method) {
  switch (Method) {
    case kMethodStored:
    case kMethodDeflated:
    case kMethodBzip2:
    case kMethodLzma:
    case kMethodZstd:
    case kMethodXz:
      return true;
    default:
      return false;
  }
}

TMethodDecompressors::TMethodDecompressors(std::unique_ptr<TDecompressor> Inflater)
    : inflater_(std::move(Inflater)) {}
TMethodDecompressors::~TMethodDecompressors() = default;

TDecompressor* TMethodDecompressors::For(const TMethodStream& stream) {
  switch (stream.method) {
    case kMethodDeflated:
      // An inflater given to the constructor already fills this slot, so MakeInflater is then not
      // called.
      return Made(inflater_, MakeInflater);
    case kMethodBzip2:
      return Made(bzip2_, MakeBzip2Decompressor);
    case kMethodLzma: {
      TLzmaDecompressor* lzma = Made(lzma_, MakeLzmaDecompressor);
      // Set on every call, because the kept decompressor still holds the previous item's values.
      lzma->SetItem(stream.endMarker, stream.uncompressedSize);
      return lzma;
    }
    case kMethodZstd:
      return Made(zstd_, MakeZstdDecompressor);
    case kMethodXz:
      return Made(xz_, MakeXzDecompressor);
    default:
      return nullptr;
  }
}

}  // namespace morvane
