// zlib and ISA-L side by side: every item of every fixture archive, and
// deflate data damaged on purpose, decoded by the engine's decoder once with
// each inflater. Both must agree on success or failure (the native error)
// and, on success, on every byte.
#include "archive/decode/decompressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/decode/decoding_harness.h"
#include "archive/zip_builder.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
#include "morvane/za_except.h"
#include "test_data.h"

namespace morvane {
namespace {

constexpr size_t kPassSize = 1 << 20;
constexpr int32_t kInvalidCheckSum = 8;

struct ItemOutcome {
  int32_t nativeError = 0;
  std::string bytes;
};

// The item decoded with a given inflater, a failed decode reported as the
// archiver would, as native error 8. No password: an encrypted item cannot
// be decrypted, as with both backends.
ItemOutcome Decode(test::ArchiveDecoding& archive, int32_t index, TDecompressor& inflater) {
  ItemOutcome outcome;
  TMemoryStream out;
  test::RecordingEvents events;
  events.suppressed = true;
  try {
    if (!archive.Decode(index, out, inflater, events).Intact)
      outcome.nativeError = kInvalidCheckSum;
  } catch (const EZAException& e) {
    outcome.nativeError = e.NativeError;
  }
  outcome.bytes = test::Contents(out);
  return outcome;
}

// Every item through zlib and through ISA-L, each inflater kept from item to
// item as the archiver keeps it: same verdict, and the same bytes where they
// succeed. Where both fail, each may have decoded a little further than the
// other before seeing the fault, never differently.
void ExpectBackendsAgree(test::ArchiveDecoding& archive) {
  const auto zlib = MakeZlibInflater();
  const auto isal = MakeIsalInflater();
  for (int32_t i = 0; i < archive.Count(); ++i) {
    const ItemOutcome expected = Decode(archive, i, *zlib);
    const ItemOutcome actual = Decode(archive, i, *isal);
    EXPECT_EQ(actual.nativeError, expected.nativeError) << "item " << i;
    const size_t common = std::min(expected.bytes.size(), actual.bytes.size());
    if (expected.nativeError == 0) {
      EXPECT_TRUE(actual.bytes == expected.bytes) << "item " << i;
    } else {
      EXPECT_EQ(actual.bytes.compare(0, common, expected.bytes, 0, common), 0) << "item " << i;
    }
  }
}

// GTEST_SKIP in SetUp skips the test's body too; in a helper it would only
// return from the helper, and the body would go on without ISA-L.
class IsalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MakeIsalInflater()) GTEST_SKIP() << "built without ISA-L";
  }
};

// --- Every fixture archive ---------------------------------------------------

std::vector<std::filesystem::path> FixtureArchives() {
  std::vector<std::filesystem::path> archives;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(test::TestData() / "fixtures")) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".zip" || extension == ".exe"))
      archives.push_back(entry.path());
  }
  std::sort(archives.begin(), archives.end());
  return archives;
}

class FixtureTest : public IsalTest, public ::testing::WithParamInterface<std::filesystem::path> {};

TEST_P(FixtureTest, BackendsAgreeOnEveryItem) {
  std::unique_ptr<test::ArchiveDecoding> archive;
  try {
    archive = std::make_unique<test::ArchiveDecoding>(GetParam());
  } catch (const Exception&) {
    GTEST_SKIP() << "not an archive the engine opens";
  }
  ExpectBackendsAgree(*archive);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureTest, ::testing::ValuesIn(FixtureArchives()),
    [](const ::testing::TestParamInfo<std::filesystem::path>& fixture) {
      std::string name =
          std::filesystem::relative(fixture.param, test::TestData() / "fixtures").string();
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// --- Deflate data damaged on purpose ---------------------------------------

std::string Text(size_t size) {
  std::mt19937 random(42);
  static const char* const kWords[] = {"zip ",  "deflate ", "engine ", "volume ",
                                       "item ", "the ",     "a ",      "\n"};
  std::string text;
  while (text.size() < size) text += kWords[random() % std::size(kWords)];
  text.resize(size);
  return text;
}

std::string RandomBytes(size_t size) {
  std::mt19937 random(7);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

void ExpectBackendsAgreeOn(const test::ZipBuilder& builder) {
  test::ArchiveDecoding archive(builder.Build().bytes);
  ExpectBackendsAgree(archive);
}

// Deflate data of exactly `size` bytes whose bulk is stored and whose last
// block is Huffman-coded, so that its end falls where a test wants it.
std::string DeflatedToSize(size_t size, std::string& content) {
  const std::string tail = "and the stream ends here, coded";
  for (size_t bulk = size;;) {
    content = RandomBytes(bulk) + tail;
    z_stream z{};
    deflateInit2(&z, 0, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(content.size())) + 64, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    z.next_in = reinterpret_cast<Bytef*>(content.data());
    z.avail_in = static_cast<uInt>(bulk);
    deflate(&z, Z_SYNC_FLUSH);
    deflateParams(&z, Z_BEST_COMPRESSION, Z_DEFAULT_STRATEGY);
    z.avail_in = static_cast<uInt>(tail.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (out.size() == size) return out;
    bulk += size - out.size();
  }
}

class DamagedDeflateTest : public IsalTest {};

TEST_F(DamagedDeflateTest, TruncatedAndTrailingBytes) {
  const std::string content = Text(200000);
  const std::string deflated = test::RawDeflate(content);
  test::ZipBuilder builder;
  builder.Add(test::DeflatedAs("intact", deflated, content));
  for (const size_t cut :
       {size_t{1}, size_t{2}, size_t{3}, deflated.size() / 2, deflated.size() - 1})
    builder.Add(test::DeflatedAs("cut", deflated.substr(0, cut), content));
  for (const size_t stray : {1, 3, 4, 9})
    builder.Add(test::DeflatedAs("stray", deflated + std::string(stray, '\x5A'), content));
  ExpectBackendsAgreeOn(builder);
}

// Stray bytes after the end are counted across the pass boundary: the data
// ends a little before or after it, with three (allowed) or four (refused)
// bytes behind.
TEST_F(DamagedDeflateTest, StrayBytesAroundThePassBoundary) {
  test::ZipBuilder builder;
  for (const int offset : {-4, -2, -1, 0, 1, 2}) {
    std::string content;
    const std::string deflated = DeflatedToSize(kPassSize + offset, content);
    for (const size_t stray : {3, 4})
      builder.Add(test::DeflatedAs("boundary", deflated + std::string(stray, '\0'), content));
  }
  ExpectBackendsAgreeOn(builder);
}

TEST_F(DamagedDeflateTest, EveryFlippedBitOfASmallItem) {
  const std::string content = Text(3000);
  const std::string deflated = test::RawDeflate(content);
  test::ZipBuilder builder;
  for (size_t bit = 0; bit < deflated.size() * 8; ++bit) {
    std::string flipped = deflated;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    builder.Add(test::DeflatedAs("flip", flipped, content));
  }
  ExpectBackendsAgreeOn(builder);
}

// A bomb declared small (inflate stops at the room), a stream without its
// final block, stored and empty data.
TEST_F(DamagedDeflateTest, SizeBoundNoFinalBlockStoredAndEmpty) {
  const std::string content = Text(300000);
  const std::string bomb(16 << 20, 'b');
  ExpectBackendsAgreeOn(
      test::ZipBuilder()
          .Add(test::DeflatedAs("bomb", test::RawDeflate(bomb), bomb.substr(0, 1000)))
          .Add(test::DeflatedAs("unfinished", test::RawDeflate(content, 6, Z_SYNC_FLUSH), content))
          .Add(test::DeflatedAs("stored", test::RawDeflate(content, 0), content))
          .Add(test::DeflatedAs("empty", test::RawDeflate(""), "")));
}

// A known difference: one final dynamic block whose distance code has the
// lengths {1, 0, 0, 2}, an incomplete code (1/2 + 1/4 < 1); it codes "A",
// "B", a match of 3 at distance 1, "A". zlib refuses the block; ISA-L decodes
// it, and would fail only if the unassigned code turned up.
TEST_F(DamagedDeflateTest, IncompleteHuffmanCodeOnlyZlibRefuses) {
  const std::string deflated = std::string("\x0d\xe3\x01\x90\x24\x49\x92\x24\x49\x02", 10) +
                               std::string(32, '\0') + "\x11" + std::string(94, '\0') +
                               std::string("\x10\x21\x00\xe1\x08", 5);
  const std::string content = "ABBBBA";
  test::ArchiveDecoding archive(
      test::ZipBuilder().Add(test::DeflatedAs("incomplete", deflated, content)).Build().bytes);
  EXPECT_EQ(Decode(archive, 0, *MakeZlibInflater()).nativeError, kInvalidCheckSum);
  const ItemOutcome isal = Decode(archive, 0, *MakeIsalInflater());
  EXPECT_EQ(isal.nativeError, 0);
  EXPECT_EQ(isal.bytes, content);
}

// A known difference: data cut in the middle of a dynamic block, just after
// the bits of a literal. zlib decodes that literal and ends by running out
// of input; ISA-L, which decodes some literals in pairs, waits for the bits
// of the pair. An item declared as zlib's output passes with zlib only.
TEST_F(DamagedDeflateTest, LastLiteralOfACutStreamOnlyZlibDecodes) {
  const std::string cut(
      "\xe4\xc4\x31\x11\x00\x00\x00\x01\xc0\x2a\xaa\x51"
      "\xc0\x9d\x41\x7e\x41\xfc\xf0\x0a\x6b\xfc\x00",
      23);
  std::string content(1000, '\0');
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(cut.data()));
  z.avail_in = static_cast<uInt>(cut.size());
  z.next_out = reinterpret_cast<Bytef*>(content.data());
  z.avail_out = static_cast<uInt>(content.size());
  ASSERT_EQ(inflate(&z, Z_FINISH), Z_BUF_ERROR);
  content.resize(z.total_out);
  inflateEnd(&z);
  test::ArchiveDecoding archive(
      test::ZipBuilder().Add(test::DeflatedAs("cut", cut, content)).Build().bytes);
  const ItemOutcome zlib = Decode(archive, 0, *MakeZlibInflater());
  EXPECT_EQ(zlib.nativeError, 0);
  EXPECT_EQ(zlib.bytes, content);
  const ItemOutcome isal = Decode(archive, 0, *MakeIsalInflater());
  EXPECT_EQ(isal.nativeError, kInvalidCheckSum);
  EXPECT_TRUE(content.starts_with(isal.bytes));
  EXPECT_LT(isal.bytes.size(), content.size());
}

}  // namespace
}  // namespace morvane
