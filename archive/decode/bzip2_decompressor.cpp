// bzip2 data through libbz2.
#include <bzlib.h>

#include "archive/decode/method_decompressors.h"

namespace morvane {

namespace {

class TBzip2Decompressor final : public TDecompressor {
 public:
  TBzip2Decompressor() = default;
  ~TBzip2Decompressor() override { End(); }
  TBzip2Decompressor(const TBzip2Decompressor&) = delete;
  TBzip2Decompressor& operator=(const TBzip2Decompressor&) = delete;

  bool Start() override {
    // libbz2 has no reset: every stream gets a fresh state. Its memory is
    // bounded by the largest block, 900 kB, about 3.6 MB in all.
    End();
    strm_ = {};
    ready_ = BZ2_bzDecompressInit(&strm_, 0, 0) == BZ_OK;
    return ready_;
  }

  TDecompressResult Decompress(std::span<const unsigned char> input,
                               std::span<unsigned char> output) override {
    // libbz2 never writes through next_in.
    strm_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    strm_.avail_in = static_cast<unsigned int>(input.size());
    strm_.next_out = reinterpret_cast<char*>(output.data());
    strm_.avail_out = static_cast<unsigned int>(output.size());
    const int rc = BZ2_bzDecompress(&strm_);
    TDecompressResult result;
    result.consumed = static_cast<int64_t>(input.size() - strm_.avail_in);
    result.produced = static_cast<int64_t>(output.size() - strm_.avail_out);
    if (rc == BZ_STREAM_END) {
      result.status = TDecompressStatus::dsStreamEnd;
      // libbz2 takes no byte beyond the end of the stream.
      result.unusedAfterEnd = strm_.avail_in;
    } else if (rc != BZ_OK) {
      result.status = TDecompressStatus::dsDataError;
    }
    return result;
  }

  std::optional<uint32_t> OutputCrc32() const override { return std::nullopt; }

 private:
  void End() {
    if (ready_) BZ2_bzDecompressEnd(&strm_);
    ready_ = false;
  }

  bz_stream strm_{};
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<TDecompressor> MakeBzip2Decompressor() {
  return std::make_unique<TBzip2Decompressor>();
}

}  // namespace morvane
