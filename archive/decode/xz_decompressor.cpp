// .xz data through liblzma's stream decoder.
#include <lzma.h>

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
    strm_.next_in = input.data();
    strm_.avail_in = input.size();
    strm_.next_out = output.data();
    strm_.avail_out = output.size();
    const lzma_ret rc = lzma_code(&strm_, LZMA_RUN);
    TDecompressResult result;
    result.consumed = static_cast<int64_t>(input.size() - strm_.avail_in);
    result.produced = static_cast<int64_t>(output.size() - strm_.avail_out);
    if (rc == LZMA_STREAM_END) {
      result.status = TDecompressStatus::dsStreamEnd;
      result.unusedAfterEnd = static_cast<int64_t>(strm_.avail_in);
    } else if (rc != LZMA_OK && rc != LZMA_BUF_ERROR) {
      result.status = TDecompressStatus::dsDataError;
    }
    return result;
  }

  std::optional<uint32_t> OutputCrc32() const override { return std::nullopt; }

 private:
  lzma_stream strm_ = LZMA_STREAM_INIT;
};

}  // namespace

std::unique_ptr<TDecompressor> MakeXzDecompressor() { return std::make_unique<TXzDecompressor>(); }

}  // namespace morvane
