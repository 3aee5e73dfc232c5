#include "morvane/utf.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>

namespace morvane {
namespace {

// Text with lone surrogates, which literals cannot hold.
std::u16string Units(std::initializer_list<char16_t> units) { return std::u16string(units); }

TEST(Utf8EscapedTest, EveryByteStringComesBackUnchanged) {
  std::mt19937 random(18);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 12, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    EXPECT_EQ(ToUtf8Escaped(FromUtf8Escaped(bytes)), bytes);
  }
}

TEST(Utf8EscapedTest, OnlyStrayBytesBecomeSurrogates) {
  EXPECT_EQ(FromUtf8Escaped("caf\xC3\xA9 \xF0\x9F\x98\x80"), u"caf\u00E9 \U0001F600");
  EXPECT_EQ(FromUtf8Escaped("\xD0\xD2-\xC3"), Units({0xDCD0, 0xDCD2, u'-', 0xDCC3}));
  // Encoded surrogates and overlong forms are not characters.
  EXPECT_EQ(FromUtf8Escaped("\xED\xB2\x80"), Units({0xDCED, 0xDCB2, 0xDC80}));
  EXPECT_EQ(FromUtf8Escaped("\xC0\xAF"), Units({0xDCC0, 0xDCAF}));
}

TEST(Utf8EscapedTest, OtherLoneSurrogatesAreReplaced) {
  EXPECT_EQ(ToUtf8Escaped(Units({u'a', 0xD800, u'b', 0xDC41})),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(ToUtf8Escaped(u"\U0001F600"), "\xF0\x9F\x98\x80");
  // A high surrogate followed by an escape is a pair, not a byte.
  EXPECT_EQ(ToUtf8Escaped(Units({0xD800, 0xDC80})), "\xF0\x90\x82\x80");
  // The plain forms replace instead.
  EXPECT_EQ(ToUtf8(Units({0xDC80})), "\xEF\xBF\xBD");
  EXPECT_EQ(FromUtf8("\x80"), u"\uFFFD");
}

TEST(Utf8EscapedTest, ScalarLengthRefusesSurrogatesAndStrays) {
  EXPECT_EQ(Utf8ScalarLength("a", 0), 1u);
  EXPECT_EQ(Utf8ScalarLength("\xE2\x82\xAC", 0), 3u);
  EXPECT_EQ(Utf8ScalarLength("\xED\x9F\xBF", 0), 3u);  // U+D7FF
  EXPECT_EQ(Utf8ScalarLength("\xED\xA0\x80", 0), 0u);
  EXPECT_EQ(Utf8ScalarLength("\xE2\x82", 0), 0u);
  EXPECT_EQ(Utf8ScalarLength("\x80", 0), 0u);
}

}  // namespace
}  // namespace morvane
