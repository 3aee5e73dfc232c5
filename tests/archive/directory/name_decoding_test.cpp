/*
 * Checks how raw name bytes from an archive become UTF-16 names. The decoders are given a platform
 * with fixed code page conversions, so the expected text does not depend on the machine; the
 * character set tests use the default platform instead. The cases vary the host word, the UTF-8
 * flag and the settings, which together decide between UTF-8, the ANSI page, the OEM page and a
 * chosen set. The last tests cover the two extra fields that carry a Unicode name of their own.
 */
#include "archive/directory/name_decoding.h"

#include <gtest/gtest.h>

#include "archive/zip_builder.h"
#include "morvane/platform.h"
#include "morvane/streams.h"

namespace morvane {
namespace {

// Code pages with fixed, checkable behaviour: OEM 850 to ANSI 1252 for the
// few bytes the tests use, and ANSI 1252 read as Latin-1. The OEM byte 0xC3
// is a box-drawing character that ANSI 1252 lacks: OemToAnsi gives its
// look-alike "+", as Windows does.
class CodePagePlatform : public PlatformWrapper {
 public:
  CodePagePlatform() : PlatformWrapper(Platform::Default()) {}
  // Conversion stops at the first zero byte and leaves the rest as it was; the test with
  // "\xC3\0\xC3" depends on that.
  std::string OemToAnsi(std::string_view bytes) override {
    std::string out(bytes);
    for (char& c : out) {
      if (c == '\0') break;
      if (static_cast<unsigned char>(c) == 0x81) c = static_cast<char>(0xFC);  // ü
      if (static_cast<unsigned char>(c) == 0x84) c = static_cast<char>(0xE4);  // ä
      if (static_cast<unsigned char>(c) == 0xC3) c = '+';
    }
    // Counting the calls shows that the OEM step was really skipped, which the decoded text alone
    // would not prove. OemToUtf16 is not counted.
    ++oemCalls;
    return out;
  }
  // Unlike OemToAnsi this converts past zero bytes, and 0xC3 becomes its true character U+251C
  // instead of "+".
  std::u16string OemToUtf16(std::string_view bytes) override {
    std::u16string out;
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back(byte == 0x81   ? u'\u00FC'
                    : byte == 0x84 ? u'\u00E4'
                    : byte == 0xC3 ? u'\u251C'
                                   : byte);
    }
    return out;
  }
  // Each byte becomes the code unit of the same number, so 0x81 turns into U+0081. In the
  // expectations below, that value marks a name that was read as ANSI without the OEM step.
  std::u16string AnsiToUtf16(std::string_view bytes) override {
    std::u16string out;
    for (const char c : bytes) out.push_back(static_cast<unsigned char>(c));
    return out;
  }
  int oemCalls = 0;
};

TNameSettings Oem(bool on) { return {on, u""}; }

// "Version made by" words: MS-DOS host, Unix host, OS X host.
constexpr uint16_t kMsDos = 0x0014;
// The host sits in the high byte: 0x031E gives 3 and 0x1314 gives 19, while kMsDos gives 0. The
// low byte is the version of the ZIP specification.
constexpr uint16_t kUnix = 0x031E;
constexpr uint16_t kOsX = 0x1314;

struct Utf8Case {
  std::string bytes;
  bool utf8;
};

class IsUtf8NameTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(IsUtf8NameTest, FollowsTheSequenceTable) {
  EXPECT_EQ(IsUtf8Name(GetParam().bytes), GetParam().utf8);
}

// Empty and plain ASCII names give false, as they hold no multibyte sequence. Overlong forms are
// refused: C1 BF would be U+007F, E0 9F 80 U+07C0 and F0 8F 80 80 U+F000. F4 90 80 80 is refused
// for lying past U+10FFFF, but the surrogate ED A0 80 passes. One stray or missing continuation
// byte spoils the whole name, and in the last case a zero byte does not end the check.
INSTANTIATE_TEST_SUITE_P(
    Table, IsUtf8NameTest,
    ::testing::Values(Utf8Case{"", false}, Utf8Case{"plain.txt", false}, Utf8Case{"\xC3\xBC", true},
                      Utf8Case{"dir/\xC3\xBC.txt", true}, Utf8Case{"\xC2\x80", true},
                      Utf8Case{"\xC1\xBF", false}, Utf8Case{"\xC3", false},
                      Utf8Case{"\xC3\x41", false}, Utf8Case{"\xE0\xA0\x80", true},
                      Utf8Case{"\xE0\x9F\x80", false}, Utf8Case{"\xED\xA0\x80", true},
                      Utf8Case{"\xEF\xBF\xBF", true}, Utf8Case{"\xF0\x90\x80\x80", true},
                      Utf8Case{"\xF0\x8F\x80\x80", false}, Utf8Case{"\xF3\xBF\xBF\xBF", true},
                      Utf8Case{"\xF4\x8F\xBF\xBF", true}, Utf8Case{"\xF4\x90\x80\x80", false},
                      Utf8Case{"\xF5\x80\x80\x80", false}, Utf8Case{"\x80", false},
                      Utf8Case{"\xFF", false}, Utf8Case{"\xE4\xB8", false},
                      Utf8Case{"\xC3\xBC\x81", false},
                      Utf8Case{std::string("\xC3\xBC\0x", 4), true}));

TEST(NameDecodingTest, OemStepRunsOnlyForOemNamesWithoutTheUtf8Flag) {
  CodePagePlatform p;
  EXPECT_EQ(DecodeCentralDirName(p, "\x81.txt", kMsDos, 0, Oem(true)), u"\u00FC.txt");
  EXPECT_EQ(p.oemCalls, 1);
  // The flag suppresses the OEM step, but a lone 0x81 is not valid UTF-8, so the name falls back
  // to the ANSI page. The call count must stay at 1 from here on.
  EXPECT_EQ(DecodeCentralDirName(p, "\x81.txt", kMsDos, 0x0800, Oem(true)), u"\u0081.txt");
  EXPECT_EQ(DecodeCentralDirName(p, "\x81.txt", kMsDos, 0, Oem(false)), u"\u0081.txt");
  EXPECT_EQ(p.oemCalls, 1);
}

// The order of steps decides the result. Converted first, C3 84 becomes "+" and E4, which no
// longer forms a UTF-8 sequence, so the name is read through the OEM page. Without the conversion
// the same two bytes are U+00C4.
TEST(NameDecodingTest, Utf8TestJudgesTheBytesAfterTheOemStep) {
  CodePagePlatform p;
  const std::string utf8 = "\xC3\x84pfel";  // "Äpfel"
  EXPECT_EQ(DecodeCentralDirName(p, utf8, kMsDos, 0x0800, Oem(true)), u"\u00C4pfel");
  EXPECT_EQ(DecodeCentralDirName(p, utf8, kMsDos, 0, Oem(false)), u"\u00C4pfel");
  // OEM-converted, the pair is no longer UTF-8: the OEM code page's own
  // characters, the one ANSI lacks included.
  EXPECT_EQ(DecodeCentralDirName(p, utf8, kMsDos, 0, Oem(true)), u"\u251C\u00E4pfel");
}

// Where the ANSI code page lacks an OEM character, the character itself
// stands in the name, not the ANSI look-alike that would make distinct
// names collide; bytes after a zero byte stay ANSI.
TEST(NameDecodingTest, OemCharactersTheAnsiPageLacksAreKept) {
  CodePagePlatform p;
  EXPECT_EQ(DecodeCentralDirName(p, "box-\xC3-\x81.txt", kMsDos, 0, Oem(true)),
            u"box-\u251C-\u00FC.txt");
  EXPECT_EQ(DecodeRebuiltName(p, "box-\xC3-\x81.txt", 0, Oem(true)), u"box-\u251C-\u00FC.txt");
  // The first C3 is read as OEM and gives U+251C; the one behind the zero byte is read as ANSI and
  // gives U+00C3.
  EXPECT_EQ(DecodeCentralDirName(p, std::string("\xC3\0\xC3", 3), kMsDos, 0, Oem(true)),
            std::u16string(u"\u251C\0\u00C3", 3));
}

TEST(NameDecodingTest, UnixHostsSkipTheOemStep) {
  CodePagePlatform p;
  for (const uint16_t host : {kUnix, kOsX}) {
    EXPECT_EQ(DecodeCentralDirName(p, "\xC3\x84pfel", host, 0, Oem(true)), u"\u00C4pfel");
    // Not UTF-8: the ANSI page, never the OEM one.
    EXPECT_EQ(DecodeCentralDirName(p, "\x81.txt", host, 0, Oem(true)), u"\u0081.txt");
  }
  // Has to be checked before the call below, which does run the OEM step and would raise the
  // count.
  EXPECT_EQ(p.oemCalls, 0);
  // Windows hosts (NTFS, 10) keep it, like MS-DOS.
  EXPECT_EQ(DecodeCentralDirName(p, "\x81.txt", 0x0A14, 0, Oem(true)), u"\u00FC.txt");
}

TEST(NameDecodingTest, AsciiNamesAreTheSameOnEveryPath) {
  CodePagePlatform p;
  for (const uint16_t flag : {0, 0x0800}) {
    for (const bool oem : {false, true}) {
      EXPECT_EQ(DecodeCentralDirName(p, "dir/a.txt", kMsDos, flag, Oem(oem)), u"dir/a.txt");
      EXPECT_EQ(DecodeRebuiltName(p, "dir/a.txt", flag, Oem(oem)), u"dir/a.txt");
    }
  }
  EXPECT_EQ(DecodeCentralDirName(p, "", kMsDos, 0, Oem(true)), u"");
}

// C3 BC is valid UTF-8 for U+00FC, yet here it gives two ANSI characters even with the flag set. A
// zero byte cuts the name, so "ab\0cd" becomes "ab".
TEST(NameDecodingTest, RebuiltNamesUseTheAnsiPageUpToTheFirstZero) {
  CodePagePlatform p;
  EXPECT_EQ(DecodeRebuiltName(p, "\xC3\xBC", 0x0800, Oem(true)), u"\u00C3\u00BC");
  EXPECT_EQ(DecodeRebuiltName(p, "\xC3\xBC", 0, Oem(false)), u"\u00C3\u00BC");
  EXPECT_EQ(DecodeRebuiltName(p, std::string("ab\0cd", 5), 0, Oem(true)), u"ab");
  // A central directory name keeps every byte, the zero included.
  EXPECT_EQ(DecodeCentralDirName(p, std::string("ab\0cd", 5), kMsDos, 0, Oem(false)),
            std::u16string(u"ab\0cd", 5));
}

// The result tells which way the bytes were read, and the name is filled in either way: E2 82 AC
// is one UTF-8 character, while a lone 0x80 goes through the ANSI page.
TEST(NameDecodingTest, PatchFileNameForReadReportsUtf8) {
  CodePagePlatform p;
  std::u16string name;
  EXPECT_TRUE(PatchFileNameForRead(p, "\xE2\x82\xAC", name));
  EXPECT_EQ(name, u"\u20AC");
  EXPECT_FALSE(PatchFileNameForRead(p, "\x80", name));
  EXPECT_EQ(name, u"\u0080");
}

// A character set chosen for names without the UTF-8 flag decodes them on
// every host, through the platform's own conversions: iconv, or the
// Windows code pages. Shift-JIS's second bytes include 0x5C, "\\".
struct CharsetCase {
  const char* testName;
  const char16_t* charset;
  std::string bytes;
  std::u16string name;
};

class CharsetNameTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetNameTest, DecodesNamesWithoutTheUtf8Flag) {
  const CharsetCase& c = GetParam();
  Platform& p = Platform::Default();
  // Stops the case here if the platform lacks the set; otherwise the decoding checks would fail
  // for an unrelated reason.
  ASSERT_TRUE(p.KnowsCharset(c.charset));
  // The OEM switch is on as well, so the cases also show that a chosen set takes precedence over
  // the OEM step for the MS-DOS host.
  const TNameSettings settings{true, c.charset};
  for (const uint16_t host : {kMsDos, kUnix}) {
    EXPECT_EQ(DecodeCentralDirName(p, c.bytes, host, 0, settings), c.name) << host;
  }
  EXPECT_EQ(DecodeRebuiltName(p, c.bytes, 0, settings), c.name);
  // The flag still says UTF-8.
  EXPECT_EQ(DecodeCentralDirName(p, "\xC3\xBC", kMsDos, 0x0800, settings), u"\u00FC");
}

// The three Cyrillic cases spell the same six letters with different bytes, so decoding with the
// wrong set cannot pass. In the CP932 case 0x5C is the second half of U+8868 and must not come out
// as a backslash.
INSTANTIATE_TEST_SUITE_P(
    Sets, CharsetNameTest,
    ::testing::Values(CharsetCase{"Koi8r", u"KOI8-R", "\xD0\xD2\xC9\xD7\xC5\xD4",
                                  u"\u043F\u0440\u0438\u0432\u0435\u0442"},
                      CharsetCase{"Cp866", u"CP866", "\xAF\xE0\xA8\xA2\xA5\xE2",
                                  u"\u043F\u0440\u0438\u0432\u0435\u0442"},
                      CharsetCase{"Cp1251", u"CP1251", "\xEF\xF0\xE8\xE2\xE5\xF2",
                                  u"\u043F\u0440\u0438\u0432\u0435\u0442"},
                      CharsetCase{"Cp932", u"CP932", "\x95\x5C\x8E\xA6.txt", u"\u8868\u793A.txt"},
                      CharsetCase{"Gbk", u"GBK", "\xD6\xD0\xCE\xC4.txt", u"\u4E2D\u6587.txt"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

TEST(CharsetNameTest, UnknownSetsAreNotKnown) {
  EXPECT_FALSE(Platform::Default().KnowsCharset(u"NO-SUCH-SET"));
  EXPECT_FALSE(Platform::Default().KnowsCharset(u""));
}

TEST(TUnicodeExtendedInfoTest, SavedFieldLoadsBack) {
  TUnicodeExtendedInfo out;
  out.SetName(u"\u6587\u4EF6/x.txt");
  TMemoryStream stream;
  out.SaveToStream(stream);
  // Four bytes of signature and four of length, then two for each of the eight UTF-16 units in the
  // name.
  EXPECT_EQ(stream.Size(), 8 + 2 * 8);
  TUnicodeExtendedInfo in;
  // No seek stands between saving and loading, so the two methods must see to the stream position
  // themselves.
  ASSERT_TRUE(in.LoadFromStream(stream));
  EXPECT_EQ(in.Name(), out.Name());
  // Dropping four bytes removes the block's ID and size, since Load expects the data alone: 8 + 2
  // * 3 = 14 bytes for "abc".
  const std::string field = test::UnicodeNameField(u"abc").substr(4);
  ASSERT_TRUE(in.Load(reinterpret_cast<const unsigned char*>(field.data()),
                      static_cast<int64_t>(field.size())));
  EXPECT_EQ(in.Name(), u"abc");
  // With 13 bytes the third unit is cut in half, and the field is refused as a whole instead of
  // giving "ab".
  EXPECT_FALSE(in.Load(reinterpret_cast<const unsigned char*>(field.data()),
                       static_cast<int64_t>(field.size()) - 1));
}

struct UnicodePathCase {
  const char* testName;
  std::string field;    // the block as built, header included
  std::u16string name;  // empty: the field is refused
};

class UnicodePathFieldTest : public ::testing::TestWithParam<UnicodePathCase> {};

TEST_P(UnicodePathFieldTest, TakesOnlyAFieldMadeForTheStoredName) {
  // Removes the block header, so each field in the table needs at least four bytes.
  const std::string data = GetParam().field.substr(4);
  // A preset value shows that a refused field leaves the caller's name untouched.
  std::u16string name = u"unchanged";
  // The stored name is passed as raw bytes, 0x82 undecoded, because the field's checksum covers
  // the name as the archive holds it.
  const bool taken = DecodeUnicodePathField(reinterpret_cast<const unsigned char*>(data.data()),
                                            data.size(), "caf\x82.txt", name);
  EXPECT_EQ(taken, !GetParam().name.empty());
  EXPECT_EQ(name, taken ? GetParam().name : u"unchanged");
}

// A plain ASCII name is accepted here, although IsUtf8Name gives false for such text. An empty
// name is refused, unlike in the field built by UnicodeNameField. In "caf\xE9.txt" the E9 would
// need two continuation bytes but a dot follows. The cut case keeps 7 bytes, of which 3 are data:
// the version and half of the four-byte checksum.
INSTANTIATE_TEST_SUITE_P(
    Table, UnicodePathFieldTest,
    ::testing::Values(
        UnicodePathCase{"WellFormed", test::UnicodePathField("caf\x82.txt", "caf\xC3\xA9.txt"),
                        u"caf\u00E9.txt"},
        UnicodePathCase{"AsciiName", test::UnicodePathField("caf\x82.txt", "cafe.txt"),
                        u"cafe.txt"},
        UnicodePathCase{"OtherVersion", test::UnicodePathField("caf\x82.txt", "caf\xC3\xA9.txt", 2),
                        u""},
        UnicodePathCase{"MadeForAnotherName", test::UnicodePathField("cafe.txt", "caf\xC3\xA9.txt"),
                        u""},
        UnicodePathCase{"NotUtf8", test::UnicodePathField("caf\x82.txt", "caf\xE9.txt"), u""},
        UnicodePathCase{"EmptyName", test::UnicodePathField("caf\x82.txt", ""), u""},
        UnicodePathCase{"CutInTheCrc", test::UnicodePathField("caf\x82.txt", "").substr(0, 7),
                        u""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

}  // namespace
}  // namespace morvane
