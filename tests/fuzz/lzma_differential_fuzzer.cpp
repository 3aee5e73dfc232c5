// ZIP's LZMA: the engine's decompressor against lzma_raw_buffer_decode,
// which is given the header's properties with the same cut of the
// dictionary and the same end (marker or declared size).
//
// Input after the two choice bytes: one byte whose bit 0 is the item's
// end-marker flag, the declared size (4 bytes, little-endian), then the
// item's data. Seeds: make_method_seeds.py.
#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/decode/method_decompressors.h"
#include "fuzz/method_differential.h"

namespace {

using morvane::fuzz::TReference;

// Item facts in front of the data: flags (1), declared size (4).
constexpr size_t kFactsSize = 5;
// ZIP's header: version (2), properties size (2), properties (5).
constexpr size_t kHeaderSize = 9;

struct TFree {
  void operator()(void* p) const { std::free(p); }
};

TReference OneShot(std::span<const unsigned char> data, bool endMarker, uint64_t declared) {
  TReference reference;
  if (data.size() < kHeaderSize || data[2] != 5 || data[3] != 0) return reference;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, data.data() + 4, 5) != LZMA_OK) return reference;
  const std::unique_ptr<void, TFree> owned(filters[0].options);
  auto& options = *static_cast<lzma_options_lzma*>(filters[0].options);
  options.dict_size = static_cast<uint32_t>(
      std::min<uint64_t>(options.dict_size, std::max<uint64_t>(declared, 4096)));
  if (options.dict_size > morvane::kMaxDecoderWindow) {
    reference.verdict = TReference::kRefused;
    return reference;
  }
  options.ext_flags = 0;
  lzma_set_ext_size(options, endMarker ? LZMA_VLI_UNKNOWN : declared);
  const std::span<char> output = morvane::fuzz::ReferenceOutput();
  size_t inPos = kHeaderSize;
  size_t outPos = 0;
  const lzma_ret rc =
      lzma_raw_buffer_decode(filters, nullptr, data.data(), &inPos, data.size(),
                             reinterpret_cast<uint8_t*>(output.data()), &outPos, output.size());
  reference.bytes.assign(output.data(), outPos);
  if (rc == LZMA_OK) {
    reference.verdict = TReference::kDecoded;
    reference.consumed = inPos;
  } else if (rc == LZMA_BUF_ERROR) {
    reference.verdict = TReference::kTooLarge;
  }
  return reference;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
  if (size < 2 + kFactsSize) return 0;
  static const auto decompressor = morvane::MakeLzmaDecompressor();
  const bool endMarker = (raw[2] & 1) != 0;
  uint32_t declared = 0;
  for (int i = 0; i < 4; ++i) declared |= uint32_t{raw[3 + i]} << (8 * i);
  decompressor->SetItem(
      {.method = morvane::kMethodLzma, .endMarker = endMarker, .uncompressedSize = declared});
  const std::span<const unsigned char> data(raw + 2 + kFactsSize, size - 2 - kFactsSize);
  morvane::fuzz::Compare(*decompressor, raw[0], raw[1], data, OneShot(data, endMarker, declared));
  return 0;
}
