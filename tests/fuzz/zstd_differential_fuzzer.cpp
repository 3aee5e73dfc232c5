// Zstandard: the engine's decompressor against ZSTD_decompress over the
// first frame. The one-shot decoder needs no window, so a frame whose
// window exceeds the engine's bound counts as refused. Seeds:
// make_method_seeds.py.
// For the frame header's window: part of libzstd's advanced interface.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>

#include "archive/decode/method_decompressors.h"
#include "fuzz/method_differential.h"

namespace {

using morvane::fuzz::TReference;

// The window the streaming decoder must keep, or nothing for a header that
// is not there or not valid.
std::optional<unsigned long long> Window(std::span<const unsigned char> data) {
  ZSTD_frameHeader header;
  if (ZSTD_getFrameHeader(&header, data.data(), data.size()) != 0) return std::nullopt;
  return header.windowSize;
}

// Blocks that libzstd 1.5.4's two decoders treat apart: a stored or
// repeated-byte block larger than the frame's block size, which
// ZSTD_decompress writes straight to the output while the streaming decoder,
// which buffers each block, may refuse it; and an empty compressed block,
// which ZSTD_decompress refuses and the streaming decoder lets pass.
bool HasBlockTreatedApart(std::span<const unsigned char> data, size_t frame) {
  ZSTD_frameHeader header;
  const size_t headerSize = ZSTD_frameHeaderSize(data.data(), data.size());
  if (ZSTD_isError(headerSize) || ZSTD_getFrameHeader(&header, data.data(), data.size()) != 0)
    return false;
  // Block header: last-block bit, type (2 bits), size (21 bits).
  constexpr size_t kBlockHeaderSize = 3;
  constexpr uint32_t kRepeatedByte = 1;
  constexpr uint32_t kCompressed = 2;
  for (size_t at = headerSize; at + kBlockHeaderSize <= frame;) {
    const uint32_t block = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16);
    const uint32_t type = (block >> 1) & 3;
    const uint32_t size = block >> 3;
    if (size > header.blockSizeMax || (type == kCompressed && size == 0) ||
        (type == kRepeatedByte && header.windowSize == 0))
      return true;
    at += kBlockHeaderSize + (type == kRepeatedByte ? 1 : size);
    if (block & 1) break;
  }
  return false;
}

TReference OneShot(std::span<const unsigned char> data) {
  TReference reference;
  // The engine reads Zstandard's own frames only (no skippable frames, no
  // formats from before 1.0), as a ZIP item holds them.
  constexpr unsigned char kMagic[] = {0x28, 0xB5, 0x2F, 0xFD};
  if (data.size() >= sizeof kMagic && !std::equal(kMagic, std::end(kMagic), data.begin())) {
    reference.verdict = TReference::kRefused;
    return reference;
  }
  const size_t frame = ZSTD_findFrameCompressedSize(data.data(), data.size());
  if (ZSTD_isError(frame)) return reference;
  const auto window = Window(data);
  if (window && *window > morvane::kMaxDecoderWindow) {
    reference.verdict = TReference::kRefused;
    return reference;
  }
  if (HasBlockTreatedApart(data, frame)) {
    reference.verdict = TReference::kEither;
    return reference;
  }
  const std::span<char> output = morvane::fuzz::ReferenceOutput();
  const size_t rc = ZSTD_decompress(output.data(), output.size(), data.data(), frame);
  // No room: more than kMaxOutput bytes, or a block that decodes to more
  // than its frame allows a block, which is invalid. Either way the stream
  // must not end (the default verdict).
  if (!ZSTD_isError(rc)) {
    reference.verdict = TReference::kDecoded;
    reference.bytes.assign(output.data(), rc);
    reference.consumed = frame;
  }
  return reference;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
  static const auto decompressor = morvane::MakeZstdDecompressor();
  return morvane::fuzz::Run(raw, size, *decompressor, OneShot);
}
