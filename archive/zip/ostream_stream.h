// TOStreamStream: a caller's std::ostream as a stream the engine decodes
// into. It only writes, and knows only its own position: an ostream need
// not seek.
#pragma once

#include <cstdint>
#include <ostream>

#include "morvane/streams.h"

namespace morvane::zip {

class TOStreamStream final : public TStream {
 public:
  explicit TOStreamStream(std::ostream& Out) : out_(Out) {}

  int64_t Read(void*, int64_t) override { return 0; }
  // Nothing is stored once the ostream has failed.
  int64_t Write(const void* Buffer, int64_t Count) override {
    if (!out_.write(static_cast<const char*>(Buffer), static_cast<std::streamsize>(Count)))
      return 0;
    position_ += Count;
    return Count;
  }
  // Only the position can be asked for.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    return Offset == 0 && Origin == TSeekOrigin::soCurrent ? position_ : -1;
  }
  void SetSize(int64_t) override {}

 private:
  std::ostream& out_;
  int64_t position_ = 0;
};

}  // namespace morvane::zip
