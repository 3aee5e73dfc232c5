#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/posix_platform.h"

namespace morvane {
namespace {

using namespace std::string_literals;

// Text with lone surrogates, which literals cannot hold.
std::u16string Units(std::initializer_list<char16_t> units) { return std::u16string(units); }

TEST(PosixCodePageTest, OemIsIbm437AndAnsiIsUtf8) {
  PosixPlatform platform;
  EXPECT_EQ(platform.OemToAnsi("\x81"), "\xC3\xBC");  // ü
  // ╔═
  EXPECT_EQ(platform.OemToAnsi("\xC9\xCD"), "\xE2\x95\x94\xE2\x95\x90");
  EXPECT_EQ(platform.OemToAnsi("Read me.TXT"), "Read me.TXT");
  // Conversion ends at the first zero byte; the rest is kept as it is.
  EXPECT_EQ(platform.OemToAnsi("a\x81\0\x81\x82"s), "a\xC3\xBC\0\x81\x82"s);
}

// Names are bytes here: what is not UTF-8 keeps its bytes as lone
// surrogates, which ToSystemPath turns back into the same bytes.
TEST(PosixCodePageTest, BytesThatAreNotUtf8KeepTheirValue) {
  PosixPlatform platform;
  EXPECT_EQ(platform.Utf8ToUtf16("caf\xC3\xA9"), u"café");
  EXPECT_EQ(platform.Utf8ToUtf16("a\xFF"
                                 "b"),
            Units({u'a', 0xDCFF, u'b'}));
  EXPECT_EQ(platform.AnsiToUtf16("caf\xC3\xA9"), u"café");
  EXPECT_EQ(platform.AnsiToUtf16("a\xC3"), Units({u'a', 0xDCC3}));  // cut short
  EXPECT_EQ(platform.AnsiToUtf16("\x01\x7F"), u"\x01\x7F");
  // The encoding of a surrogate is no character: its three bytes stay.
  EXPECT_EQ(platform.AnsiToUtf16("\xED\xB2\x80"), Units({0xDCED, 0xDCB2, 0xDC80}));
  const std::string koi8 = "\xD0\xD2\xC9\xD7\xC5\xD4/\xF0\xF2.txt";
  const std::u16string name = platform.AnsiToUtf16(koi8);
  EXPECT_EQ(ToSystemPath(name), koi8);
  EXPECT_EQ(ToSystemPath(u"dir\\caf\u00E9"), "dir/caf\xC3\xA9");
}

TEST(PosixCodePageTest, OemToUtf16GivesTheOemCharacters) {
  PosixPlatform platform;
  EXPECT_EQ(platform.OemToUtf16("box-\xCE-\x82.txt"), u"box-\u256C-\u00E9.txt");
  ASSERT_TRUE(platform.SetOemCharset("CP850"));
  EXPECT_EQ(platform.OemToUtf16("\xD0"), u"\u00F0");
}

TEST(PosixCodePageTest, ChosenCharsetsDecodeThroughIconv) {
  PosixPlatform platform;
  EXPECT_TRUE(platform.KnowsCharset(u"KOI8-R"));
  EXPECT_TRUE(platform.KnowsCharset(u"cp866"));
  EXPECT_FALSE(platform.KnowsCharset(u"NO-SUCH-SET"));
  EXPECT_FALSE(platform.KnowsCharset(u""));
  EXPECT_EQ(platform.CharsetToUtf16(u"CP1251", "\xCF\xF0\xE8"), u"\u041F\u0440\u0438");
  // A byte the set rejects keeps its value.
  EXPECT_EQ(platform.CharsetToUtf16(u"CP932", "\x95\x5C\x80"), Units({0x8868, 0xDC80}));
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
