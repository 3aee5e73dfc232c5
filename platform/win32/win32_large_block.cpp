#include <new>

#include "platform/win32/windows_api.h"
#include "morvane/platform.h"

namespace morvane {

// Large pages need a privilege that an installer does not hold; a block of
// its own still spares the heap a large, long-lived allocation.
void* AllocateLargeBlock(size_t Bytes) {
  void* block =
      Bytes == 0 ? nullptr : VirtualAlloc(nullptr, Bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void FreeLargeBlock(void* Block, size_t) noexcept {
  if (Block != nullptr) VirtualFree(Block, 0, MEM_RELEASE);
}

}  // namespace morvane
