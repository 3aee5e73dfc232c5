// xz: the engine's decompressor against lzma_stream_buffer_decode with the
// same memory limit. Seeds: make_method_seeds.py.
#include <lzma.h>

#include "archive/decode/method_decompressors.h"
#include "fuzz/method_differential.h"

namespace {

using morvane::fuzz::TReference;

TReference OneShot(std::span<const unsigned char> data) {
  TReference reference;
  const std::span<char> output = morvane::fuzz::ReferenceOutput();
  uint64_t memoryLimit = morvane::kMaxDecoderWindow + (uint64_t{1} << 20);
  size_t inPos = 0;
  size_t outPos = 0;
  const lzma_ret rc =
      lzma_stream_buffer_decode(&memoryLimit, 0, nullptr, data.data(), &inPos, data.size(),
                                reinterpret_cast<uint8_t*>(output.data()), &outPos, output.size());
  reference.bytes.assign(output.data(), outPos);
  switch (rc) {
    case LZMA_OK:
      reference.verdict = TReference::kDecoded;
      reference.consumed = inPos;
      break;
    case LZMA_MEMLIMIT_ERROR:
      reference.verdict = TReference::kRefused;
      break;
    default:
      // Also LZMA_BUF_ERROR, which liblzma 5.4's buffer decoder answers for
      // a stream cut short as well as for one too large for the buffer:
      // either way the stream must not end.
      reference.verdict = TReference::kInvalid;
  }
  return reference;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
  static const auto decompressor = morvane::MakeXzDecompressor();
  return morvane::fuzz::Run(raw, size, *decompressor, OneShot);
}
