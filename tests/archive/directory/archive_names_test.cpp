// Item names through the component, on POSIX and on Windows: names made
// on Unix in KOI8-R, CP866 and UTF-8 without the flag, like libarchive's
// filename_* archives (tests/fixtures/make_ambiguous_fixtures.py), a name
// character set chosen for them, and OEM names whose characters the ANSI
// code page lacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "archive/zip_builder.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"
#include "platform/temp_folder.h"
#include "test_data.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

fs::path Fixture(const std::string& name) {
  return test::TestData() / "fixtures" / "ambiguous" / name;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every name of the open archive, in directory order.
std::vector<std::u16string> Names(TZipArchiver& arc) {
  std::vector<std::u16string> names;
  TZAArchiveItem found;
  for (bool more = arc.FindFirst(u"*.*", found); more; more = arc.FindNext(found)) {
    names.push_back(found.StoredName);
  }
  return names;
}

// Whether the folder's file system tells "x" from "X".
bool CaseSensitive(const test::TempFolder& folder) {
  folder.Write("case", "");
  return !fs::exists(folder.System("CASE"));
}

class RussianNamesTest : public ::testing::TestWithParam<const char*> {};

// The two names differ only in case. Where case counts they are two files;
// where it does not, the second is a collision, never a silent replacement
// nor a file kept as if it had been there.
TEST_P(RussianNamesTest, ExtractAsDistinctFiles) {
  test::TempFolder dest;
  TZipArchiver arc(nullptr);
  int collisions = 0;
  arc.SetOnProcessFileFailure([&](TZABaseArchiver&, const std::u16string&, TZAProcessOperation,
                                  int32_t native, int32_t, const std::u16string&,
                                  TZAAction& action) {
    EXPECT_EQ(native, neOutputCollision);
    ++collisions;
    action = fxaIgnore;
  });
  arc.SetFileName(Fixture(GetParam()).u16string());
  arc.OpenArchive(fmOpenRead | fmShareDenyNone);
  const std::vector<std::u16string> names = Names(arc);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_NE(names[0], names[1]);
  arc.SetBaseDir(dest.Engine());
  arc.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  std::multiset<std::string> contents;
  for (const auto& entry : fs::directory_iterator(dest.System())) {
    contents.insert(ReadFile(entry.path()));
  }
  const bool caseSensitive = CaseSensitive(dest);
  contents.erase("");
  EXPECT_EQ(contents.size() + collisions, 2u);
  EXPECT_EQ(contents.count("upper\n") + contents.count("lower\n"), contents.size());
  if (caseSensitive) {
    EXPECT_EQ(collisions, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RussianNamesTest,
                         ::testing::Values("names_koi8r.zip", "names_cp866.zip",
                                           "names_utf8_ru2.zip"),
                         [](const auto& caseInfo) {
                           std::string name = caseInfo.param;
                           return name.substr(6, name.size() - 10);
                         });

struct CharsetCase {
  const char* archive;
  const char16_t* charset;
  std::u16string first;
};
void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.archive; }

class NameCharsetTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(NameCharsetTest, DecodesTheNamesOfEveryHost) {
  const CharsetCase& c = GetParam();
  test::TempFolder dest;
  TZipArchiver arc(nullptr);
  arc.Options().NameCharset = c.charset;
  arc.SetFileName(Fixture(c.archive).u16string());
  arc.OpenArchive(fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(Names(arc).front(), c.first);
  arc.SetBaseDir(dest.Engine());
  arc.ExtractFiles(c.first, DefaultSearchAttr, u"");
  EXPECT_TRUE(fs::is_regular_file(fs::path(dest.System()) / fs::path(c.first)));
}

INSTANTIATE_TEST_SUITE_P(
    Sets, NameCharsetTest,
    ::testing::Values(
        CharsetCase{"names_koi8r.zip", u"KOI8-R", u"\u041F\u0420\u0418\u0412\u0415\u0422.txt"},
        CharsetCase{"names_cp866.zip", u"CP866", u"\u041F\u0420\u0418\u0412\u0415\u0422.txt"},
        CharsetCase{"names_cp932.zip", u"CP932", u"\u8868\u793A.txt"},
        CharsetCase{"names_gbk.zip", u"GBK", u"\u4E2D\u6587.txt"}),
    [](const auto& caseInfo) {
      std::string name = caseInfo.param.archive;
      return name.substr(6, name.size() - 10);
    });

TEST(NameCharsetTest, UnknownSetFailsTheOpen) {
  TZipArchiver arc(nullptr);
  arc.Options().NameCharset = u"NO-SUCH-SET";
  arc.SetFileName(Fixture("names_gbk.zip").u16string());
  try {
    arc.OpenArchive(fmOpenRead | fmShareDenyNone);
    FAIL() << "opened with a set nobody knows";
  } catch (const EZAException& e) {
    EXPECT_EQ(e.NativeError, neUnknownCharset);
    EXPECT_NE(e.Message().find(u"Unknown character set for names: \"NO-SUCH-SET\""),
              std::u16string::npos);
  }
  EXPECT_FALSE(arc.Active());
}

// An MS-DOS name in IBM 437, and UTF-8 bytes that a rebuilt directory reads
// as IBM 437: box-drawing and Greek characters that the ANSI code page of
// Windows lacks keep their own form on disk instead of "+" and look-alikes.
TEST(OemNamesTest, CharactersTheAnsiCodePageLacksAreKept) {
  if (Platform::Default().OemToUtf16("\xCE") != u"\u256C")
    GTEST_SKIP() << "the OEM code page here is not IBM 437";
  const std::u16string dosName = u"box-\u256C-\u00E9.txt";
  const std::u16string rebuiltName =
      u"\u251C\u255Dn\u251C\u00BB-\u03C3\u00C9\u00EC\u03C3\u00EB\u00EC.txt";
  test::ZipBuilder b;
  b.Add({.name = "box-\xCE-\x82.txt", .content = "dos", .version = 0x0014});
  b.Add({.name = "\xC3\xBCn\xC3\xAF-\xE5\x90\x8D\xE5\x89\x8D.txt", .content = "utf8"});
  const test::BuiltZip zip = b.Build();
  const std::string damaged = zip.bytes.substr(0, static_cast<size_t>(zip.centralDirOffset));
  for (const std::string* bytes : {&zip.bytes, &damaged}) {
    test::TempFolder dest;
    TStringStream stream(*bytes);
    TZipArchiver arc(nullptr);
    arc.OpenArchive(&stream, false);
    ASSERT_EQ(arc.DirectoryRebuilt(), bytes == &damaged);
    const std::vector<std::u16string> names = Names(arc);
    EXPECT_EQ(names.front(), dosName);
    if (bytes == &damaged) {
      EXPECT_EQ(names.back(), rebuiltName);
    }
    arc.SetBaseDir(dest.Engine());
    arc.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
    EXPECT_EQ(ReadFile(fs::path(dest.System()) / fs::path(dosName)), "dos");
  }
}

}  // namespace
}  // namespace morvane
