// Zstandard data through libzstd's streaming decoder.
#include <zstd.h>

#include "archive/decode/method_decompressors.h"

namespace morvane {

namespace {

// log2 of kMaxDecoderWindow.
constexpr int kWindowLogMax = 27;
static_assert(uint64_t{1} << kWindowLogMax == kMaxDecoderWindow);

struct TFreeContext {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

class TZstdDecompressor final : public TDecompressor {
 public:
  bool Start() override {
    if (!context_) context_.reset(ZSTD_createDCtx());
    if (!context_) return false;
    // A reset keeps the buffers, sized by the frames decoded so far.
    return !ZSTD_isError(ZSTD_DCtx_reset(context_.get(), ZSTD_reset_session_only)) &&
           !ZSTD_isError(
               ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, kWindowLogMax));
  }

  TDecompressResult Decompress(std::span<const unsigned char> input,
                               std::span<unsigned char> output) override {
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    ZSTD_outBuffer out{output.data(), output.size(), 0};
    const size_t rc = ZSTD_decompressStream(context_.get(), &out, &in);
    TDecompressResult result;
    result.consumed = static_cast<int64_t>(in.pos);
    result.produced = static_cast<int64_t>(out.pos);
    if (ZSTD_isError(rc)) {
      result.status = TDecompressStatus::dsDataError;
    } else if (rc == 0) {
      // The frame is decoded and flushed; the decoder stops at its end.
      result.status = TDecompressStatus::dsStreamEnd;
      result.unusedAfterEnd = static_cast<int64_t>(in.size - in.pos);
    }
    return result;
  }

  std::optional<uint32_t> OutputCrc32() const override { return std::nullopt; }

 private:
  std::unique_ptr<ZSTD_DCtx, TFreeContext> context_;
};

}  // namespace

std::unique_ptr<TDecompressor> MakeZstdDecompressor() {
  return std::make_unique<TZstdDecompressor>();
}

}  // namespace morvane
