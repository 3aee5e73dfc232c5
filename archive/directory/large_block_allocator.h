// TLargeBlockAllocator: the allocator of the item list. A directory of tens
// of thousands of items fills megabytes at once; such blocks come from the
// platform's large-block memory, smaller ones from the heap as usual.
#pragma once

#include <cstddef>
#include <memory>

#include "morvane/platform.h"

namespace morvane {

// Below this a block is not worth a mapping of its own.
constexpr size_t kLargeBlockMinBytes = size_t{4} << 20;

template <class T>
struct TLargeBlockAllocator {
  using value_type = T;

  TLargeBlockAllocator() = default;
  template <class U>
  TLargeBlockAllocator(const TLargeBlockAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    if (n * sizeof(T) < kLargeBlockMinBytes) return std::allocator<T>().allocate(n);
    return static_cast<T*>(AllocateLargeBlock(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept {
    if (n * sizeof(T) < kLargeBlockMinBytes) {
      std::allocator<T>().deallocate(p, n);
    } else {
      FreeLargeBlock(p, n * sizeof(T));
    }
  }

  template <class U>
  bool operator==(const TLargeBlockAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace morvane
