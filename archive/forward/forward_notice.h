// TForwardNotice: something an archive read forward showed that the reading
// accepted without being able to confirm it, or that its central directory,
// read at the end, contradicts; TForwardNotices, the reader's list of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

struct TForwardNotice {
  // The item it concerns, its name as decoded; empty: the archive.
  std::u16string Name;
  std::u16string Message;
};

// The notices of one reader, up to kMost of them: a hostile directory may
// contradict a stream a million times. Beyond, they are counted, and one
// notice says how many were left out.
class TForwardNotices {
 public:
  static constexpr int64_t kMost = 1000;

  void Add(std::u16string Name, std::u16string Message);
  // The notices since the last call.
  std::vector<TForwardNotice> Take();

 private:
  std::vector<TForwardNotice> notices_;
  int64_t added_ = 0;
  int64_t leftOut_ = 0;
};

}  // namespace morvane
