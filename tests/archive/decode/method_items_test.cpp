// Items of bzip2, LZMA, xz and Zstandard through the item decoder: the
// decompressor chosen by the item's method, data that must end exactly with
// the item's, the LZMA end-marker flag, the bound on the output, and the
// decompressors kept from item to item.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "archive/decode/decoding_harness.h"
#include "archive/decode/method_decompressors.h"
#include "archive/decode/method_encoders.h"
#include "archive/decode/sample_content.h"
#include "archive/zip_builder.h"
#include "morvane/streams.h"

namespace morvane {
namespace {

using test::Contents;

constexpr uint16_t kFlagEndMarker = 0x0002;

struct MethodCase {
  const char* name;
  uint16_t method;
  std::function<std::string(const std::string&)> encode;
};
void PrintTo(const MethodCase& c, std::ostream* os) { *os << c.name; }

// 7-Zip and Python write LZMA with an end marker and say so in the flag.
const MethodCase kMethods[] = {
    {"bzip2", kMethodBzip2, [](const std::string& d) { return test::Bzip2(d); }},
    {"lzma", kMethodLzma, [](const std::string& d) { return test::ZipLzma(d); }},
    {"xz", kMethodXz, [](const std::string& d) { return test::Xz(d); }},
    {"zstd", kMethodZstd, [](const std::string& d) { return test::Zstd(d); }},
};

class MethodItemTest : public ::testing::TestWithParam<MethodCase> {
 protected:
  // An item named Name declared as Content of the case's method, whose
  // stored data is Data.
  test::ZipEntry Item(const std::string& name, const std::string& data,
                      const std::string& content) const {
    test::ZipEntry entry = test::CompressedAs(name, GetParam().method, data, content);
    if (GetParam().method == kMethodLzma) entry.flags = kFlagEndMarker;
    return entry;
  }
  std::string Encode(const std::string& content) const { return GetParam().encode(content); }

  TDecodeOutcome Decode(test::ArchiveDecoding& archive, int32_t index) {
    out_.Clear();
    return archive.Decode(index, out_, decompressors_, events_);
  }

  TMethodDecompressors decompressors_;
  test::RecordingEvents events_;
  TMemoryStream out_;
};

INSTANTIATE_TEST_SUITE_P(Methods, MethodItemTest, ::testing::ValuesIn(kMethods),
                         [](const auto& method) { return std::string(method.param.name); });

// Random data does not compress: its stored data spans two read passes,
// which here arrive a few kilobytes at a time.
TEST_P(MethodItemTest, WholeItemAcrossPassesAndShortReads) {
  const std::string content = test::RandomBytes(1500000);
  test::ArchiveDecoding archive(
      test::ZipBuilder().Add(Item("r.bin", Encode(content), content)).Build().bytes);
  archive.Volumes().Trickle(5000);
  EXPECT_TRUE(Decode(archive, 0).Intact);
  EXPECT_TRUE(Contents(out_) == content);
  EXPECT_EQ(events_.progress.front(), 0.0);
}

// The data must end where the stream ends: cut short or followed by a
// single byte, the item fails; so does a damaged byte. The item after
// each decodes afresh with the same decompressor.
TEST_P(MethodItemTest, DataThatDoesNotEndWithTheStreamOrIsDamagedFails) {
  const std::string content = test::Text(100000);
  const std::string encoded = Encode(content);
  std::string damaged = encoded;
  damaged[damaged.size() / 2] ^= 0x10;
  const std::string faulty[] = {encoded.substr(0, encoded.size() - 1), encoded + '\0', damaged};
  test::ZipBuilder builder;
  for (const std::string& data : faulty)
    builder.Add(Item("bad", data, content)).Add(Item("good", encoded, content));
  test::ArchiveDecoding archive(builder.Build().bytes);
  for (int32_t index = 0; index < archive.Count(); index += 2) {
    EXPECT_FALSE(Decode(archive, index).Intact) << index;
    EXPECT_TRUE(Decode(archive, index + 1).Intact) << index + 1;
    EXPECT_TRUE(Contents(out_) == content);
  }
}

// A declared size far below what the data holds: the output stops one byte
// past it, as for deflate.
TEST_P(MethodItemTest, OutputStopsOneBytePastTheDeclaredSize) {
  const std::string content(16 << 20, 'b');
  test::ZipEntry bomb = Item("bomb", Encode(content), content);
  const auto patch = bomb.patchCentral;
  bomb.patchCentral = [patch](std::string& h) {
    patch(h);
    test::Poke(h, 24, test::Le32(1024));
  };
  test::ArchiveDecoding archive(test::ZipBuilder().Add(bomb).Build().bytes);
  EXPECT_FALSE(Decode(archive, 0).Intact);
  EXPECT_EQ(out_.DataSize(), 1025);
}

// General-purpose flag bit 1 of an LZMA item alone says how its data ends:
// with a marker, or at the declared size with none.
TEST(LzmaItemTest, TheFlagSaysHowTheDataEnds) {
  const std::string content = test::Text(50000);
  const struct {
    bool marker;
    uint16_t flags;
    bool intact;
  } cases[] = {{true, kFlagEndMarker, true},
               {false, 0, true},
               {true, 0, false},
               {false, kFlagEndMarker, false}};
  test::ZipBuilder builder;
  for (const auto& c : cases) {
    test::ZipEntry entry =
        test::CompressedAs("l", kMethodLzma, test::ZipLzma(content, c.marker), content);
    entry.flags = c.flags;
    builder.Add(entry);
  }
  test::ArchiveDecoding archive(builder.Build().bytes);
  TMethodDecompressors decompressors;
  test::RecordingEvents events;
  for (int32_t i = 0; i < archive.Count(); ++i) {
    TMemoryStream out;
    const bool intact = archive.Decode(i, out, decompressors, events).Intact;
    EXPECT_EQ(intact, cases[i].intact) << i;
    if (intact) {
      EXPECT_TRUE(Contents(out) == content) << i;
    }
  }
}

}  // namespace
}  // namespace morvane
