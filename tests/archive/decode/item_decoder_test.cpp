#include "archive/decode/item_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/zip_builder.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
#include "morvane/za_except.h"
#include "morvane/zip_archiver.h"
#include "platform/temp_folder.h"
#include "test_data.h"

namespace morvane {
namespace {

constexpr int64_t kMiB = 1 << 20;

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

test::ZipEntry Entry(const std::string& name, const std::string& content, uint16_t method) {
  test::ZipEntry e;
  e.name = name;
  e.content = content;
  e.method = method;
  return e;
}

// A deflated entry whose stored data is RawDeflate(content) followed by
// extra bytes that still count as compressed data.
test::ZipEntry DeflatedWithTrailer(const std::string& content, const std::string& trailer) {
  return test::DeflatedAs("t.bin", test::RawDeflate(content) + trailer, content);
}

std::string Contents(const TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.DataSize()));
}

class DecoderTest : public ::testing::Test {
 protected:
  void Open(const test::ZipBuilder& builder) {
    std::ofstream(folder_.System("d.zip"), std::ios::binary) << builder.Build().bytes;
    arc_.SetFileName(folder_.Engine("d.zip"));
    arc_.OpenArchive(0);
    arc_.SetOnFileProgress([this](TZABaseArchiver&, const std::u16string&, double progress,
                                  TZAProcessOperation, TZAProgressPhase phase, bool&) {
      if (phase == ppProcess) progress_.push_back(progress);
    });
  }
  // The item's decoded bytes, or the native number of the error raised.
  int32_t Decode(const std::u16string& name, TMemoryStream& out) {
    try {
      arc_.ExtractToStream(name, out);
      return 0;
    } catch (const EZAException& e) {
      return e.NativeError;
    }
  }

  test::TempFolder folder_;
  TZipArchiver arc_{nullptr};
  std::vector<double> progress_;
};

TEST_F(DecoderTest, DeflateAcrossSeveralPassesWithOneStream) {
  // Random data does not compress: more than two passes of input.
  const std::string content = RandomBytes(2 * kMiB + 12345, 7);
  Open(test::ZipBuilder().Add(Entry("big.bin", content, 8)));
  TMemoryStream out;
  ASSERT_EQ(Decode(u"big.bin", out), 0);
  EXPECT_TRUE(Contents(out) == content);
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.front(), 0.0);
  EXPECT_LE(progress_.back(), 100.0);
}

TEST_F(DecoderTest, OnePassInflatingIntoManyOutputBuffers) {
  const std::string content = std::string(3 * kMiB, 'z') + "end";
  Open(test::ZipBuilder().Add(Entry("z.txt", content, 8)));
  TMemoryStream out;
  ASSERT_EQ(Decode(u"z.txt", out), 0);
  EXPECT_TRUE(Contents(out) == content);
}

// The inflate state is shared from item to item: an item left broken in
// the middle of its stream must not spoil the next.
TEST_F(DecoderTest, ItemAfterABrokenStreamDecodesAfresh) {
  std::string content;
  for (int i = 0; i < 4000; ++i) content += "line " + std::to_string(i * 7919 % 1000) + "\n";
  // Deflate data cut in half: the stream stops in the middle of a block.
  const std::string deflated = test::RawDeflate(content);
  test::ZipEntry broken = DeflatedWithTrailer(content, "");
  broken.name = "broken";
  broken.content = deflated.substr(0, deflated.size() / 2);
  Open(test::ZipBuilder().Add(broken).Add(Entry("good", content, 8)));
  TMemoryStream failed;
  EXPECT_EQ(Decode(u"broken", failed), 8);
  TMemoryStream out;
  ASSERT_EQ(Decode(u"good", out), 0);
  EXPECT_TRUE(Contents(out) == content);
}

TEST_F(DecoderTest, StoredDataInChunksAndTheEmptyItem) {
  const std::string content = RandomBytes(kMiB + 70000, 3);
  Open(test::ZipBuilder().Add(Entry("s.bin", content, 0)).Add(Entry("empty", "", 0)));
  TMemoryStream out;
  ASSERT_EQ(Decode(u"s.bin", out), 0);
  EXPECT_TRUE(Contents(out) == content);

  progress_.clear();
  TMemoryStream empty;
  ASSERT_EQ(Decode(u"empty", empty), 0);
  EXPECT_EQ(empty.DataSize(), 0);
  EXPECT_TRUE(progress_.empty());
}

TEST_F(DecoderTest, FourStrayBytesAfterTheDeflateDataFailTheCheck) {
  const std::string content = "stray bytes after the deflate data";
  test::ZipBuilder builder;
  builder.Add(DeflatedWithTrailer(content, "abc"));
  Open(builder);
  TMemoryStream out;
  EXPECT_EQ(Decode(u"t.bin", out), 0);
  EXPECT_EQ(Contents(out), content);

  arc_.CloseArchive();
  Open(test::ZipBuilder().Add(DeflatedWithTrailer(content, "abcd")));
  TMemoryStream failed;
  EXPECT_EQ(Decode(u"t.bin", failed), 8);
}

TEST_F(DecoderTest, DeclaredSizeBoundsTheOutputOfABomb) {
  // Declares 1 KiB, inflates to 64 MiB.
  test::ZipEntry bomb = Entry("bomb", std::string(64 * kMiB, 'b'), 8);
  bomb.patchCentral = [](std::string& h) { test::Poke(h, 24, test::Le32(1024)); };
  Open(test::ZipBuilder().Add(bomb));
  TMemoryStream out;
  EXPECT_EQ(Decode(u"bomb", out), 8);
  EXPECT_LE(out.DataSize(), 1024 + kMiB);

  arc_.SetExtractCorruptedFiles(true);
  TMemoryStream kept;
  EXPECT_EQ(Decode(u"bomb", kept), 0);
  EXPECT_LE(kept.DataSize(), 1024 + kMiB);
}

TEST_F(DecoderTest, UndecodableMethods) {
  test::ZipEntry deflate64 = Entry("d64", "x", 0);
  deflate64.patchCentral = [](std::string& h) { test::Poke(h, 10, test::Le16(9)); };
  test::ZipEntry bzip2 = Entry("bz2", "x", 0);
  bzip2.patchCentral = [](std::string& h) { test::Poke(h, 10, test::Le16(12)); };
  test::ZipEntry encrypted = Entry("enc", "x", 0);
  encrypted.flags = 1;
  Open(test::ZipBuilder().Add(deflate64).Add(bzip2).Add(encrypted));
  TMemoryStream out;
  EXPECT_EQ(Decode(u"d64", out), 55);
  EXPECT_EQ(Decode(u"bz2", out), 8);
  EXPECT_EQ(Decode(u"enc", out), 8);
  // Keeping corrupted output does not make Deflate64 decodable.
  arc_.SetExtractCorruptedFiles(true);
  EXPECT_EQ(Decode(u"d64", out), 55);
}

TEST_F(DecoderTest, OwnFormatVersionSkipsTheCrcTest) {
  test::ZipEntry own = Entry("own", "data", 0);
  own.version = 0x4114;
  own.patchCentral = [](std::string& h) { test::Poke(h, 16, test::Le32(0xBAD)); };
  test::ZipEntry zip = Entry("zip", "data", 0);
  zip.patchCentral = [](std::string& h) { test::Poke(h, 16, test::Le32(0xBAD)); };
  Open(test::ZipBuilder().Add(own).Add(zip));
  TMemoryStream out;
  EXPECT_EQ(Decode(u"own", out), 0);
  EXPECT_EQ(Decode(u"zip", out), 8);
}

TEST_F(DecoderTest, PartialDecodeOfARangeInALaterPass) {
  const std::string content = RandomBytes(3 * kMiB, 11);
  Open(test::ZipBuilder().Add(Entry("r.bin", content, 8)));
  for (int64_t start : {int64_t{0}, int64_t{5}, kMiB + kMiB / 2}) {
    std::string part(1000, '\0');
    arc_.ExtractToBuffer(u"r.bin", part.data(), 1000, start);
    EXPECT_TRUE(part == content.substr(static_cast<size_t>(start), 1000)) << start;
  }
}

// Hands out at most seven bytes per read once trickling, as a pipe or
// socket might.
class TrickleStream : public TMemoryStream {
 public:
  int64_t Read(void* buffer, int64_t count) override {
    return TMemoryStream::Read(buffer, trickle ? std::min<int64_t>(count, 7) : count);
  }
  bool trickle = false;
};

TEST_F(DecoderTest, CopesWithAStreamOfShortReads) {
  const std::string content = RandomBytes(300000, 5);
  const std::string bytes =
      test::ZipBuilder().Add(Entry("a", content, 8)).Add(Entry("b", content, 0)).Build().bytes;
  TrickleStream source;
  source.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  arc_.OpenArchive(&source, false);
  source.trickle = true;
  for (const char16_t* name : {u"a", u"b"}) {
    TMemoryStream out;
    arc_.ExtractToStream(name, out);
    EXPECT_TRUE(Contents(out) == content);
  }
  arc_.CloseArchive();
}

TEST_F(DecoderTest, DataContinuesOnTheNextVolume) {
  // The fixture's item starts in split.z01 and ends in split.zip.
  std::string expected(70000, '\0');
  for (size_t i = 0; i < expected.size(); ++i)
    expected[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  std::u16string fileName =
      (test::TestData() / "fixtures" / "extraction" / "split.zip").u16string();
  std::replace(fileName.begin(), fileName.end(), u'/', u'\\');
  arc_.SetFileName(fileName);
  arc_.OpenArchive(0);
  ASSERT_NE(arc_.SpanningMode(), smNone);
  TMemoryStream out;
  arc_.ExtractToStream(u"spanned.bin", out);
  EXPECT_TRUE(Contents(out) == expected);
}

TEST_F(DecoderTest, CancelFromAProgressEventStopsQuietly) {
  Open(test::ZipBuilder().Add(Entry("c.bin", RandomBytes(3 * kMiB, 2), 0)));
  arc_.SetOnFileProgress([](TZABaseArchiver&, const std::u16string&, double, TZAProcessOperation,
                            TZAProgressPhase phase, bool& cancel) {
    if (phase == ppProcess) cancel = true;
  });
  TMemoryStream out;
  EXPECT_EQ(Decode(u"c.bin", out), 0);
  EXPECT_EQ(out.DataSize(), 0);
}

}  // namespace
}  // namespace morvane
