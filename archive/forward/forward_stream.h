// TForwardStream: a forward source as the stream a decoding stage reads the
// start of an item's data from (the encryption header, read again by every
// password attempt). It reads, and seeks only within what the source keeps;
// its size is not known.
#pragma once

#include <cstdint>

#include "archive/forward/forward_source.h"
#include "morvane/streams.h"

namespace morvane {

class TForwardStream final : public TStream {
 public:
  // Source must outlive the stream.
  explicit TForwardStream(TForwardSource& Source) : source_(Source) {}

  int64_t Read(void* Buffer, int64_t Count) override {
    return source_.Read(static_cast<unsigned char*>(Buffer), Count);
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  // From the start or from the position; a target the source no longer
  // keeps (or has not read) stops at the nearest it has.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    if (Origin == TSeekOrigin::soEnd) return -1;
    const int64_t target = Origin == TSeekOrigin::soCurrent ? source_.Position() + Offset : Offset;
    if (target != source_.Position()) source_.StepTo(target);
    return source_.Position();
  }
  void SetSize(int64_t) override {}
  int64_t Size() override { return -1; }

 private:
  TForwardSource& source_;
};

}  // namespace morvane
