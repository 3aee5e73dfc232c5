#include "archive/directory/string_arena.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

// Stored strings must survive everything appended after them: short ones
// filling block after block, and ones longer than a block in between.
TEST(TStringArenaTest, StoredStringsStayWhereTheyAreUntilClear) {
  TStringArena arena;
  std::vector<std::u16string> originals;
  std::vector<std::u16string_view> stored;
  for (int i = 0; i < 20000; ++i) {
    const size_t length = i % 997 == 0 ? 40000 : static_cast<size_t>(i % 13);
    originals.push_back(std::u16string(length, static_cast<char16_t>(u'a' + i % 26)));
    stored.push_back(arena.Append(originals.back()));
  }
  for (size_t i = 0; i < stored.size(); ++i) ASSERT_EQ(stored[i], originals[i]) << i;
  // A string may be appended from the arena's own storage.
  const std::u16string_view copy = arena.Append(stored[997]);
  EXPECT_EQ(copy, originals[997]);
  EXPECT_NE(copy.data(), stored[997].data());
  arena.Clear();
  EXPECT_EQ(arena.Append(u"again"), u"again");
}

}  // namespace
}  // namespace morvane
