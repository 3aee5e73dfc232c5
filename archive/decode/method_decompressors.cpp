#include "archive/decode/method_decompressors.h"

namespace morvane {

namespace {

// Makes the decompressor on first use; null when it has no memory to start.
template <typename T, typename Make>
T* Started(std::unique_ptr<T>& slot, Make make) {
  if (!slot) slot = make();
  return slot->Start() ? slot.get() : nullptr;
}

}  // namespace

bool DecodesMethod(uint16_t method) {
  switch (method) {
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

TMethodDecompressors::TMethodDecompressors() = default;
TMethodDecompressors::~TMethodDecompressors() = default;

TDecompressor* TMethodDecompressors::Start(const TMethodStream& stream) {
  switch (stream.method) {
    case kMethodDeflated:
      return Started(inflater_, MakeInflater);
    case kMethodBzip2:
      return Started(bzip2_, MakeBzip2Decompressor);
    case kMethodLzma:
      if (!lzma_) lzma_ = MakeLzmaDecompressor();
      lzma_->SetItem(stream.endMarker, stream.uncompressedSize);
      return Started(lzma_, MakeLzmaDecompressor);
    case kMethodZstd:
      return Started(zstd_, MakeZstdDecompressor);
    case kMethodXz:
      return Started(xz_, MakeXzDecompressor);
    default:
      return nullptr;
  }
}

}  // namespace morvane
