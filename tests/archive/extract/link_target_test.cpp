/*
 * Checks, row by row, whether a link's target stays below the extraction folder when it is
 * resolved from the folder that holds the link. Both paths are plain strings with backslashes, so
 * no link is created on disk.
 */
#include "archive/extract/link_target.h"

#include <string>

#include <gtest/gtest.h>

namespace morvane {
namespace {

struct LinkCase {
  const char* testName;
  std::u16string link;
  std::u16string target;
  bool inside;
};

class LinkTargetTest : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkTargetTest, DecidesWhetherTheTargetStaysInside) {
  EXPECT_EQ(IsLinkTargetInside(GetParam().link, GetParam().target), GetParam().inside);
}

// The link a\b\l lies two folders deep, so two climbs reach the destination and are still inside,
// while a third leaves it. The dots in .\.\l add no depth, so there a single climb is already too
// many.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkTargetTest,
    testing::Values(LinkCase{"Sibling", u"l", u"caf\u00E9.txt", true},
                    LinkCase{"Below", u"l", u"docs\\.\\readme.txt", true},
                    LinkCase{"UpToTheLinksParent", u"a\\b\\l", u"..\\..\\x", true},
                    LinkCase{"TheDestinationItself", u"a\\l", u"..", true},
                    LinkCase{"OneLevelTooHigh", u"a\\b\\l", u"..\\..\\..\\x", false},
                    LinkCase{"OutOfTheRoot", u"l", u"..\\..\\etc\\hostname", false},
                    LinkCase{"Absolute", u"a\\l", u"\\etc\\passwd", false},
                    LinkCase{"Drive", u"a\\l", u"C:x", false},
                    LinkCase{"Empty", u"a\\l", u"", false},
                    // "d" may itself be a link leading anywhere inside.
                    LinkCase{"ClimbAfterAComponent", u"a\\b\\l", u"d\\..\\x", false},
                    LinkCase{"DotsDoNotCountAsFolders", u".\\.\\l", u"..\\x", false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

}  // namespace
}  // namespace morvane
