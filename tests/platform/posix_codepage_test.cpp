#include <string>

#include <gtest/gtest.h>

#include "platform/posix/posix_platform.h"

namespace morvane {
namespace {

using namespace std::string_literals;

TEST(PosixCodePageTest, OemIsIbm437AndAnsiIsUtf8) {
  PosixPlatform platform;
  EXPECT_EQ(platform.OemToAnsi("\x81"), "\xC3\xBC");  // ü
  // ╔═
  EXPECT_EQ(platform.OemToAnsi("\xC9\xCD"), "\xE2\x95\x94\xE2\x95\x90");
  EXPECT_EQ(platform.OemToAnsi("Read me.TXT"), "Read me.TXT");
  // Conversion ends at the first zero byte; the rest is kept as it is.
  EXPECT_EQ(platform.OemToAnsi("a\x81\0\x81\x82"s), "a\xC3\xBC\0\x81\x82"s);
}

TEST(PosixCodePageTest, InvalidUtf8BecomesReplacementCharacters) {
  PosixPlatform platform;
  EXPECT_EQ(platform.Utf8ToUtf16("caf\xC3\xA9"), u"café");
  EXPECT_EQ(platform.Utf8ToUtf16("a\xFF"
                                 "b"),
            u"a\uFFFDb");
  EXPECT_EQ(platform.AnsiToUtf16("caf\xC3\xA9"), u"café");
  EXPECT_EQ(platform.AnsiToUtf16("a\xFF"
                                 "b"),
            u"a\uFFFDb");
  EXPECT_EQ(platform.AnsiToUtf16("a\xC3"), u"a\uFFFD");  // cut short
  EXPECT_EQ(platform.AnsiToUtf16("\x01\x7F"), u"\x01\x7F");
}

TEST(PosixCodePageTest, Utf16ToAnsiEncodesAndReplacesLoneSurrogates) {
  PosixPlatform platform;
  EXPECT_EQ(platform.Utf16ToAnsi(u"pässwörd"), "p\xC3\xA4ssw\xC3\xB6rd");
  EXPECT_EQ(platform.Utf16ToAnsi(u"\U0001F600"), "\xF0\x9F\x98\x80");
  const std::u16string lone(1, char16_t{0xD800});
  EXPECT_EQ(platform.Utf16ToAnsi(u"x" + lone + u"y"), "x\xEF\xBF\xBDy");
}

TEST(PosixCodePageTest, CharsetsCanBeChanged) {
  PosixPlatform platform;
  EXPECT_FALSE(platform.SetAnsiCharset("NO-SUCH-CHARSET"));
  ASSERT_TRUE(platform.SetAnsiCharset("CP1252"));
  EXPECT_EQ(platform.Utf16ToAnsi(u"ü€"), "\xFC\x80");
  EXPECT_EQ(platform.Utf16ToAnsi(u"Ω"), "?");  // not in the code page
  EXPECT_EQ(platform.AnsiToUtf16("\xFC\x80"), u"ü€");
  EXPECT_EQ(platform.OemToAnsi("\x81"), "\xFC");

  ASSERT_TRUE(platform.SetOemCharset("CP850"));
  EXPECT_EQ(platform.OemToAnsi("\xD0"), "\xF0");  // ð
}

}  // namespace
}  // namespace morvane
