#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "archive/directory/large_block_allocator.h"
#include "morvane/platform.h"

namespace morvane {
namespace {

TEST(LargeBlockTest, BlockIsWritableToItsLastByteAndEmptyOnesAreRefused) {
  constexpr size_t kBytes = (size_t{5} << 20) + 1;
  auto* block = static_cast<unsigned char*>(AllocateLargeBlock(kBytes));
  std::memset(block, 0xA5, kBytes);
  EXPECT_EQ(block[0], 0xA5);
  EXPECT_EQ(block[kBytes - 1], 0xA5);
  FreeLargeBlock(block, kBytes);
  EXPECT_THROW(AllocateLargeBlock(0), std::bad_alloc);
}

// Growing across the threshold moves the elements from the heap into a
// mapped block and back when shrunk.
TEST(LargeBlockTest, VectorKeepsItsElementsAcrossTheThreshold) {
  std::vector<int, TLargeBlockAllocator<int>> values;
  for (int i = 0; i < 3 << 20; ++i) values.push_back(i);
  EXPECT_EQ(values[(3 << 20) - 1], (3 << 20) - 1);
  values.resize(10);
  values.shrink_to_fit();
  EXPECT_EQ(values[9], 9);
}

}  // namespace
}  // namespace morvane
