// The item decoder through its request record: whole items across passes
// and volumes, the size and CRC checks, partial requests, progress and
// cancel; and, at the end, how the archiver turns an outcome into errors.
#include "archive/decode/item_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/decode/decoding_harness.h"
#include "archive/decode/method_decompressors.h"
#include "archive/native_error.h"
#include "archive/zip_builder.h"
#include "morvane/streams.h"
#include "morvane/zip_archiver.h"
#include "platform/temp_folder.h"
#include "test_data.h"

namespace morvane {
namespace {

using test::Contents;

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

class DecoderTest : public ::testing::Test {
 protected:
  // Item index of archive decoded into out_, with events_ and the
  // decompressors kept from item to item, as the archiver keeps them.
  TDecodeOutcome Decode(test::ArchiveDecoding& archive, int32_t index, int32_t count = 0,
                        int64_t start = 0) {
    out_.Clear();
    return archive.Decode(index, out_, decompressors_, events_, count, start);
  }

  TMethodDecompressors decompressors_;
  test::RecordingEvents events_;
  TMemoryStream out_;
};

TEST_F(DecoderTest, DeflateAcrossSeveralPassesWithOneStream) {
  // Random data does not compress: more than two passes of input.
  const std::string content = RandomBytes(2 * kMiB + 12345, 7);
  test::ArchiveDecoding archive(test::ZipBuilder().Add(Entry("big.bin", content, 8)).Build().bytes);
  EXPECT_TRUE(Decode(archive, 0).Intact);
  EXPECT_TRUE(Contents(out_) == content);
  // Reported before each inflate call: the first report is 0.
  ASSERT_FALSE(events_.progress.empty());
  EXPECT_EQ(events_.progress.front(), 0.0);
  EXPECT_LE(events_.progress.back(), 1.0);
}

TEST_F(DecoderTest, OnePassInflatingIntoManyOutputBuffers) {
  const std::string content = std::string(3 * kMiB, 'z') + "end";
  test::ArchiveDecoding archive(test::ZipBuilder().Add(Entry("z.txt", content, 8)).Build().bytes);
  EXPECT_TRUE(Decode(archive, 0).Intact);
  EXPECT_TRUE(Contents(out_) == content);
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
  test::ArchiveDecoding archive(
      test::ZipBuilder().Add(broken).Add(Entry("good", content, 8)).Build().bytes);
  EXPECT_FALSE(Decode(archive, 0).Intact);
  EXPECT_TRUE(Decode(archive, 1).Intact);
  EXPECT_TRUE(Contents(out_) == content);
}

TEST_F(DecoderTest, StoredDataInChunksAndTheEmptyItem) {
  const std::string content = RandomBytes(kMiB + 70000, 3);
  test::ArchiveDecoding archive(
      test::ZipBuilder().Add(Entry("s.bin", content, 0)).Add(Entry("empty", "", 0)).Build().bytes);
  EXPECT_TRUE(Decode(archive, 0).Intact);
  EXPECT_TRUE(Contents(out_) == content);
  // Each report counts the chunk about to be written, of at most 65,535
  // bytes, the chunks starting afresh with each pass.
  const auto size = static_cast<double>(content.size());
  ASSERT_EQ(events_.progress.size(), 17u + 2u);
  EXPECT_EQ(events_.progress.front(), 65535 / size);
  EXPECT_EQ(events_.progress[16], static_cast<double>(kMiB) / size);
  EXPECT_EQ(events_.progress[17], (kMiB + 65535) / size);
  EXPECT_EQ(events_.progress.back(), 1.0);

  events_.progress.clear();
  EXPECT_TRUE(Decode(archive, 1).Intact);
  EXPECT_EQ(out_.DataSize(), 0);
  EXPECT_TRUE(events_.progress.empty());
}

TEST_F(DecoderTest, FourStrayBytesAfterTheDeflateDataFailTheCheck) {
  const std::string content = "stray bytes after the deflate data";
  test::ArchiveDecoding archive(test::ZipBuilder()
                                    .Add(DeflatedWithTrailer(content, "abc"))
                                    .Add(DeflatedWithTrailer(content, "abcd"))
                                    .Build()
                                    .bytes);
  EXPECT_TRUE(Decode(archive, 0).Intact);
  EXPECT_EQ(Contents(out_), content);
  EXPECT_FALSE(Decode(archive, 1).Intact);
}

TEST_F(DecoderTest, OutputStopsOneBytePastTheDeclaredSize) {
  // Declares 1 KiB, inflates to 64 MiB.
  test::ZipEntry bomb = Entry("bomb", std::string(64 * kMiB, 'b'), 8);
  bomb.patchCentral = [](std::string& h) { test::Poke(h, 24, test::Le32(1024)); };
  test::ArchiveDecoding archive(test::ZipBuilder().Add(bomb).Build().bytes);
  EXPECT_FALSE(Decode(archive, 0).Intact);
  EXPECT_EQ(out_.DataSize(), 1025);
}

TEST_F(DecoderTest, UndecodableMethods) {
  test::ZipEntry deflate64 = Entry("d64", "x", 0);
  deflate64.patchCentral = [](std::string& h) { test::Poke(h, 10, test::Le16(9)); };
  deflate64.patchLocal = [](std::string& h) { test::Poke(h, 8, test::Le16(9)); };
  test::ZipEntry ppmd = Entry("ppmd", "x", 0);
  ppmd.patchCentral = [](std::string& h) { test::Poke(h, 10, test::Le16(98)); };
  ppmd.patchLocal = [](std::string& h) { test::Poke(h, 8, test::Le16(98)); };
  test::ArchiveDecoding archive(test::ZipBuilder().Add(deflate64).Add(ppmd).Build().bytes);
  EXPECT_EQ(test::NativeOf([&] { Decode(archive, 0); }), 55);
  EXPECT_FALSE(Decode(archive, 1).Intact);
  EXPECT_EQ(out_.DataSize(), 0);
}

TEST_F(DecoderTest, EncryptedItemWithoutAPassword) {
  test::ZipEntry encrypted = Entry("enc", std::string(20, 'x'), 0);
  encrypted.flags = 1;
  test::ArchiveDecoding archive(test::ZipBuilder().Add(encrypted).Build().bytes);
  // Nobody to ask: the item fails.
  events_.suppressed = true;
  TDecodeOutcome outcome = Decode(archive, 0);
  EXPECT_FALSE(outcome.Intact || outcome.Skipped);
  EXPECT_EQ(events_.asked, 0);
  // Asked, and no answer: skipped, with nothing written.
  events_.suppressed = false;
  outcome = Decode(archive, 0);
  EXPECT_TRUE(outcome.Skipped);
  EXPECT_FALSE(outcome.Intact);
  EXPECT_EQ(events_.asked, 1);
  EXPECT_EQ(out_.DataSize(), 0);
  EXPECT_TRUE(events_.progress.empty());
}

TEST_F(DecoderTest, OwnFormatVersionSkipsTheCrcTest) {
  test::ZipEntry own = Entry("own", "data", 0);
  own.version = 0x4114;
  own.patchCentral = [](std::string& h) { test::Poke(h, 16, test::Le32(0xBAD)); };
  test::ZipEntry zip = Entry("zip", "data", 0);
  zip.patchCentral = [](std::string& h) { test::Poke(h, 16, test::Le32(0xBAD)); };
  test::ArchiveDecoding archive(test::ZipBuilder().Add(own).Add(zip).Build().bytes);
  EXPECT_TRUE(Decode(archive, 0).Intact);
  EXPECT_FALSE(Decode(archive, 1).Intact);
}

// As the archiver's ExtractToBuffer reads a part out of the destination.
std::string ReadRange(TMemoryStream& dest, int64_t start, int32_t count) {
  if (start == 0) dest.SetPosition(0);
  std::string part(static_cast<size_t>(count), '\0');
  dest.ReadBuffer(part.data(), count);
  return part;
}

TEST_F(DecoderTest, PartialDecodeOfARangeInALaterPass) {
  const std::string content = RandomBytes(3 * kMiB, 11);
  test::ZipEntry entry = Entry("r.bin", content, 8);
  // A part is not checked against the item's CRC.
  entry.patchCentral = [](std::string& h) { test::Poke(h, 16, test::Le32(0xBAD)); };
  test::ArchiveDecoding archive(test::ZipBuilder().Add(entry).Build().bytes);
  for (const int64_t start : {int64_t{0}, int64_t{5}, kMiB + kMiB / 2}) {
    EXPECT_TRUE(Decode(archive, 0, 1000, start).Intact) << start;
    EXPECT_TRUE(ReadRange(out_, start, 1000) == content.substr(static_cast<size_t>(start), 1000))
        << start;
    // Only up to the pass that covers the range.
    EXPECT_LT(out_.DataSize(), 2 * kMiB) << start;
  }
}

TEST_F(DecoderTest, CopesWithAStreamOfShortReads) {
  const std::string content = RandomBytes(300000, 5);
  test::ArchiveDecoding archive(
      test::ZipBuilder().Add(Entry("a", content, 8)).Add(Entry("b", content, 0)).Build().bytes);
  archive.Volumes().Trickle(7);
  for (const int32_t index : {0, 1}) {
    EXPECT_TRUE(Decode(archive, index).Intact) << index;
    EXPECT_TRUE(Contents(out_) == content) << index;
  }
}

TEST_F(DecoderTest, DataContinuesOnTheNextVolume) {
  // The fixture's item starts in split.z01 and ends in split.zip.
  std::string expected(70000, '\0');
  for (size_t i = 0; i < expected.size(); ++i)
    expected[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  test::ArchiveDecoding archive(test::TestData() / "fixtures" / "extraction" / "split.zip");
  ASSERT_NE(archive.Volumes().spanningMode, smNone);
  int32_t index = 0;
  while (index < archive.Count() && archive.Item(index).Name() != u"spanned.bin") ++index;
  ASSERT_LT(index, archive.Count());
  EXPECT_TRUE(Decode(archive, index).Intact);
  EXPECT_TRUE(Contents(out_) == expected);
  EXPECT_EQ(archive.Volumes().opened, std::vector<int32_t>{1});
}

// Once cancelled, the item's later passes are still read, each with one
// report, and nothing more is written.
TEST_F(DecoderTest, CancelFromAProgressReportWritesNoMore) {
  const std::string content = RandomBytes(3 * kMiB, 2);
  test::ArchiveDecoding archive(test::ZipBuilder()
                                    .Add(Entry("stored", content, 0))
                                    .Add(Entry("deflated", content, 8))
                                    .Build()
                                    .bytes);
  const int64_t deflatedPasses = (archive.Item(1).CompressedSize() + kMiB - 1) / kMiB;
  struct Case {
    int32_t index;
    size_t cancelAt;
    size_t reports;
    int64_t written;
  };
  // Stored: cancelled at the second chunk of the first of three passes.
  // Deflated: cancelled before the first inflate call.
  for (const Case& c :
       {Case{0, 2, 2 + 2, 65535}, Case{1, 1, static_cast<size_t>(deflatedPasses), 0}}) {
    events_.progress.clear();
    events_.cancelAt = c.cancelAt;
    const TDecodeOutcome outcome = Decode(archive, c.index);
    EXPECT_TRUE(outcome.Cancelled) << c.index;
    EXPECT_FALSE(outcome.Intact) << c.index;
    EXPECT_EQ(events_.progress.size(), c.reports) << c.index;
    EXPECT_EQ(out_.DataSize(), c.written) << c.index;
  }
}

// A destination that takes Room bytes and no more.
class FullStream : public TMemoryStream {
 public:
  explicit FullStream(int64_t Room) : room_(Room) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    return Position() + Count > room_ ? 0 : TMemoryStream::Write(Buffer, Count);
  }

 private:
  const int64_t room_;
};

TEST_F(DecoderTest, FullDiskCancels) {
  const std::string content = RandomBytes(200000, 4);
  test::ArchiveDecoding archive(test::ZipBuilder().Add(Entry("s", content, 0)).Build().bytes);
  FullStream full(100000);
  const TDecodeOutcome outcome = archive.Decode(0, full, decompressors_, events_, 0, 0);
  EXPECT_TRUE(outcome.Cancelled);
  EXPECT_FALSE(outcome.Intact);
  EXPECT_EQ(events_.diskFullAsked, 1);
  EXPECT_EQ(full.DataSize(), 65535);
}

// --- The archiver's side ---------------------------------------------------

// ExtractItem raises native 8 for an outcome that is not intact, unless
// corrupted items are to be extracted; nothing makes Deflate64 decodable.
TEST(ArchiverDecodeTest, TurnsOutcomesIntoErrors) {
  test::ZipEntry bomb = Entry("bomb", std::string(4 * kMiB, 'b'), 8);
  bomb.patchCentral = [](std::string& h) { test::Poke(h, 24, test::Le32(1024)); };
  test::ZipEntry deflate64 = Entry("d64", "x", 0);
  deflate64.patchCentral = [](std::string& h) { test::Poke(h, 10, test::Le16(9)); };
  deflate64.patchLocal = [](std::string& h) { test::Poke(h, 8, test::Le16(9)); };
  test::TempFolder folder;
  std::ofstream(folder.System("d.zip"), std::ios::binary)
      << test::ZipBuilder().Add(bomb).Add(deflate64).Build().bytes;
  TZipArchiver arc(nullptr);
  arc.SetFileName(folder.Engine("d.zip"));
  arc.OpenArchive(0);
  TMemoryStream out;
  EXPECT_EQ(test::NativeOf([&] { arc.ExtractToStream(u"bomb", out); }), 8);
  EXPECT_EQ(test::NativeOf([&] { arc.ExtractToStream(u"d64", out); }), 55);
  arc.SetExtractCorruptedFiles(true);
  TMemoryStream kept;
  EXPECT_EQ(test::NativeOf([&] { arc.ExtractToStream(u"bomb", kept); }), -1);
  EXPECT_EQ(kept.DataSize(), 1025);
  EXPECT_EQ(test::NativeOf([&] { arc.ExtractToStream(u"d64", out); }), 55);
}

}  // namespace
}  // namespace morvane
