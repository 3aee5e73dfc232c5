/*
 * Exercises TZADirArray as a growing list of directory items: how capacity follows the count, how
 * item text is stored and how names are looked up. A test sizes the list with SetCount first,
 * because the setters and getters need an existing index, then fills items and reads them back.
 * The name index is shared state that renaming, growth and Clear must keep in step with the items.
 * SetIndexNamesAtLoad chooses between keeping the index while names are set and building it at the
 * first lookup, and both ways must give the same answers.
 */
#include "archive/directory/dir_array.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "archive/native_error.h"
#include "morvane/za_except.h"

namespace morvane {
namespace {

using test::NativeOf;

TEST(TZADirArrayTest, GrowsInDoublingStepsUpToTenThousand) {
  TZADirArray list;
  std::vector<int32_t> capacities;
  // Capacity grows by 1000, 2000, 4000, 8000 and then by 10000 each time. The loop runs to 35001
  // because that is the first count that no longer fits 35000 and forces the move to 45000.
  for (int32_t n = 1; n <= 35001; ++n) {
    list.SetCount(n);
    if (capacities.empty() || capacities.back() != list.Capacity()) {
      capacities.push_back(list.Capacity());
    }
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{1000, 3000, 7000, 15000, 25000, 35000, 45000}));
}

TEST(TZADirArrayTest, SettingTheCountOnceAllocatesOnce) {
  TZADirArray small;
  small.SetCount(10);
  EXPECT_EQ(small.Capacity(), 1000);
  TZADirArray large;
  // 70000 is more than the first step of 1000 would give, so the capacity becomes exactly the
  // count. SetCount(0) then drops it to 0.
  large.SetCount(70000);
  EXPECT_EQ(large.Capacity(), 70000);
  large.SetCount(0);
  EXPECT_EQ(large.Capacity(), 0);
}

TEST(TZADirArrayTest, ItemsJoiningTheListStartEmpty) {
  TZADirArray list;
  list.SetCount(2);
  TDirItem& item = list.GetItemPtr(1);
  item.CentralDir.crc32 = 7;
  list.SetItemComment(1, "old");
  // The length is passed explicitly because the bytes contain zeros, which would otherwise end the
  // string early.
  list.SetItemExtraFields(1, std::string("\1\0\1\0\0", 5));
  item.Overlaps = true;
  // Going down to one item and back to two makes slot 1 leave and rejoin. The old CRC, texts and
  // flag would show through if joining did not reset them.
  list.SetCount(1);
  list.SetCount(2);
  const TDirItem fresh = list.GetItem(1);
  EXPECT_EQ(fresh.CentralDir.crc32, 0u);
  EXPECT_TRUE(fresh.Comment().empty());
  EXPECT_TRUE(fresh.ExtraFields().empty());
  EXPECT_FALSE(fresh.Overlaps);
  EXPECT_EQ(fresh.ZAEncryptionAlgorithm, caPkzipClassic);
}

// Names, comments and extra fields live in the list's storage, not in the
// items: they must stay put while the item storage grows and moves.
TEST(TZADirArrayTest, ItemTextSurvivesGrowthAndCopies) {
  TZADirArray list;
  list.SetCount(1);
  list.SetItemName(0, u"Dir/Name.txt");
  list.SetItemComment(0, "note");
  list.SetItemExtraFields(0, std::string("\x55\x54\0\0", 4));
  // Taken before the growth below; its name is read again at the end, which works only if the text
  // it refers to has stayed put.
  const TDirItem copy = list.GetItem(0);
  for (int32_t n = 2; n <= 40000; ++n) {
    list.SetCount(n);
    // The second character is n itself, so each item gets a different name. 40000 stays below
    // 0xD800, where surrogates begin, so each one is a whole character.
    list.SetItemName(n - 1, std::u16string{u'f', static_cast<char16_t>(n)});
  }
  const TDirItem& item = list.GetItemPtr(0);
  EXPECT_EQ(item.Name(), u"Dir/Name.txt");
  EXPECT_EQ(item.Comment(), "note");
  EXPECT_EQ(item.ExtraFields(), std::string_view("\x55\x54\0\0", 4));
  EXPECT_EQ(copy.Name(), item.Name());
  int32_t itemNo = -1;
  EXPECT_TRUE(list.FileExists(u"dir/name.TXT", itemNo));
  EXPECT_EQ(itemNo, 0);
}

TEST(TZADirArrayTest, IndexOutsideTheListRaisesItsOwnNativeError) {
  TZADirArray list;
  list.SetCount(1);
  EXPECT_EQ(NativeOf([&] { list.GetItem(1); }), 2);
  EXPECT_EQ(NativeOf([&] { list.GetItem(-1); }), 2);
  // GetItemPtr reports native error 3 where GetItem reports 2, so the code tells which accessor
  // was given the bad index.
  EXPECT_EQ(NativeOf([&] { list.GetItemPtr(1); }), 3);
  try {
    list.GetItemPtr(5);
  } catch (const EZAException& e) {
    EXPECT_EQ(e.ErrorCode, 1);
    // A reverse search limited to position 0 is a starts-with check, so the text after the prefix
    // is free to vary.
    EXPECT_EQ(std::u16string(e.Message()).rfind(u"Index out of bounds", 0), 0u);
  }
}

TEST(TZADirArrayTest, NameIndexFindsNamesCaseInsensitivelyNewestFirst) {
  TZADirArray list;
  list.SetCount(3);
  list.SetItemName(0, u"Readme.txt");
  list.SetItemName(1, u"README.TXT");
  list.SetItemName(2, u"dir/file.txt");
  int32_t itemNo = -1;
  EXPECT_TRUE(list.FileExists(u"readme.TXT", itemNo));
  EXPECT_EQ(itemNo, 1);
  // Slash and backslash are different characters to the lookup, and a miss overwrites the previous
  // result with -1.
  EXPECT_FALSE(list.FileExists(u"dir\\file.txt", itemNo));
  EXPECT_EQ(itemNo, -1);
  EXPECT_TRUE(list.FileExists(u"DIR/FILE.TXT", itemNo));
  EXPECT_EQ(itemNo, 2);
  // Renaming keeps the index in step.
  list.SetItemName(2, u"other.bin");
  EXPECT_FALSE(list.FileExists(u"dir/file.txt", itemNo));
  EXPECT_TRUE(list.FileExists(u"OTHER.bin", itemNo));
  EXPECT_EQ(list.GetItem(2).Name(), u"other.bin");
}

TEST(TZADirArrayTest, SecondItemAfterAnEmptyNameIsRefused) {
  for (const bool atLoad : {true, false}) {
    TZADirArray list;
    list.SetIndexNamesAtLoad(atLoad);
    list.SetCount(3);
    list.SetItemName(0, u"a.txt");
    // The empty name is accepted for item 1 itself; the error comes only when item 2 is named
    // after it.
    list.SetItemName(1, u"");
    EXPECT_EQ(NativeOf([&] { list.SetItemName(2, u"b.txt"); }), 59) << atLoad;
  }
}

// Loading names each item once, in order: an index built at the first
// lookup then finds what one kept from the start finds.
TEST(TZADirArrayTest, IndexBuiltAtTheFirstLookupFindsWhatOneKeptAtLoadFinds) {
  const std::vector<std::u16string> names = {u"Readme.txt", u"README.TXT", u"dir/\u00dcber.txt",
                                             u"dir/file.txt"};
  const std::vector<std::u16string> lookups = {u"readme.TXT", u"DIR/\u00dcBER.TXT",
                                               u"dir/\u00fcber.txt", u"dir\\file.txt", u"missing"};
  std::vector<std::vector<int32_t>> found;
  for (const bool atLoad : {true, false}) {
    TZADirArray list;
    list.SetIndexNamesAtLoad(atLoad);
    list.SetCount(static_cast<int32_t>(names.size()));
    for (int32_t i = 0; i < list.Count(); ++i) list.SetItemName(i, names[i]);
    std::vector<int32_t>& items = found.emplace_back();
    for (const std::u16string& name : lookups) {
      // -2 is neither an item number nor the -1 of a miss, so a lookup that left the result
      // untouched would be noticed.
      int32_t itemNo = -2;
      list.FileExists(name, itemNo);
      items.push_back(itemNo);
    }
  }
  EXPECT_EQ(found[0], (std::vector<int32_t>{1, 2, -1, -1, -1}));
  EXPECT_EQ(found[1], found[0]);
}

// A name that is the stored bytes (ASCII) is kept once, as those bytes; any
// other is kept decoded, and both survive a change of the item's text.
TEST(TZADirArrayTest, NamesAreTheStoredBytesOrKeptDecoded) {
  TZADirArray list;
  list.SetCount(3);
  list.SetItemText(0, "plain.txt", "", "note");
  list.SetItemNameAsStored(0);
  // The literal is split after \x81 because a hex escape takes every hex digit that follows, and
  // "be" would be read as part of it.
  list.SetItemText(1,
                   "\x81"
                   "ber.txt",
                   "", "");
  list.SetItemName(1, u"\u00fcber.txt");
  list.SetItemText(2, "stored.txt", "", "");
  // This name is plain ASCII but differs from the stored bytes, so it has to be kept decoded and
  // IsAscii is false for it.
  list.SetItemName(2, u"unicode.txt");
  EXPECT_TRUE(list.GetItemPtr(0).NameView().IsAscii());
  EXPECT_FALSE(list.GetItemPtr(1).NameView().IsAscii());
  EXPECT_FALSE(list.GetItemPtr(2).NameView().IsAscii());
  list.SetItemComment(1, "later");
  list.SetItemExtraFields(2, std::string("\x55\x54\0\0", 4));
  EXPECT_EQ(list.GetItemPtr(0).Name(), u"plain.txt");
  EXPECT_EQ(list.GetItemPtr(0).Comment(), "note");
  EXPECT_EQ(list.GetItemPtr(1).Name(), u"\u00fcber.txt");
  EXPECT_EQ(list.GetItemPtr(1).StoredName(),
            "\x81"
            "ber.txt");
  EXPECT_EQ(list.GetItemPtr(1).Comment(), "later");
  EXPECT_EQ(list.GetItemPtr(2).Name(), u"unicode.txt");
  EXPECT_EQ(list.GetItemPtr(2).StoredName(), "stored.txt");
  // Named by its stored bytes again, it drops the decoded copy.
  list.SetItemName(2, u"stored.txt");
  EXPECT_TRUE(list.GetItemPtr(2).NameView().IsAscii());
  EXPECT_EQ(list.GetItemPtr(2).ExtraFields(), std::string_view("\x55\x54\0\0", 4));
}

TEST(TZADirArrayTest, ClearEmptiesItemsAndIndexButKeepsCapacity) {
  TZADirArray list;
  list.SetCount(2);
  list.SetItemName(0, u"a");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear leaves the capacity of 1000 in place, unlike SetCount(0), which takes it to 0.
  EXPECT_EQ(list.Capacity(), 1000);
  int32_t itemNo = 0;
  EXPECT_FALSE(list.FileExists(u"a", itemNo));
}

}  // namespace
}  // namespace morvane
