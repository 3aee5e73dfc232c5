#include <sys/mman.h>

#include <cstdint>
#include <new>

#include "morvane/platform.h"

namespace morvane {

namespace {

// Large pages are 2 MiB on the machines this runs on; a mapping that is a
// whole number of them can be backed by them throughout.
constexpr size_t kLargePage = size_t{2} << 20;

size_t MappedSize(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

}  // namespace

void* AllocateLargeBlock(size_t Bytes) {
  if (Bytes == 0 || Bytes > SIZE_MAX - kLargePage) throw std::bad_alloc();
  const size_t size = MappedSize(Bytes);
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Only a hint: without large pages the block works the same.
  madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeLargeBlock(void* Block, size_t Bytes) noexcept {
  if (Block != nullptr) munmap(Block, MappedSize(Bytes));
}

}  // namespace morvane
