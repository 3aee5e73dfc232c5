// TForwardNotice: something an archive read forward showed that the reading
// accepted without being able to confirm it, or that its central directory,
// read at the end, contradicts.
#pragma once

#include <string>

namespace morvane {

struct TForwardNotice {
  // The item it concerns, its name as decoded; empty: the archive.
  std::u16string Name;
  std::u16string Message;
};

}  // namespace morvane
