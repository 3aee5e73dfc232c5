// Overflow-checked arithmetic on 64-bit signed values read from archives:
// a sum or difference that does not fit is reported instead of wrapping.
#pragma once

#include <cstdint>
#include <limits>

namespace morvane {

// Sets result to a + b and returns true, or returns false when it would
// overflow (result untouched).
constexpr bool CheckedAdd(int64_t a, int64_t b, int64_t& result) {
  if (b > 0 ? a > std::numeric_limits<int64_t>::max() - b
            : a < std::numeric_limits<int64_t>::min() - b)
    return false;
  result = a + b;
  return true;
}

// Sets result to a - b and returns true, or returns false when it would
// overflow (result untouched).
constexpr bool CheckedSub(int64_t a, int64_t b, int64_t& result) {
  if (b < 0 ? a > std::numeric_limits<int64_t>::max() + b
            : a < std::numeric_limits<int64_t>::min() + b)
    return false;
  result = a - b;
  return true;
}

}  // namespace morvane
