/*
 * Tests the wildcard matcher, the functions that split a path, and the ASCII case folding. The
 * matcher is checked against a table of fixed cases and against Reference, a slow recursive search
 * that must agree with it on 20000 random pairs. One more test gives it a mask too costly for that
 * search. Reference thus spells out the rules, so a change in what the matcher accepts has to be
 * made there too.
 */
#include "morvane/za_str_func.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace morvane {
namespace {

struct MatchCase {
  const char16_t* name;
  const char16_t* pattern;
  bool ignoreCase;
  bool expected;
};

class MatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, MatchesLikeTheBacktrackingRules) {
  const MatchCase& c = GetParam();
  EXPECT_EQ(IsStrMatchPattern(c.name, c.pattern, c.ignoreCase), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatchTest,
    ::testing::Values(
        MatchCase{u"README", u"*.*", false, true}, MatchCase{u"", u"*.*", false, true},
        MatchCase{u"bin/fbclient.dll", u"*.*", false, true}, MatchCase{u"a", u"a*", false, true},
        MatchCase{u"a", u"a**", false, false}, MatchCase{u"ab", u"a*?", false, true},
        MatchCase{u"a", u"a*?", false, false}, MatchCase{u"x", u"*x", false, true},
        MatchCase{u"", u"*", false, true}, MatchCase{u"", u"", false, true},
        MatchCase{u"a", u"", false, false}, MatchCase{u"", u"?", false, false},
        MatchCase{u"readme.txt", u"README.TXT", true, true},
        MatchCase{u"readme.txt", u"README.TXT", false, false},
        MatchCase{u"\u00e9.txt", u"\u00c9.txt", true, false}, MatchCase{u"/", u"?", false, true},
        MatchCase{u".", u"?", false, true}, MatchCase{u"bin/fbclient.dll", u"*.dll", true, true},
        MatchCase{u"bin/fbclient.dll", u"*.exe", true, false},
        MatchCase{u"abc", u"a*c", false, true}, MatchCase{u"abcbc", u"a*bc", false, true},
        MatchCase{u"abcbd", u"a*bc", false, false},
        // The rest after a "*" that is exactly "*.*" matches anything left.
        MatchCase{u"xyz", u"x**.*", false, true},
        // ...but not when nothing is left for it.
        MatchCase{u"x", u"x**.*", false, false}, MatchCase{u"xabc", u"x*.*", false, false}));

// The matcher's rules written as the plain recursive search, to compare the
// engine's single-resume-point form against.
bool Reference(const char16_t* s, const char16_t* p, bool ignoreCase) {
  // Tested on entry only, not in the loop, so it applies to the whole pattern and to the rest
  // after a "*". For xyz and x**.*, the first "*" passes on "*.*" with yz, which matches. For xabc
  // and x*.*, the loop reaches "*.*" without a new call, so a real dot is needed and none is
  // found.
  if (std::u16string(p) == u"*.*") return true;
  auto fold = [&](char16_t c) {
    return ignoreCase && c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c;
  };
  for (;;) {
    // Comes before the end-of-name test so that a final "*" matches an empty rest, as in a and a*.
    // With a**, two characters of pattern are left, so the next line returns false.
    if (p[0] == u'*' && p[1] == 0) return true;
    if (*s == 0) return *p == 0;
    if (*p == u'*') {
      // Starts at s itself, so "*" can take no characters, and stops before the terminator, so the
      // rest of the pattern is never tried on an empty name.
      for (const char16_t* t = s; *t != 0; ++t) {
        if (Reference(t, p + 1, ignoreCase)) return true;
      }
      return false;
    }
    if (*p != u'?' && fold(*s) != fold(*p)) return false;
    ++s;
    ++p;
  }
}

// The fixed seed gives the same pairs on each run, so a reported round can be repeated. Small
// alphabets and short texts make matches and near misses frequent.
TEST(MatchEquivalenceTest, AgreesWithTheRecursiveSearchOnRandomInputs) {
  std::mt19937 random(1234);
  const std::u16string nameChars = u"abA.";
  const std::u16string patternChars = u"ab.*?A";
  auto make = [&](const std::u16string& alphabet, int maxLength) {
    std::u16string text;
    const int length = static_cast<int>(random() % (maxLength + 1));
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::u16string name = make(nameChars, 7);
    const std::u16string pattern = make(patternChars, 6);
    const bool ignoreCase = round % 2 == 0;
    ASSERT_EQ(IsStrMatchPattern(name.c_str(), pattern.c_str(), ignoreCase),
              Reference(name.c_str(), pattern.c_str(), ignoreCase))
        << "round " << round;
  }
}

TEST(MatchEquivalenceTest, HostileMaskEndsWithoutDeepRecursion) {
  // Thousands of "*" runs that cannot match: the plain search would recurse
  // once per "*" and backtrack exponentially.
  std::u16string pattern;
  for (int i = 0; i < 20000; ++i) pattern += u"*a";
  pattern += u"b";
  const std::u16string name(5000, u'a');
  EXPECT_FALSE(IsStrMatchPattern(name.c_str(), pattern.c_str(), true));
}

struct PathCase {
  std::u16string input;
  std::u16string name;
  std::u16string path;
  std::u16string ext;
  std::u16string drive;
};

class PathFunctionTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathFunctionTest, SplitsAtBackslashAndColon) {
  const PathCase& c = GetParam();
  EXPECT_EQ(ExtractFileName(c.input), c.name);
  EXPECT_EQ(ExtractFilePath(c.input), c.path);
  EXPECT_EQ(ExtractFileExt(c.input), c.ext);
  EXPECT_EQ(ExtractFileDrive(c.input), c.drive);
}

// Path and name joined give the input back in each case, so the path keeps its last separator. The
// extension starts at the last dot of the name alone: dir.d\name has none, while "abc." has just
// the dot. 1:x is split at the colon but has no drive, since 1 is not a letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathFunctionTest,
    ::testing::Values(PathCase{u"readme.txt", u"readme.txt", u"", u".txt", u""},
                      PathCase{u"bin\\fbclient.dll", u"fbclient.dll", u"bin\\", u".dll", u""},
                      PathCase{u"C:\\data\\a.b.c", u"a.b.c", u"C:\\data\\", u".c", u"C:"},
                      PathCase{u"C:x", u"x", u"C:", u"", u"C:"},
                      PathCase{u"abc.", u"abc.", u"", u".", u""},
                      PathCase{u"dir.d\\name", u"name", u"dir.d\\", u"", u""},
                      PathCase{u"docs\\", u"", u"docs\\", u"", u""},
                      PathCase{u"\\\\server\\share\\f.txt", u"f.txt", u"\\\\server\\share\\",
                               u".txt", u"\\\\server\\share"},
                      PathCase{u"\\\\server", u"server", u"\\\\", u"", u"\\\\server"},
                      PathCase{u"1:x", u"x", u"1:", u"", u""}, PathCase{u"", u"", u"", u"", u""}));

// [ and { directly follow Z and z in ASCII, so they catch a letter range that is one too wide.
TEST(CaseFoldingTest, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(ZALowerCase(u"AbZ\u00c9["), u"abz\u00c9[");
  EXPECT_EQ(ZAUpperCase(u"aBz\u00e9{"), u"ABZ\u00e9{");
}

}  // namespace
}  // namespace morvane
