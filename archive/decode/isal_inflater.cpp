// The fast inflate backend: ISA-L's raw inflate, which also keeps the CRC-32
// of its output while the bytes are still in cache.
#include <isa-l.h>

#include "archive/decode/decompressor.h"

namespace morvane {

namespace {

class TIsalInflater final : public TDecompressor {
 public:
  TIsalInflater() { isal_inflate_init(&state_); }
  TIsalInflater(const TIsalInflater&) = delete;
  TIsalInflater& operator=(const TIsalInflater&) = delete;

  bool Start() override {
    isal_inflate_reset(&state_);
    // Raw deflate with the gzip CRC-32 (the one ZIP uses) over the output,
    // and no trailer expected or checked.
    state_.crc_flag = ISAL_GZIP_NO_HDR;
    return true;
  }

  TDecompressResult Decompress(std::span<const unsigned char> input,
                               std::span<unsigned char> output) override {
    // ISA-L never writes through next_in.
    state_.next_in = const_cast<uint8_t*>(input.data());
    state_.avail_in = static_cast<uint32_t>(input.size());
    state_.next_out = output.data();
    state_.avail_out = static_cast<uint32_t>(output.size());
    const int rc = isal_inflate(&state_);
    TDecompressResult result;
    if (rc < 0) {
      // After an error ISA-L's counters are not to be trusted (avail_in can
      // wrap below zero); the stream is over anyway.
      result.status = TDecompressStatus::dsDataError;
      result.consumed = static_cast<int64_t>(input.size());
      return result;
    }
    result.consumed = static_cast<int64_t>(input.size() - state_.avail_in);
    result.produced = static_cast<int64_t>(output.size() - state_.avail_out);
    if (state_.block_state == ISAL_BLOCK_FINISH) {
      result.status = TDecompressStatus::dsStreamEnd;
      // ISA-L reads whole bytes ahead into its bit buffer: the bytes still
      // held there follow the end of the stream too.
      result.unusedAfterEnd = state_.avail_in + state_.read_in_length / 8;
    }
    return result;
  }

  std::optional<uint32_t> OutputCrc32() const override {
    // ISA-L keeps the complemented value, as gzip stores it.
    return ~state_.crc;
  }

 private:
  inflate_state state_{};
};

}  // namespace

std::unique_ptr<TDecompressor> MakeIsalInflater() { return std::make_unique<TIsalInflater>(); }

}  // namespace morvane
