#include "archive/select/glob_mask.h"

#include <gtest/gtest.h>

#include <string>

#include "morvane/utf.h"

namespace morvane {
namespace {

struct GlobCase {
  const char16_t* mask;
  const char16_t* name;
  bool ignoreCase;
  bool expected;
};

class GlobMaskTest : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobMaskTest, MatchesAsUnzipsMasksDo) {
  const GlobCase& c = GetParam();
  EXPECT_EQ(TGlobMask(c.mask, c.ignoreCase).Matches(c.name), c.expected)
      << "mask \"" << ToUtf8(c.mask) << "\", name \"" << ToUtf8(c.name) << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Wildcards, GlobMaskTest,
    ::testing::Values(
        // "*" takes any run, none included, and crosses folders.
        GlobCase{u"*", u"", false, true}, GlobCase{u"*", u"docs/a.txt", false, true},
        GlobCase{u"*.txt", u"docs/a.txt", false, true}, GlobCase{u"a*", u"a", false, true},
        GlobCase{u"a**b", u"ab", false, true}, GlobCase{u"a*b*c", u"aXbYbZc", false, true},
        GlobCase{u"a*b*c", u"aXbYbZ", false, false}, GlobCase{u"*.*", u"README", false, false},
        GlobCase{u"*.*", u"read.me", false, true},
        // "?" takes exactly one character, a separator too.
        GlobCase{u"a?c", u"abc", false, true}, GlobCase{u"a?c", u"ac", false, false},
        GlobCase{u"a?c", u"a/c", false, true}, GlobCase{u"?", u"\U0001F600", false, true},
        GlobCase{u"??", u"\U0001F600", false, false},
        // The whole name: a mask is no prefix or search.
        GlobCase{u"a.txt", u"docs/a.txt", false, false}, GlobCase{u"docs", u"docs/", false, false},
        GlobCase{u"docs/", u"docs/", false, true},
        // "/" and "\" are one separator, in the mask and the name.
        GlobCase{u"docs\\*", u"docs/a.txt", false, true},
        GlobCase{u"docs/*", u"docs\\a.txt", false, true},
        GlobCase{u"docs[/]a", u"docs\\a", false, true}));

INSTANTIATE_TEST_SUITE_P(
    Classes, GlobMaskTest,
    ::testing::Values(GlobCase{u"[abc].txt", u"b.txt", false, true},
                      GlobCase{u"[abc].txt", u"d.txt", false, false},
                      GlobCase{u"[a-c]*", u"c9", false, true},
                      GlobCase{u"[a-c]*", u"d9", false, false},
                      GlobCase{u"[a-cx-z]", u"y", false, true},
                      GlobCase{u"[!a]", u"b", false, true}, GlobCase{u"[!a]", u"a", false, false},
                      GlobCase{u"[^a]", u"b", false, true}, GlobCase{u"[^a]", u"a", false, false},
                      GlobCase{u"[!a]", u"", false, false},
                      // A bracket itself: first in its class.
                      GlobCase{u"[[]x]", u"[x]", false, true}, GlobCase{u"[]]", u"]", false, true},
                      GlobCase{u"[!]]", u"a", false, true}, GlobCase{u"[!]]", u"]", false, false},
                      // "-" first or last is itself; a reversed range holds nothing.
                      GlobCase{u"[-a]", u"-", false, true}, GlobCase{u"[a-]", u"-", false, true},
                      GlobCase{u"[c-a]", u"b", false, false},
                      // Wildcards in a class are themselves.
                      GlobCase{u"[*?]", u"*", false, true}, GlobCase{u"[*?]", u"x", false, false},
                      // A "[" without its "]" is a plain character.
                      GlobCase{u"a[b", u"a[b", false, true}, GlobCase{u"a[", u"a[", false, true},
                      GlobCase{u"[", u"x", false, false},
                      // A class takes a whole surrogate pair.
                      GlobCase{u"[\U0001F600]", u"\U0001F600", false, true}));

INSTANTIATE_TEST_SUITE_P(
    LetterCase, GlobMaskTest,
    ::testing::Values(
        GlobCase{u"A.txt", u"a.txt", false, false}, GlobCase{u"A.txt", u"A.txt", false, true},
        GlobCase{u"A.txt", u"a.txt", true, true}, GlobCase{u"a.TXT", u"A.txt", true, true},
        // Beyond ASCII as a system that ignores case folds: Latin-1, Greek,
        // Cyrillic; the multiplication sign is no letter.
        GlobCase{u"\u00C9t\u00E9", u"\u00E9T\u00C9", true, true},
        GlobCase{u"\u041F\u0420\u0418\u0412\u0415\u0422\u0401\u03A3",
                 u"\u043F\u0440\u0438\u0432\u0435\u0442\u0451\u03C3", true, true},
        GlobCase{u"\u00D7", u"\u00F7", true, false}, GlobCase{u"\u00C9", u"\u00E9", false, false},
        // Classes and ranges fold too.
        GlobCase{u"[A-C]*", u"b.txt", true, true}, GlobCase{u"[a-c]*", u"B.txt", true, true},
        GlobCase{u"[a-c]*", u"B.txt", false, false}, GlobCase{u"[!b]", u"B", true, false}));

// Many stars over a long name that almost matches: a search that tried
// every split would not end.
TEST(GlobMaskLimitsTest, ManyStarsOnALongName) {
  const std::u16string name(20000, u'a');
  std::u16string mask;
  for (int i = 0; i < 200; ++i) mask += u"*a";
  EXPECT_TRUE(TGlobMask(mask, true).Matches(name));
  EXPECT_FALSE(TGlobMask(mask + u"b", true).Matches(name));
}

}  // namespace
}  // namespace morvane
