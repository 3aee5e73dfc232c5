/*
 * Points Stream at the caller's buffers for one liblzma call and derives the bytes taken and
 * written from the space left, keeping no data of its own.
 */
#include "archive/decode/lzma_step.h"

namespace morvane {

TDecompressResult LzmaStep(lzma_stream& Stream, std::span<const unsigned char> Input,
                           std::span<unsigned char> Output) {
  Stream.next_in = Input.data();
  Stream.avail_in = Input.size();
  Stream.next_out = Output.data();
  Stream.avail_out = Output.size();
  const lzma_ret rc = lzma_code(&Stream, LZMA_RUN);
  TDecompressResult result;
  result.consumed = static_cast<int64_t>(Input.size() - Stream.avail_in);
  result.produced = static_cast<int64_t>(Output.size() - Stream.avail_out);
  // LZMA_BUF_ERROR leaves the status as constructed, since more input or output space can let the
  // next call go on.
  if (rc == LZMA_STREAM_END) {
    result.status = TDecompressStatus::dsStreamEnd;
    result.unusedAfterEnd = static_cast<int64_t>(Stream.avail_in);
  } else if (rc != LZMA_OK && rc != LZMA_BUF_ERROR) {
    result.status = TDecompressStatus::dsDataError;
  }
  return result;
}

}  // namespace morvane
