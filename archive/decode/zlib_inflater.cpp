// The reference inflate backend: zlib's raw inflate.
#define ZLIB_CONST
#include <zlib.h>

#include "archive/decode/decompressor.h"

namespace morvane {

namespace {

class TZlibInflater final : public TDecompressor {
 public:
  TZlibInflater() = default;
  ~TZlibInflater() override {
    if (ready_) inflateEnd(&strm_);
  }
  TZlibInflater(const TZlibInflater&) = delete;
  TZlibInflater& operator=(const TZlibInflater&) = delete;

  bool Start() override {
    if (ready_) return inflateReset(&strm_) == Z_OK;
    // Raw deflate: ZIP data has no zlib header or trailer, and a zlib
    // wrapper would add an Adler-32 over every output byte for nothing.
    ready_ = inflateInit2(&strm_, -MAX_WBITS) == Z_OK;
    return ready_;
  }

  TDecompressResult Decompress(std::span<const unsigned char> input,
                               std::span<unsigned char> output) override {
    strm_.next_in = input.data();
    strm_.avail_in = static_cast<uInt>(input.size());
    strm_.next_out = output.data();
    strm_.avail_out = static_cast<uInt>(output.size());
    // Z_FINISH spares the copy into the sliding window when the stream ends
    // within this call; otherwise inflate goes on as without it, answering
    // Z_BUF_ERROR for "not finished yet".
    const int rc = inflate(&strm_, Z_FINISH);
    TDecompressResult result;
    result.consumed = static_cast<int64_t>(input.size() - strm_.avail_in);
    result.produced = static_cast<int64_t>(output.size() - strm_.avail_out);
    if (rc == Z_STREAM_END) {
      result.status = TDecompressStatus::dsStreamEnd;
      // zlib takes no byte beyond the end of the stream.
      result.unusedAfterEnd = strm_.avail_in;
    } else if (rc < 0 && rc != Z_BUF_ERROR) {
      result.status = TDecompressStatus::dsDataError;
    }
    return result;
  }

  std::optional<uint32_t> OutputCrc32() const override { return std::nullopt; }

 private:
  z_stream strm_{};
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<TDecompressor> MakeZlibInflater() { return std::make_unique<TZlibInflater>(); }

}  // namespace morvane
