// ZIP's LZMA data through liblzma's raw LZMA1 decoder, after the header that
// ZIP puts in front.
#include <lzma.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "archive/decode/lzma_step.h"
#include "archive/decode/method_decompressors.h"

namespace morvane {

namespace {

// Layout of the header: version (2), properties size (2), properties.
constexpr size_t kVersionSize = 2;
constexpr size_t kPropertiesSizeAt = kVersionSize;
constexpr size_t kHeaderFixedSize = kVersionSize + 2;
constexpr size_t kPropertiesSize = 5;
constexpr size_t kHeaderSize = kHeaderFixedSize + kPropertiesSize;
// liblzma uses a dictionary of at least this size whatever is asked for.
constexpr uint64_t kSmallestDictionary = 4096;

struct TFreeOptions {
  void operator()(void* options) const { std::free(options); }
};

class TZipLzmaDecompressor final : public TDecompressor {
 public:
  TZipLzmaDecompressor() = default;
  ~TZipLzmaDecompressor() override { lzma_end(&strm_); }
  TZipLzmaDecompressor(const TZipLzmaDecompressor&) = delete;
  TZipLzmaDecompressor& operator=(const TZipLzmaDecompressor&) = delete;

  void SetItem(const TMethodStream& stream) override {
    endMarker_ = stream.endMarker;
    uncompressedSize_ = stream.uncompressedSize;
  }

  // The raw decoder starts once the header has arrived.
  bool Start() override {
    headerHave_ = 0;
    decoding_ = false;
    return true;
  }

  TDecompressResult Decompress(std::span<const unsigned char> input,
                               std::span<unsigned char> output) override {
    TDecompressResult result;
    if (!decoding_) {
      const size_t taken = std::min(input.size(), kHeaderSize - headerHave_);
      std::memcpy(header_.data() + headerHave_, input.data(), taken);
      headerHave_ += taken;
      input = input.subspan(taken);
      result.consumed = static_cast<int64_t>(taken);
      if (headerHave_ < kHeaderSize) return result;
      if (!StartDecoder()) {
        result.status = TDecompressStatus::dsDataError;
        return result;
      }
    }
    const int64_t headerTaken = result.consumed;
    result = LzmaStep(strm_, input, output);
    result.consumed += headerTaken;
    return result;
  }

  std::optional<uint32_t> OutputCrc32() const override { return std::nullopt; }

 private:
  bool StartDecoder() {
    const size_t propertiesSize =
        header_[kPropertiesSizeAt] | (header_[kPropertiesSizeAt + 1] << 8);
    if (propertiesSize != kPropertiesSize) return false;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, header_.data() + kHeaderFixedSize,
                               kPropertiesSize) != LZMA_OK)
      return false;
    const std::unique_ptr<void, TFreeOptions> owned(filters[0].options);
    auto& options = *static_cast<lzma_options_lzma*>(filters[0].options);
    options.dict_size = static_cast<uint32_t>(
        std::min<uint64_t>(options.dict_size, std::max(uncompressedSize_, kSmallestDictionary)));
    if (options.dict_size > kMaxDecoderWindow) return false;
    // The flag alone says how the data ends: a marker (the size unknown to
    // liblzma, which then requires one), or the declared size with no
    // marker. Allowing a marker at a known size would make the outcome
    // depend on how the input is split: liblzma 5.4 refuses a marker whose
    // bits arrive over two calls.
    options.ext_flags = 0;
    lzma_set_ext_size(options, endMarker_ ? LZMA_VLI_UNKNOWN : uncompressedSize_);
    decoding_ = lzma_raw_decoder(&strm_, filters) == LZMA_OK;
    return decoding_;
  }

  lzma_stream strm_ = LZMA_STREAM_INIT;
  bool endMarker_ = true;
  uint64_t uncompressedSize_ = LZMA_VLI_UNKNOWN;
  std::array<unsigned char, kHeaderSize> header_{};
  size_t headerHave_ = 0;
  bool decoding_ = false;
};

}  // namespace

std::unique_ptr<TDecompressor> MakeLzmaDecompressor() {
  return std::make_unique<TZipLzmaDecompressor>();
}

}  // namespace morvane
