// TInflateStream: one raw-deflate inflate state, released with its owner and
// reset between items rather than created anew for each.
#pragma once

#include <zlib.h>

namespace morvane {

class TInflateStream {
 public:
  TInflateStream() = default;
  ~TInflateStream() {
    if (ready_) inflateEnd(&strm_);
  }
  TInflateStream(const TInflateStream&) = delete;
  TInflateStream& operator=(const TInflateStream&) = delete;

  // Ready for a new deflate stream; false when zlib has no memory for it.
  bool Start() {
    if (ready_) return inflateReset(&strm_) == Z_OK;
    // Raw deflate: ZIP data has no zlib header or trailer, and a zlib
    // wrapper would add an Adler-32 over every output byte for nothing.
    ready_ = inflateInit2(&strm_, -MAX_WBITS) == Z_OK;
    return ready_;
  }
  z_stream& Get() { return strm_; }

 private:
  z_stream strm_{};
  bool ready_ = false;
};

}  // namespace morvane
