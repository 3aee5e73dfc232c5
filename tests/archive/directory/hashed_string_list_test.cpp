#include "archive/directory/hashed_string_list.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

TEST(TZAStringHashTest, HashOfRotatesAndXorsEachCodeUnit) {
  EXPECT_EQ(TZAStringHash::HashOf(u""), 0u);
  EXPECT_EQ(TZAStringHash::HashOf(u"a"), 0x61u);
  EXPECT_EQ(TZAStringHash::HashOf(u"ab"), 0x1E6u);
  // After 16 units the rotation has gone round once: bits wrap, not drop.
  const std::u16string seventeen(17, u'\x8000');
  uint32_t h = 0;
  for (int i = 0; i < 17; ++i) h = ((h << 2) | (h >> 30)) ^ 0x8000u;
  EXPECT_EQ(TZAStringHash::HashOf(seventeen), h);
}

TEST(TZAStringHashTest, EqualKeysAreNotMergedAndTheNewestIsFound) {
  TZAStringHash hash(7);
  hash.Add(u"k", 1);
  hash.Add(u"k", 2);
  EXPECT_EQ(hash.ValueOf(u"k"), 2);
  hash.Remove(u"k");
  EXPECT_EQ(hash.ValueOf(u"k"), 1);
  EXPECT_TRUE(hash.Modify(u"k", 5));
  EXPECT_EQ(hash.ValueOf(u"k"), 5);
  EXPECT_FALSE(hash.Modify(u"K", 6));
  EXPECT_EQ(hash.ValueOf(u"K"), -1);
  hash.Clear();
  EXPECT_EQ(hash.ValueOf(u"k"), -1);
}

TEST(TZAHashedStringListTest, LookupFoldsAsciiOnlyAndSurvivesTableRebuilds) {
  TZAHashedStringList list;
  EXPECT_EQ(list.IndexOf(u"x"), -1);
  // More names than five per bucket of the first table forces rebuilds.
  for (int i = 0; i < 26000; ++i) {
    list.Add(u"name" + std::u16string(1, u'A' + i % 26) + std::u16string(1, char16_t(0x100 + i)));
  }
  EXPECT_EQ(list.IndexOf(u"NAMEa" + std::u16string(1, char16_t(0x100))), 0);
  EXPECT_EQ(list.IndexOf(u"namez" + std::u16string(1, char16_t(0x100 + 25999))), 25999);
  list.Update(3, u"Renamed");
  EXPECT_EQ(list.IndexOf(u"renamed"), 3);
  EXPECT_EQ(list.IndexOf(u"named" + std::u16string(1, char16_t(0x103))), -1);
  list.Delete(0);
  EXPECT_EQ(list.IndexOf(u"renamed"), 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.IndexOf(u"renamed"), -1);
}

TEST(TZAHashedStringListTest, DuplicateNamesResolveToTheLastAcrossGrowth) {
  TZAHashedStringList list;
  list.Add(u"readme.txt");
  EXPECT_EQ(list.IndexOf(u"README.TXT"), 0);
  const auto filler = [](char16_t lead, int i) {
    return std::u16string{lead, static_cast<char16_t>(0x100 + i)};
  };
  for (int i = 0; i < 6000; ++i) list.Add(filler(u'f', i));
  list.Add(u"ReadMe.txt");  // the table grows around here
  for (int i = 0; i < 30000; ++i) list.Add(filler(u'g', i));
  EXPECT_EQ(list.IndexOf(u"readme.TXT"), 6001);
}

// Swapping two units 16 places apart keeps HashOf, so an archive can give
// every name the same value; such names must still index correctly (and
// without a walk over all of them per lookup).
std::u16string CollidingName(int i) {
  std::u16string name = std::u16string(16, u'a') + std::u16string(16, u'b');
  for (int bit = 0; bit < 16; ++bit) {
    if ((i >> bit) & 1) std::swap(name[bit], name[bit + 16]);
  }
  return name;
}

TEST(TZAHashedStringListTest, NamesSharingOneHashValueAreIndexedCorrectly) {
  ASSERT_EQ(TZAStringHash::HashOf(CollidingName(0)), TZAStringHash::HashOf(CollidingName(12345)));
  TZAHashedStringList list;
  constexpr int kCount = 60000;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(list.IndexOf(CollidingName(i)), -1);
    list.Add(CollidingName(i));
  }
  EXPECT_EQ(list.IndexOf(CollidingName(0)), 0);
  EXPECT_EQ(list.IndexOf(CollidingName(kCount - 1)), kCount - 1);
}

}  // namespace
}  // namespace morvane
