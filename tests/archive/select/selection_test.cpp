/*
 * Builds a ten-entry archive in a temporary folder for each SelectionTest, opens it, and checks
 * which entries masks, attributes and exclusions pick. The choice is seen in two ways: TagFiles
 * fills a tag list that Tagged turns back into stored names, while FindFirst and FindNext report
 * hits one at a time in a search record. Item numbers in the expectations are zero-based positions
 * in kItems, so reordering that list breaks them. The MaskRuleTest cases open no archive and put
 * single names and attribute values to the rules directly.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "archive/component/archiver_internals.h"
#include "archive/directory/dir_manager.h"
#include "archive/zip_builder.h"
#include "morvane/exception.h"
#include "morvane/zip_archiver.h"
#include "platform/temp_folder.h"

namespace morvane {
namespace {

// The directory every case selects from, in this order.
const std::vector<std::pair<std::string, uint32_t>> kItems = {
    {"README", 0x20},          {"a.txt", 0x20},      {"readme.txt", 0x20},       {"docs/", 0x10},
    {"docs/readme.txt", 0x20}, {"docs/a.txt", 0x20}, {"bin/fbclient.dll", 0x20}, {"name.", 0x20},
    {"hidden.sys", 0x22},      {"ro.txt", 0x21},
};

class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ZipBuilder builder;
    for (const auto& [name, attr] : kItems) {
      test::ZipEntry e;
      e.name = name;
      // The text's length is relied on later: "content of " is 11 characters, so docs/readme.txt
      // holds 11 + 15 = 26 bytes. Folders stay empty.
      e.content = name.back() == '/' ? "" : "content of " + name;
      e.method = 8;
      e.externalAttr = attr;
      builder.Add(e);
    }
    // The stream is a temporary, closed at the end of this statement, so the whole archive is on
    // disk before OpenArchive reads it.
    std::ofstream(folder_.System("s.zip"), std::ios::binary) << builder.Build().bytes;
    arc_.SetFileName(folder_.Engine("s.zip"));
    arc_.OpenArchive(0);
  }
  // Gives names as stored, with forward slashes, in the order of the tag list; the expected lists
  // are in directory order.
  std::vector<std::string> Tagged() {
    std::vector<std::string> names;
    const TZADirArray& dir = TZAArchiverInternals::Directory(arc_)->CDir;
    for (const int32_t i : TZAArchiverInternals::Tags(arc_).Items())
      names.push_back(ToUtf8(std::u16string(dir.GetItemPtr(i).Name())));
    return names;
  }

  // Declared before the archiver so that it is destroyed after it, when s.zip is no longer in use.
  test::TempFolder folder_;
  TZipArchiver arc_{nullptr};
};

struct SelectCase {
  const char* testName;
  std::u16string mask;
  bool recurse;
  int32_t searchAttr;
  std::u16string exclusion;
  std::vector<std::string> expected;
};

// WithParamInterface rather than TestWithParam, which would bring in a second testing::Test base
// beside the fixture's.
class MaskSelectionTest : public SelectionTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(MaskSelectionTest, TagsTheSelectedItems) {
  const SelectCase& c = GetParam();
  arc_.Options().Recurse = c.recurse;
  arc_.TagFiles(c.mask, c.searchAttr, c.exclusion);
  EXPECT_EQ(Tagged(), c.expected);
}

const std::vector<std::string> kAll = {"README",          "a.txt",      "readme.txt",       "docs/",
                                       "docs/readme.txt", "docs/a.txt", "bin/fbclient.dll", "name.",
                                       "hidden.sys",      "ro.txt"};

// "*." takes names without an extension, a final dot included: README, docs/ and "name.". Without
// Recurse, "*.*" still takes docs/ itself but nothing inside it. A plain name with Recurse is
// found in every folder, one with a path only there. A search attribute of 0 drops docs/ (0x10)
// and hidden.sys (0x22 includes 0x02) but keeps ro.txt (0x21). An exclusion passed to TagFiles is
// compared with the stored slashes, so "docs\*.txt" excludes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskSelectionTest,
    ::testing::Values(
        SelectCase{"AnyFileSelectsAll", u"*.*", true, DefaultSearchAttr, u"", kAll},
        SelectCase{
            "NoExtension", u"*.", true, DefaultSearchAttr, u"", {"README", "docs/", "name."}},
        SelectCase{"AnyFileAtRootOnly",
                   u"*.*",
                   false,
                   DefaultSearchAttr,
                   u"",
                   {"README", "a.txt", "readme.txt", "docs/", "name.", "hidden.sys", "ro.txt"}},
        SelectCase{"InsideOneFolder",
                   u"docs\\*.*",
                   false,
                   DefaultSearchAttr,
                   u"",
                   {"docs/readme.txt", "docs/a.txt"}},
        SelectCase{"PlainNameThroughTheIndex",
                   u"Docs\\ReadMe.txt",
                   false,
                   DefaultSearchAttr,
                   u"",
                   {"docs/readme.txt"}},
        SelectCase{"PlainPathByWholeName",
                   u"Docs\\ReadMe.txt",
                   true,
                   DefaultSearchAttr,
                   u"",
                   {"docs/readme.txt"}},
        SelectCase{"PlainNameInEveryFolder",
                   u"ReadMe.txt",
                   true,
                   DefaultSearchAttr,
                   u"",
                   {"readme.txt", "docs/readme.txt"}},
        SelectCase{"PlainNameAtRoot", u"ReadMe.txt", false, DefaultSearchAttr, u"", {"readme.txt"}},
        SelectCase{
            "StarCrossesFolders", u"*.dll", true, DefaultSearchAttr, u"", {"bin/fbclient.dll"}},
        SelectCase{"NoSpecialAttributes",
                   u"*.*",
                   true,
                   0,
                   u"",
                   {"README", "a.txt", "readme.txt", "docs/readme.txt", "docs/a.txt",
                    "bin/fbclient.dll", "name.", "ro.txt"}},
        SelectCase{"ExclusionByExtension",
                   u"*.*",
                   true,
                   DefaultSearchAttr,
                   u"*.txt",
                   {"README", "docs/", "bin/fbclient.dll", "name.", "hidden.sys"}},
        SelectCase{"ExclusionUsesTheStoredForm", u"*.*", true, DefaultSearchAttr, u"docs\\*.txt",
                   kAll},
        SelectCase{"DriveIsCutOff", u"C:\\docs\\*.txt", true, DefaultSearchAttr, u"", {}},
        SelectCase{"OverlongMaskSelectsNothing",
                   std::u16string(300, u'*'),
                   true,
                   DefaultSearchAttr,
                   u"",
                   {}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

// TagFiles without arguments works from the two mask properties. Here "docs\*" does keep out
// docs/readme.txt and docs/a.txt, unlike a backslash exclusion passed as an argument.
TEST_F(SelectionTest, PropertyMasksAndExclusions) {
  arc_.SetFileMasks({u"*.txt"});
  arc_.SetExclusionMasks({u"docs\\*"});
  arc_.TagFiles();
  EXPECT_EQ(Tagged(), (std::vector<std::string>{"a.txt", "readme.txt", "ro.txt"}));
  // No masks means no items, not all of them, and the new call also drops the three tags set
  // before.
  arc_.SetFileMasks({});
  arc_.TagFiles();
  EXPECT_TRUE(Tagged().empty());
}

TEST_F(SelectionTest, SearchRecordDescribesTheHit) {
  TZAArchiveItem f;
  ASSERT_TRUE(arc_.FindFirst(u"docs\\readme.txt", f, DefaultSearchAttr, u""));
  EXPECT_EQ(f.Handle.ItemNo, 4);
  // The stored name is split at its last separator, and the path comes back with backslashes, the
  // final one included.
  EXPECT_EQ(f.FileName, u"readme.txt");
  EXPECT_EQ(f.StoredPath, u"docs\\");
  EXPECT_EQ(f.UncompressedSize, 26);
  EXPECT_EQ(f.ExternalFileAttributes, 0x20u);
  EXPECT_FALSE(arc_.FindNext(f));

  // The folder is found without its trailing slash, and the filter has to include 0x10 for it to
  // be found at all.
  ASSERT_TRUE(arc_.FindFirst(u"docs", f, 0x10, u""));
  EXPECT_EQ(f.FileName, u"docs");
  EXPECT_EQ(f.StoredPath, u"");
  EXPECT_EQ(f.CompressionRate, 100.0);  // nothing to compress

  // Deflating a short text makes it longer: no negative rate.
  ASSERT_TRUE(arc_.FindFirst(u"README", f, DefaultSearchAttr, u""));
  // README holds only 11 + 6 = 17 bytes, too few for deflate to gain anything; the rate stops at
  // 0.
  EXPECT_GT(f.CompressedSize, f.UncompressedSize);
  EXPECT_EQ(f.CompressionRate, 0.0);
}

TEST_F(SelectionTest, FindNextWalksEveryHitOnce) {
  TZAArchiveItem f;
  std::vector<int32_t> hits;
  // The record carries the search from one call to the next, so FindNext needs the one FindFirst
  // filled.
  for (bool hit = arc_.FindFirst(u"*.txt", f, DefaultSearchAttr, u""); hit; hit = arc_.FindNext(f))
    hits.push_back(f.Handle.ItemNo);
  EXPECT_EQ(hits, (std::vector<int32_t>{1, 2, 4, 5, 9}));
}

// Lookup ignores case, takes either slash and accepts wildcards.
TEST_F(SelectionTest, LookupByName) {
  int32_t itemNo = -1;
  EXPECT_TRUE(arc_.GetFileCendralDirItemNo(u"DOCS/README.TXT", itemNo));
  EXPECT_EQ(itemNo, 4);
  EXPECT_TRUE(arc_.GetFileCendralDirItemNo(u"docs\\a.txt", itemNo));
  EXPECT_EQ(itemNo, 5);
  EXPECT_TRUE(arc_.GetFileCendralDirItemNo(u"*.dll", itemNo));
  EXPECT_EQ(itemNo, 6);
  EXPECT_FALSE(arc_.GetFileCendralDirItemNo(u"absent.txt", itemNo));
  // A failed lookup overwrites the earlier 6 with 0, which is also README's number, so only the
  // return value tells a miss from a hit.
  EXPECT_EQ(itemNo, 0);
}

// A final dot in the mask asks for no extension: "abc." takes "abc" and "abc." but not "abcd". An
// empty mask matches nothing, and "*.*" needs no dot in the name.
TEST(MaskRuleTest, ItemNameAgainstOneMask) {
  TZipArchiver arc(nullptr);
  struct Case {
    std::u16string name, mask;
    bool expected;
  };
  const Case cases[] = {
      {u"README", u"*.*", true},
      {u"docs\\", u"*.*", true},
      {u"README", u"*.", true},
      {u"name.", u"*.", true},
      {u"a.txt", u"*.", false},
      {u"abc", u"abc.", true},
      {u"abc.", u"abc.", true},
      {u"abcd", u"abc.", false},
      {u"x", u"", false},
      {u"", u"a", false},
      {u"README.TXT", u"readme.txt", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(arc.IsInternalFileMatchMask(c.name, c.mask), c.expected)
        << ToUtf8(c.name) << " / " << ToUtf8(c.mask);
  }
}

// Bits 0x02, 0x04, 0x08 and 0x10 each bar an item unless the filter includes them. 0x01 and 0x20
// never do, so 0x21 passes even a filter of 0.
TEST(MaskRuleTest, AttributeFilter) {
  EXPECT_TRUE(TZABaseArchiver::CheckAttributesMatch(0x37, DefaultSearchAttr));
  EXPECT_TRUE(TZABaseArchiver::CheckAttributesMatch(0x21, 0));
  for (int32_t bit : {0x02, 0x04, 0x08, 0x10}) {
    EXPECT_FALSE(TZABaseArchiver::CheckAttributesMatch(bit, 0)) << bit;
    EXPECT_TRUE(TZABaseArchiver::CheckAttributesMatch(bit, bit)) << bit;
  }
}

}  // namespace
}  // namespace morvane
