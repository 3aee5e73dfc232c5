// Archives of bzip2, LZMA, xz and Zstandard items made by 7-Zip, Python's
// zipfile and the zstd and xz encoders (tests/fixtures/make_method_fixtures.sh)
// through the component: extracted and tested byte for byte, also under
// either encryption scheme and across split volumes; an item whose stream
// is damaged or cut short fails with native 8 and leaves nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "morvane/streams.h"
#include "morvane/utf.h"
#include "morvane/za_methods.h"
#include "morvane/zip_archiver.h"
#include "platform/temp_folder.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = MORVANE_METHOD_FIXTURES;
constexpr char kPassword[] = "secret";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::u16string EnginePath(const fs::path& path) {
  std::u16string name = FromUtf8(path.generic_string());
  std::replace(name.begin(), name.end(), u'/', u'\\');
  return name;
}

// Every file extracted below Dest equals the packed file of its name;
// returns how many there are.
int CompareWithTree(const fs::path& dest) {
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dest)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_TRUE(ReadFile(entry.path()) == ReadFile(kFixtures / "tree" / entry.path().filename()))
        << entry.path();
    ++files;
  }
  return files;
}

struct FixtureCase {
  std::string name;
  std::string archive;         // below the fixtures
  std::set<uint16_t> methods;  // of its compressed items
  int files;
  bool encrypted;
  bool split = false;
};
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

const FixtureCase kArchives[] = {
    {"SevenZipBzip2", "sevenzip_bzip2.zip", {kMethodBzip2}, 3, false},
    {"SevenZipBzip2Aes", "sevenzip_bzip2_aes.zip", {kMethodBzip2}, 3, true},
    {"SevenZipBzip2Classic", "sevenzip_bzip2_zipcrypto.zip", {kMethodBzip2}, 3, true},
    {"SevenZipLzma", "sevenzip_lzma.zip", {kMethodLzma}, 3, false},
    {"SevenZipLzmaAes", "sevenzip_lzma_aes.zip", {kMethodLzma}, 3, true},
    {"SevenZipLzmaClassic", "sevenzip_lzma_zipcrypto.zip", {kMethodLzma}, 3, true},
    {"SevenZipXz", "sevenzip_xz.zip", {kMethodXz}, 3, false},
    {"SevenZipXzAes", "sevenzip_xz_aes.zip", {kMethodXz}, 3, true},
    {"SevenZipXzClassic", "sevenzip_xz_zipcrypto.zip", {kMethodXz}, 3, true},
    {"PythonBzip2", "python_bzip2.zip", {kMethodBzip2}, 3, false},
    {"PythonLzma", "python_lzma.zip", {kMethodLzma}, 3, false},
    {"CraftedZstdAndXz", "crafted.zip", {kMethodZstd, kMethodXz}, 6, false},
    // big.bin with bzip2 under AES-256, text.txt with LZMA and xz/text.txt
    // with xz under the classic cipher, their data across 64 KiB volumes.
    {"EncryptedSplitSet", "split/kit.zip", {kMethodBzip2, kMethodLzma, kMethodXz}, 3, true, true},
};

// The archives of kArchives that Keep keeps.
std::vector<FixtureCase> ArchivesWhere(bool (*keep)(const FixtureCase&)) {
  std::vector<FixtureCase> kept;
  std::copy_if(std::begin(kArchives), std::end(kArchives), std::back_inserter(kept), keep);
  return kept;
}

class MethodArchiveTest : public ::testing::TestWithParam<FixtureCase> {
 protected:
  // Opens Path with the password set; item failures are recorded and
  // ignored.
  void Open(const fs::path& path) {
    arc_.SetFileName(EnginePath(path));
    arc_.OpenArchive(fmOpenRead | fmShareDenyNone);
    arc_.SetPassword(kPassword);
    arc_.SetBaseDir(dest_.Engine());
    arc_.SetOnProcessFileFailure([this](TZABaseArchiver&, const std::u16string& name,
                                        TZAProcessOperation, int32_t native, int32_t,
                                        const std::u16string&, TZAAction& action) {
      failures_[name] = native;
      action = fxaIgnore;
    });
  }

  // The compression methods of the archive's items, stored data aside.
  std::set<uint16_t> Methods() {
    std::set<uint16_t> methods;
    TZAArchiveItem item;
    for (bool found = arc_.FindFirst(u"*.*", item); found; found = arc_.FindNext(item))
      if (item.CompressionMethod != kMethodStored) methods.insert(item.CompressionMethod);
    return methods;
  }

  TZipArchiver arc_{nullptr};
  test::TempFolder dest_;
  std::map<std::u16string, int32_t> failures_;
};

INSTANTIATE_TEST_SUITE_P(Fixtures, MethodArchiveTest, ::testing::ValuesIn(kArchives),
                         [](const auto& fixture) { return fixture.param.name; });

TEST_P(MethodArchiveTest, ExtractsAndTestsByteForByte) {
  const FixtureCase& c = GetParam();
  Open(kFixtures / c.archive);
  EXPECT_EQ(Methods(), c.methods);
  arc_.TestFiles(u"*.*", DefaultSearchAttr, u"");
  arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(CompareWithTree(dest_.System()), c.files);
}

class EncryptedArchiveTest : public MethodArchiveTest {};

INSTANTIATE_TEST_SUITE_P(Fixtures, EncryptedArchiveTest,
                         ::testing::ValuesIn(ArchivesWhere([](const FixtureCase& c) {
                           return c.encrypted;
                         })),
                         [](const auto& fixture) { return fixture.param.name; });

TEST_P(EncryptedArchiveTest, PasswordTestDecodesTheItem) {
  Open(kFixtures / GetParam().archive);
  for (const char16_t* item : {u"big.bin", u"text.txt"}) {
    EXPECT_TRUE(arc_.IsFilePasswordValid(item, kPassword));
    EXPECT_FALSE(arc_.IsFilePasswordValid(item, "wrong"));
  }
}

// The archive's first item is big.bin, whose stored data runs over more
// than a megabyte. Damaged: one byte of its data flipped; cut: its
// compressed size halved in the central directory.
std::string Damaged(std::string bytes, bool cut) {
  const auto le16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(bytes[at]) |
                               (static_cast<uint8_t>(bytes[at + 1]) << 8));
  };
  const auto le32 = [&](size_t at) { return le16(at) | (le16(at + 2) << 16); };
  if (!cut) {
    // Past the local header (30 bytes, name and extra field).
    bytes[30 + le16(26) + le16(28) + 500000] ^= 0x08;
    return bytes;
  }
  // The end record (no comment) points at the central directory, whose
  // first entry holds the compressed size at 20.
  const size_t sizeAt = le32(bytes.size() - 22 + 16) + 20;
  const size_t half = le32(sizeAt) / 2;
  for (int i = 0; i < 4; ++i) bytes[sizeAt + i] = static_cast<char>(half >> (8 * i));
  return bytes;
}

class DamagedArchiveTest : public MethodArchiveTest {};

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedArchiveTest,
                         ::testing::ValuesIn(ArchivesWhere([](const FixtureCase& c) {
                           return !c.split;
                         })),
                         [](const auto& fixture) { return fixture.param.name; });

TEST_P(DamagedArchiveTest, DamagedOrCutStreamFailsAndLeavesNothing) {
  const FixtureCase& c = GetParam();
  const std::string original = ReadFile(kFixtures / c.archive);
  for (const bool cut : {false, true}) {
    test::TempFolder source;
    source.Write("damaged.zip", Damaged(original, cut));
    Open(source.System("damaged.zip"));
    test::TempFolder dest;
    arc_.SetBaseDir(dest.Engine());
    TZAArchiveItem first;
    ASSERT_TRUE(arc_.FindFirst(u"*.*", first));
    ASSERT_EQ(first.FileName, u"big.bin");
    arc_.ExtractFiles(u"*.*", DefaultSearchAttr, u"");
    const std::string stored = ToUtf8(first.StoredName);
    EXPECT_EQ(failures_, (std::map<std::u16string, int32_t>{{EnginePath(stored), 8}})) << cut;
    EXPECT_FALSE(fs::exists(fs::path(dest.System()) / stored)) << cut;
    EXPECT_EQ(CompareWithTree(dest.System()), c.files - 1) << cut;
    failures_.clear();
  }
}

}  // namespace
}  // namespace morvane
