// TIStreamInput: a caller's std::istream as the input of an archive read
// forward. It only reads: an istream need not seek.
#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>

#include "archive/forward/forward_input.h"
#include "morvane/exception.h"

namespace morvane::zip {

class TIStreamInput final : public TForwardInput {
 public:
  explicit TIStreamInput(std::istream& In) : in_(In) {}

  // Up to Count bytes, a block at a time: an istream's read waits for all
  // it asks for, or for the stream's end. A stream that fails (badbit)
  // throws EReadError.
  int64_t Read(unsigned char* Buffer, int64_t Count) override {
    constexpr int64_t kBlock = 64 * 1024;
    in_.read(reinterpret_cast<char*>(Buffer),
             static_cast<std::streamsize>(std::min(Count, kBlock)));
    if (in_.bad()) throw EReadError();
    return static_cast<int64_t>(in_.gcount());
  }

 private:
  std::istream& in_;
};

}  // namespace morvane::zip
