// Test helper: the native number of the engine error an action raises.
#pragma once

#include <cstdint>
#include <functional>

#include "morvane/za_except.h"

namespace morvane::test {

// The NativeError of the EZAException that action raises, or -1 when it
// raises none. Other errors pass through to the test.
inline int32_t NativeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EZAException& e) {
    return e.NativeError;
  }
  return -1;
}

}  // namespace morvane::test
