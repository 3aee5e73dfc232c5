// Zstandard data through libzstd's streaming decoder.
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "archive/decode/method_decompressors.h"

namespace morvane {

namespace {

// log2 of kMaxDecoderWindow.
constexpr int kWindowLogMax = 27;
// The longest frame header: magic number (4), descriptor (1), window (1),
// dictionary ID (4), content size (8).
constexpr size_t kMagicSize = 4;
constexpr size_t kFrameHeaderMax = kMagicSize + 1 + 1 + 4 + 8;
static_assert(uint64_t{1} << kWindowLogMax == kMaxDecoderWindow);

struct TFreeContext {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

class TZstdDecompressor final : public TDecompressor {
 public:
  bool Start() override {
    if (!context_) context_.reset(ZSTD_createDCtx());
    if (!context_) return false;
    headerHave_ = 0;
    produced_ = 0;
    // A reset keeps the buffers, sized by the frames decoded so far.
    return !ZSTD_isError(ZSTD_DCtx_reset(context_.get(), ZSTD_reset_session_only)) &&
           !ZSTD_isError(
               ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, kWindowLogMax));
  }

  TDecompressResult Decompress(std::span<const unsigned char> input,
                               std::span<unsigned char> output) override {
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    ZSTD_outBuffer out{output.data(), output.size(), 0};
    if (!MayBeFrame(input)) return {TDecompressStatus::dsDataError};
    const size_t rc = ZSTD_decompressStream(context_.get(), &out, &in);
    KeepHeader(input.first(in.pos));
    produced_ += out.pos;
    TDecompressResult result;
    result.consumed = static_cast<int64_t>(in.pos);
    result.produced = static_cast<int64_t>(out.pos);
    if (ZSTD_isError(rc) || (rc == 0 && !ContentAsDeclared())) {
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
  // The frame's magic number so far, with input still to be taken, is that
  // of Zstandard's frames. libzstd may also read its formats from before
  // 1.0 and skippable frames, neither of which a ZIP item holds.
  bool MayBeFrame(std::span<const unsigned char> input) const {
    for (size_t i = headerHave_; i < kMagicSize && i - headerHave_ < input.size(); ++i)
      if (input[i - headerHave_] != static_cast<unsigned char>(ZSTD_MAGICNUMBER >> (8 * i)))
        return false;
    return true;
  }

  void KeepHeader(std::span<const unsigned char> consumed) {
    const size_t n = std::min(consumed.size(), kFrameHeaderMax - headerHave_);
    std::memcpy(header_.data() + headerHave_, consumed.data(), n);
    headerHave_ += n;
  }

  // libzstd's streaming decoder does not hold a frame's declared content
  // size against its content, as its one-shot decoder does.
  bool ContentAsDeclared() const {
    const unsigned long long declared = ZSTD_getFrameContentSize(header_.data(), headerHave_);
    return declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == produced_;
  }

  std::unique_ptr<ZSTD_DCtx, TFreeContext> context_;
  // The frame's first bytes, as far as its header can reach.
  std::array<unsigned char, kFrameHeaderMax> header_{};
  size_t headerHave_ = 0;
  uint64_t produced_ = 0;
};

}  // namespace

std::unique_ptr<TDecompressor> MakeZstdDecompressor() {
  return std::make_unique<TZstdDecompressor>();
}

}  // namespace morvane
