// The Win32 code-page conversions with the Western European code pages:
// OEM 437 and ANSI 1252.
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/windows_api.h"
#include "morvane/utf.h"
#include "platform/win32/win32_platform.h"

namespace morvane {
namespace {

using namespace std::string_literals;

constexpr UINT kOemCodePage = 437;
constexpr UINT kAnsiCodePage = 1252;

class Win32CodePageTest : public testing::Test {
 protected:
  void SetUp() override {
    // The expected bytes belong to these code pages; the system's are set
    // by its locale (tests/run_windows_tests.sh runs Wine in English).
    if (::GetOEMCP() != kOemCodePage || ::GetACP() != kAnsiCodePage) {
      GTEST_SKIP() << "the system's code pages are OEM " << ::GetOEMCP() << " and ANSI "
                   << ::GetACP() << ", not 437 and 1252";
    }
  }

  Win32Platform platform_;
};

TEST_F(Win32CodePageTest, OemToAnsiMapsLettersAndKeepsAsciiAndTheTail) {
  EXPECT_EQ(platform_.OemToAnsi("\x81\x82\x9A"), "\xFC\xE9\xDC");  // üéÜ
  EXPECT_EQ(platform_.OemToAnsi("Read me.TXT"), "Read me.TXT");
  // The system would turn these control bytes into symbols (0x14 into a
  // pilcrow); in a name they keep their ASCII meaning.
  EXPECT_EQ(platform_.OemToAnsi("a\x14\x15\x7F"), "a\x14\x15\x7F");
  // Conversion ends at the first zero byte; the rest is kept as it is.
  EXPECT_EQ(platform_.OemToAnsi("a\x81\0\x81\x82"s), "a\xFC\0\x81\x82"s);
  EXPECT_EQ(platform_.OemToAnsi(""), "");
}

// The ANSI code page lacks box-drawing characters and most Greek letters:
// OemToAnsi puts look-alikes ("+"), OemToUtf16 the characters themselves.
TEST_F(Win32CodePageTest, OemToUtf16KeepsWhatTheAnsiCodePageLacks) {
  EXPECT_EQ(platform_.OemToAnsi("box-\xCE"), "box-+");
  EXPECT_EQ(platform_.OemToUtf16("box-\xCE-\x82.txt"), u"box-\u256C-\u00E9.txt");
  EXPECT_EQ(platform_.OemToUtf16("\xC3\xBC\xE5"), u"\u251C\u255D\u03C3");
  EXPECT_EQ(platform_.OemToUtf16("Read me.TXT"), u"Read me.TXT");
}

TEST_F(Win32CodePageTest, ChosenCharsetsAreTheSystemsCodePages) {
  for (const char16_t* known : {u"KOI8-R", u"cp866", u"CP1251", u"Shift_JIS", u"GBK", u"CP437",
                                u"windows-1252", u"UTF-8"}) {
    EXPECT_TRUE(platform_.KnowsCharset(known)) << ToUtf8(known);
  }
  for (const char16_t* unknown : {u"", u"NO-SUCH-SET", u"CP", u"CP123456", u"CP1"}) {
    EXPECT_FALSE(platform_.KnowsCharset(unknown)) << ToUtf8(unknown);
  }
  EXPECT_EQ(platform_.CharsetToUtf16(u"KOI8-R", "\xF0\xF2\xE9"), u"\u041F\u0420\u0418");
  EXPECT_EQ(platform_.CharsetToUtf16(u"CP932", "\x95\x5C\x8E\xA6.txt"), u"\u8868\u793A.txt");
}

TEST_F(Win32CodePageTest, AnsiAndUtf8DecodeToUtf16) {
  EXPECT_EQ(platform_.AnsiToUtf16("caf\xE9 \x80"), u"café €");
  EXPECT_EQ(platform_.AnsiToUtf16(""), u"");
  EXPECT_EQ(platform_.Utf8ToUtf16("caf\xC3\xA9"), u"café");
  EXPECT_EQ(platform_.Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600");  // a pair
  EXPECT_EQ(platform_.Utf8ToUtf16("a\xFF"
                                  "b"),
            u"a\uFFFDb");
  EXPECT_EQ(platform_.Utf8ToUtf16("a\0b"s), u"a\0b"s);
}

// A typed password is compared with the bytes the archive's maker
// encrypted with: the system code page, with "?" for what it lacks.
TEST_F(Win32CodePageTest, TypedPasswordsBecomeSystemCodePageBytes) {
  EXPECT_EQ(platform_.Utf16ToAnsi(u"pässwörd€"), "p\xE4ssw\xF6rd\x80");
  EXPECT_EQ(platform_.Utf16ToAnsi(u"Ω"), "?");
  EXPECT_EQ(platform_.Utf16ToAnsi(u""), "");
}

}  // namespace
}  // namespace morvane
