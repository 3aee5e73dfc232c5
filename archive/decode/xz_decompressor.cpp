// .xz data through liblzma's stream decoder.
#include <lzma.h>

#include "archive/decode/lzma_step.h"
#include "archive/decode/method_decompressors.h"

namespace morvane {

namespace {

// What a decoder of a stream with the largest window accepted needs: the
// window and the decoder's own state.
constexpr uint64_t kMemoryLimit = kMaxDecoderWindow + (uint64_t{1} << 20);

class TXzDecompressor final : public TDecompressor {
 public:
  TXzDecompressor() = default;
  ~TXzDecompressor() override { lzma_end(&strm_); }
  TXzDecompressor(const TXzDecompressor&) = delete;
  TXzDecompressor& operator=(const TXzDecompressor&) = delete;

  bool Start() override {
    // One stream, no concatenation; the integrity check of every block is
    // verified, and a window beyond the limit fails as invalid data.
    return lzma_stream_decoder(&strm_, kMemoryLimit, 0) == LZMA_OK;
  }

  TDecompressResult Decompress(std::span<const unsigned char> input,
                               std::span<unsigned char> output) override {
    return LzmaStep(strm_, input, output);
  }

  std::optional<uint32_t> OutputCrc32() const override { return std::nullopt; }

 private:
  lzma_stream strm_ = LZMA_STREAM_INIT;
};

}  // namespace

std::unique_ptr<TDecompressor> MakeXzDecompressor() { return std::make_unique<TXzDecompressor>(); }

}  // namespace morvane
