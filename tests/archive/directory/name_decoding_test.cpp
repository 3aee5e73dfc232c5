#include "archive/directory/name_decoding.h"

#include <gtest/gtest.h>

#include "archive/zip_builder.h"
#include "morvane/platform.h"
#include "morvane/streams.h"

namespace morvane {
namespace {

// Code pages with fixed, checkable behaviour: OEM 850 to ANSI 1252 for the
// few bytes the tests use, and ANSI 1252 read as Latin-1.
class CodePagePlatform : public PlatformWrapper {
 public:
  CodePagePlatform() : PlatformWrapper(Platform::Default()) {}
  std::string OemToAnsi(std::string_view bytes) override {
    std::string out(bytes);
    for (char& c : out) {
      if (c == '\0') break;
      if (static_cast<unsigned char>(c) == 0x81) c = static_cast<char>(0xFC);  // ü
      if (static_cast<unsigned char>(c) == 0x84) c = static_cast<char>(0xE4);  // ä
    }
    ++oemCalls;
    return out;
  }
  std::u16string AnsiToUtf16(std::string_view bytes) override {
    std::u16string out;
    for (const char c : bytes) out.push_back(static_cast<unsigned char>(c));
    return out;
  }
  int oemCalls = 0;
};

// "Version made by" words: MS-DOS host, Unix host, OS X host.
constexpr uint16_t kMsDos = 0x0014;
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
  EXPECT_EQ(DecodeCentralDirName(p, "\x81.txt", kMsDos, 0, true), u"\u00FC.txt");
  EXPECT_EQ(p.oemCalls, 1);
  EXPECT_EQ(DecodeCentralDirName(p, "\x81.txt", kMsDos, 0x0800, true), u"\u0081.txt");
  EXPECT_EQ(DecodeCentralDirName(p, "\x81.txt", kMsDos, 0, false), u"\u0081.txt");
  EXPECT_EQ(p.oemCalls, 1);
}

TEST(NameDecodingTest, Utf8TestJudgesTheBytesAfterTheOemStep) {
  CodePagePlatform p;
  const std::string utf8 = "\xC3\x84pfel";  // "Äpfel"
  EXPECT_EQ(DecodeCentralDirName(p, utf8, kMsDos, 0x0800, true), u"\u00C4pfel");
  EXPECT_EQ(DecodeCentralDirName(p, utf8, kMsDos, 0, false), u"\u00C4pfel");
  // OEM-converted, 0x84 becomes 0xE4 and the pair is no longer UTF-8.
  EXPECT_EQ(DecodeCentralDirName(p, utf8, kMsDos, 0, true), u"\u00C3\u00E4pfel");
}

TEST(NameDecodingTest, UnixHostsSkipTheOemStep) {
  CodePagePlatform p;
  for (const uint16_t host : {kUnix, kOsX}) {
    EXPECT_EQ(DecodeCentralDirName(p, "\xC3\x84pfel", host, 0, true), u"\u00C4pfel");
    // Not UTF-8: the ANSI page, never the OEM one.
    EXPECT_EQ(DecodeCentralDirName(p, "\x81.txt", host, 0, true), u"\u0081.txt");
  }
  EXPECT_EQ(p.oemCalls, 0);
  // Windows hosts (NTFS, 10) keep it, like MS-DOS.
  EXPECT_EQ(DecodeCentralDirName(p, "\x81.txt", 0x0A14, 0, true), u"\u00FC.txt");
}

TEST(NameDecodingTest, AsciiNamesAreTheSameOnEveryPath) {
  CodePagePlatform p;
  for (const uint16_t flag : {0, 0x0800}) {
    for (const bool oem : {false, true}) {
      EXPECT_EQ(DecodeCentralDirName(p, "dir/a.txt", kMsDos, flag, oem), u"dir/a.txt");
      EXPECT_EQ(DecodeRebuiltName(p, "dir/a.txt", flag, oem), u"dir/a.txt");
    }
  }
  EXPECT_EQ(DecodeCentralDirName(p, "", kMsDos, 0, true), u"");
}

TEST(NameDecodingTest, RebuiltNamesUseTheAnsiPageUpToTheFirstZero) {
  CodePagePlatform p;
  EXPECT_EQ(DecodeRebuiltName(p, "\xC3\xBC", 0x0800, true), u"\u00C3\u00BC");
  EXPECT_EQ(DecodeRebuiltName(p, std::string("ab\0cd", 5), 0, true), u"ab");
  // A central directory name keeps every byte, the zero included.
  EXPECT_EQ(DecodeCentralDirName(p, std::string("ab\0cd", 5), kMsDos, 0, false),
            std::u16string(u"ab\0cd", 5));
}

TEST(NameDecodingTest, PatchFileNameForReadReportsUtf8) {
  CodePagePlatform p;
  std::u16string name;
  EXPECT_TRUE(PatchFileNameForRead(p, "\xE2\x82\xAC", name));
  EXPECT_EQ(name, u"\u20AC");
  EXPECT_FALSE(PatchFileNameForRead(p, "\x80", name));
  EXPECT_EQ(name, u"\u0080");
}

TEST(TUnicodeExtendedInfoTest, SavedFieldLoadsBack) {
  TUnicodeExtendedInfo out;
  out.SetName(u"\u6587\u4EF6/x.txt");
  TMemoryStream stream;
  out.SaveToStream(stream);
  EXPECT_EQ(stream.Size(), 8 + 2 * 8);
  TUnicodeExtendedInfo in;
  ASSERT_TRUE(in.LoadFromStream(stream));
  EXPECT_EQ(in.Name(), out.Name());
  const std::string field = test::UnicodeNameField(u"abc").substr(4);
  ASSERT_TRUE(in.Load(reinterpret_cast<const unsigned char*>(field.data()),
                      static_cast<int64_t>(field.size())));
  EXPECT_EQ(in.Name(), u"abc");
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
  const std::string data = GetParam().field.substr(4);
  std::u16string name = u"unchanged";
  const bool taken = DecodeUnicodePathField(reinterpret_cast<const unsigned char*>(data.data()),
                                            data.size(), "caf\x82.txt", name);
  EXPECT_EQ(taken, !GetParam().name.empty());
  EXPECT_EQ(name, taken ? GetParam().name : u"unchanged");
}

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
