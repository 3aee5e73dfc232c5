// The decompressors of bzip2, LZMA, xz and Zstandard, on data their own
// libraries' encoders make: whole, in small pieces, cut short, damaged, and
// one after another on the same decompressor.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>

#include "archive/decode/decompressor_driver.h"
#include "archive/decode/method_decompressors.h"
#include "archive/decode/method_encoders.h"
#include "archive/decode/sample_content.h"

namespace morvane {
namespace {

using test::Drive;
using test::TDriveEnd;
using test::TDriveOutcome;

constexpr size_t kWhole = size_t{1} << 20;

using test::RandomBytes;
using test::Text;

struct MethodCase {
  const char* name;
  std::function<std::string(const std::string&)> encode;
  std::function<std::unique_ptr<TDecompressor>()> make;
};

std::unique_ptr<TDecompressor> LzmaWithEndMarker() {
  auto lzma = MakeLzmaDecompressor();
  lzma->SetItem({.method = kMethodLzma, .endMarker = true, .uncompressedSize = UINT64_MAX});
  return lzma;
}

const MethodCase kMethods[] = {
    {"bzip2", [](const std::string& d) { return test::Bzip2(d); }, MakeBzip2Decompressor},
    {"lzma", [](const std::string& d) { return test::ZipLzma(d); }, LzmaWithEndMarker},
    {"xz", [](const std::string& d) { return test::Xz(d); }, MakeXzDecompressor},
    {"zstd", [](const std::string& d) { return test::Zstd(d); }, MakeZstdDecompressor},
};

class MethodTest : public ::testing::TestWithParam<MethodCase> {
 protected:
  std::string Encode(const std::string& data) const { return GetParam().encode(data); }
  std::unique_ptr<TDecompressor> Make() const { return GetParam().make(); }
};

INSTANTIATE_TEST_SUITE_P(Methods, MethodTest, ::testing::ValuesIn(kMethods),
                         [](const auto& method) { return std::string(method.param.name); });

// Text and random data, a pass or a buffer as small as one byte or as large
// as the decoder's: the same bytes, the end found, nothing after it.
TEST_P(MethodTest, RoundTripInPiecesOfEverySize) {
  const std::string text = Text(300000);
  const std::string random = RandomBytes(70000);
  struct Pieces {
    size_t pass, output;
  };
  for (const std::string* content : {&text, &random}) {
    const std::string encoded = Encode(*content);
    for (const Pieces p : {Pieces{kWhole, kWhole}, Pieces{1, 4096}, Pieces{4096, 1}, Pieces{7, 999},
                           Pieces{65536, 65536}}) {
      const TDriveOutcome out = Drive(*Make(), encoded, p.pass, p.output);
      EXPECT_EQ(out.end, TDriveEnd::kStreamEnd) << p.pass << "/" << p.output;
      EXPECT_EQ(out.unusedAfterEnd, 0);
      EXPECT_TRUE(out.bytes == *content) << p.pass << "/" << p.output;
    }
  }
}

TEST_P(MethodTest, EmptyContent) {
  const TDriveOutcome out = Drive(*Make(), Encode(""), kWhole, kWhole);
  EXPECT_EQ(out.end, TDriveEnd::kStreamEnd);
  EXPECT_EQ(out.bytes, "");
}

// A full output span stops the decoder with its input partly taken; the
// next call goes on where it stopped.
TEST_P(MethodTest, StopsWhenTheOutputIsFullAndGoesOn) {
  const std::string content = Text(100000);
  const std::string encoded = Encode(content);
  const auto decompressor = Make();
  ASSERT_TRUE(decompressor->Start());
  std::span<const unsigned char> input(reinterpret_cast<const unsigned char*>(encoded.data()),
                                       encoded.size());
  std::string first(1000, '\0');
  const TDecompressResult r =
      decompressor->Decompress(input, {reinterpret_cast<unsigned char*>(first.data()), 1000});
  EXPECT_EQ(r.status, TDecompressStatus::dsMore);
  EXPECT_EQ(r.produced, 1000);
  EXPECT_EQ(first, content.substr(0, 1000));
  std::string rest(content.size(), '\0');
  const TDecompressResult s =
      decompressor->Decompress(input.subspan(static_cast<size_t>(r.consumed)),
                               {reinterpret_cast<unsigned char*>(rest.data()), rest.size()});
  EXPECT_EQ(s.status, TDecompressStatus::dsStreamEnd);
  EXPECT_EQ(r.consumed + s.consumed, static_cast<int64_t>(encoded.size()));
  rest.resize(static_cast<size_t>(s.produced));
  EXPECT_TRUE(first + rest == content);
}

// The data ends where the stream does; whatever follows is counted, never
// taken as part of it.
TEST_P(MethodTest, BytesAfterTheEndAreCountedNotDecoded) {
  const std::string content = Text(5000);
  for (const size_t pass : {size_t{3}, kWhole}) {
    const TDriveOutcome out = Drive(*Make(), Encode(content) + "trailing", pass, kWhole);
    EXPECT_EQ(out.end, TDriveEnd::kStreamEnd);
    EXPECT_EQ(out.unusedAfterEnd, 8);
    EXPECT_TRUE(out.bytes == content);
  }
}

// Cut anywhere, a stream never ends: either the input runs out first or
// the data proves invalid.
TEST_P(MethodTest, TruncatedStreamsNeverEnd) {
  const std::string content = Text(200000);
  const std::string encoded = Encode(content);
  for (size_t cut = 0; cut < encoded.size(); cut += 1 + cut / 3) {
    const TDriveOutcome out = Drive(*Make(), encoded.substr(0, cut), 4096, 65536);
    EXPECT_NE(out.end, TDriveEnd::kStreamEnd) << "cut at " << cut;
    EXPECT_NE(out.end, TDriveEnd::kStalled) << "cut at " << cut;
    EXPECT_TRUE(content.starts_with(out.bytes)) << "cut at " << cut;
  }
}

// Every byte damaged in turn: the decoder never reads or writes out of
// bounds (the sanitizers watch), never stalls, and never ends with bytes
// that differ from the content unless its format carries no check (raw
// LZMA: the item's CRC-32 catches those).
TEST_P(MethodTest, DamagedBytesFailOrDecodeTheContent) {
  const std::string content = Text(20000);
  const std::string encoded = Encode(content);
  const bool checked = std::string(GetParam().name) != "lzma";
  const auto decompressor = Make();
  for (size_t at = 0; at < encoded.size(); ++at) {
    std::string damaged = encoded;
    damaged[at] = static_cast<char>(damaged[at] ^ (1 << (at % 8)));
    const TDriveOutcome out = Drive(*decompressor, damaged, 1000, 4096, 1 << 20);
    EXPECT_NE(out.end, TDriveEnd::kStalled) << "byte " << at;
    if (checked && out.end == TDriveEnd::kStreamEnd) {
      EXPECT_TRUE(out.bytes == content) << "byte " << at;
    }
  }
}

// One decompressor for item after item, as the decoder keeps it: a stream
// that failed or was left half-way leaves nothing behind.
TEST_P(MethodTest, StartResetsAfterAFailureOrAnUnfinishedStream) {
  const std::string content = Text(50000);
  const std::string encoded = Encode(content);
  const auto decompressor = Make();
  EXPECT_EQ(Drive(*decompressor, std::string(100, '\x55'), kWhole, kWhole).end, TDriveEnd::kFailed);
  EXPECT_EQ(Drive(*decompressor, encoded.substr(0, encoded.size() / 2), kWhole, kWhole).end,
            TDriveEnd::kInputUsedUp);
  for (int round = 0; round < 2; ++round) {
    const TDriveOutcome out = Drive(*decompressor, encoded, 777, 3333);
    EXPECT_EQ(out.end, TDriveEnd::kStreamEnd);
    EXPECT_TRUE(out.bytes == content);
  }
}

// --- LZMA: where the data ends, and its header ------------------------------

std::unique_ptr<TDecompressor> Lzma(bool endMarker, uint64_t size) {
  auto lzma = MakeLzmaDecompressor();
  lzma->SetItem({.method = kMethodLzma, .endMarker = endMarker, .uncompressedSize = size});
  return lzma;
}

TEST(LzmaTest, WithoutAnEndMarkerTheDeclaredSizeEndsTheData) {
  const std::string content = Text(100000);
  const std::string encoded = test::ZipLzma(content, false);
  const TDriveOutcome exact = Drive(*Lzma(false, content.size()), encoded, 100, 1000);
  EXPECT_EQ(exact.end, TDriveEnd::kStreamEnd);
  EXPECT_EQ(exact.unusedAfterEnd, 0);
  EXPECT_TRUE(exact.bytes == content);
  // Declared short, the data is not at its end where the size says.
  EXPECT_EQ(Drive(*Lzma(false, 5000), encoded, kWhole, kWhole).end, TDriveEnd::kFailed);
  // Declared long, the data runs out first.
  EXPECT_EQ(Drive(*Lzma(false, content.size() + 1), encoded, kWhole, kWhole).end,
            TDriveEnd::kInputUsedUp);
  // The flag says a marker ends the data, but none comes.
  EXPECT_NE(Drive(*Lzma(true, content.size()), encoded, kWhole, kWhole).end, TDriveEnd::kStreamEnd);
}

// The flag alone says how the data ends: without it a marker is invalid,
// even right at the declared size, however the input is split.
TEST(LzmaTest, AMarkerWithoutTheFlagIsInvalid) {
  const std::string content = Text(30000);
  const std::string encoded = test::ZipLzma(content, true);
  for (const size_t pass : {size_t{1}, size_t{3}, kWhole}) {
    const TDriveOutcome flagged = Drive(*Lzma(true, content.size()), encoded, pass, kWhole);
    EXPECT_EQ(flagged.end, TDriveEnd::kStreamEnd) << pass;
    EXPECT_TRUE(flagged.bytes == content) << pass;
    EXPECT_EQ(Drive(*Lzma(false, content.size()), encoded, pass, kWhole).end, TDriveEnd::kFailed)
        << pass;
  }
}

// The header split over calls byte by byte; a properties size other than 5
// and properties out of range refused.
TEST(LzmaTest, Header) {
  const std::string content = Text(3000);
  const std::string encoded = test::ZipLzma(content);
  EXPECT_TRUE(Drive(*Lzma(true, content.size()), encoded, 1, 1).bytes == content);
  std::string wrongSize = encoded;
  wrongSize[2] = 6;
  EXPECT_EQ(Drive(*Lzma(true, content.size()), wrongSize, kWhole, kWhole).end, TDriveEnd::kFailed);
  std::string badProperties = encoded;
  badProperties[4] = static_cast<char>(225);  // lc, lp, pb beyond 8, 4, 4
  EXPECT_EQ(Drive(*Lzma(true, content.size()), badProperties, kWhole, kWhole).end,
            TDriveEnd::kFailed);
  EXPECT_EQ(Drive(*Lzma(true, content.size()), encoded.substr(0, 8), kWhole, kWhole).end,
            TDriveEnd::kInputUsedUp);
}

// A dictionary beyond the bound is refused unless the item is small
// enough to cut it: a larger one could hold no more than the item.
TEST(LzmaTest, DictionaryBeyondTheBoundOnlyForSmallItems) {
  const std::string content = Text(30000);
  std::string encoded = test::ZipLzma(content);
  const uint32_t huge = uint32_t{1} << 30;
  for (int i = 0; i < 4; ++i) encoded[5 + i] = static_cast<char>(huge >> (8 * i));
  EXPECT_TRUE(Drive(*Lzma(true, content.size()), encoded, kWhole, kWhole).bytes == content);
  EXPECT_EQ(Drive(*Lzma(true, huge), encoded, kWhole, kWhole).end, TDriveEnd::kFailed);
}

// --- The window bound of xz and Zstandard ------------------------------------

// xz's block header: the dictionary code of its one LZMA2 filter, with the
// header's CRC-32 made right again. Code 30 is 128 MiB, 31 is 192 MiB.
std::string XzWithDictionaryCode(const std::string& content, uint8_t code) {
  std::string xz = test::Xz(content, 0);
  constexpr size_t kBlockHeader = 12;
  const size_t headerSize = (static_cast<uint8_t>(xz[kBlockHeader]) + 1) * 4;
  // Flags: one filter, both sizes (numbers of 7 bits a byte) before it.
  EXPECT_EQ(static_cast<uint8_t>(xz[kBlockHeader + 1]), 0xC0);
  size_t at = kBlockHeader + 2;
  for (int size = 0; size < 2; ++size)
    while (xz[at++] & 0x80) {
    }
  // Filter ID 0x21 (LZMA2) with its one properties byte.
  EXPECT_EQ(xz.substr(at, 2), "\x21\x01");
  xz[at + 2] = static_cast<char>(code);
  const size_t crcAt = kBlockHeader + headerSize - 4;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(xz.data() + kBlockHeader),
                          static_cast<uInt>(crcAt - kBlockHeader));
  for (int i = 0; i < 4; ++i) xz[crcAt + i] = static_cast<char>(crc >> (8 * i));
  return xz;
}

// A frame that keeps a window descriptor (no content size): exponent e
// means a window of 2^(10 + e) bytes.
std::string ZstdWithWindowLog(const std::string& content, int windowLog) {
  std::string zstd = test::Zstd(content, false, 10);
  constexpr size_t kDescriptor = 5;
  // Frame header descriptor: no single segment, so a window descriptor.
  EXPECT_EQ(zstd[4] & 0x20, 0);
  zstd[kDescriptor] = static_cast<char>((windowLog - 10) << 3);
  return zstd;
}

// Each stream once with the largest window accepted, once with the next
// size up.
TEST(WindowBoundTest, XzAndZstdRefuseAWindowBeyondTheBound) {
  const std::string content = Text(10000);
  const struct {
    std::unique_ptr<TDecompressor> (*make)();
    std::string within, beyond;
  } cases[] = {
      {MakeXzDecompressor, XzWithDictionaryCode(content, 30), XzWithDictionaryCode(content, 31)},
      {MakeZstdDecompressor, ZstdWithWindowLog(content, 27), ZstdWithWindowLog(content, 28)},
  };
  for (const auto& c : cases) {
    const TDriveOutcome within = Drive(*c.make(), c.within, kWhole, kWhole);
    EXPECT_EQ(within.end, TDriveEnd::kStreamEnd);
    EXPECT_TRUE(within.bytes == content);
    EXPECT_EQ(Drive(*c.make(), c.beyond, kWhole, kWhole).end, TDriveEnd::kFailed);
  }
}

// Only Zstandard's own frames: not a skippable frame, nor a frame of a
// format from before 1.0 (which libzstd may read), and a frame's content
// must have the size its header declares.
TEST(ZstdTest, OwnFramesOnlyAndTheirDeclaredSize) {
  const std::string content = Text(1000);
  const std::string frame = test::Zstd(content);
  const std::string skippable = std::string("\x50\x2a\x4d\x18\x04\x00\x00\x00", 8) + "abcd";
  std::string legacy = frame;
  legacy[0] = '\x27';
  for (const std::string& data : {skippable, legacy})
    EXPECT_EQ(Drive(*MakeZstdDecompressor(), data, 1, kWhole).end, TDriveEnd::kFailed);
  // Content size 6 declared (single segment, one size byte), one empty
  // stored block, no checksum.
  const std::string lying("\x28\xb5\x2f\xfd\x20\x06\x01\x00\x00", 9);
  EXPECT_EQ(Drive(*MakeZstdDecompressor(), lying, kWhole, kWhole).end, TDriveEnd::kFailed);
}

// --- The choice by method ----------------------------------------------------

TEST(MethodDecompressorsTest, OnePerMethodKeptFromItemToItem) {
  TMethodDecompressors methods;
  EXPECT_EQ(methods.For({kMethodStored}), nullptr);
  EXPECT_EQ(methods.For({kMethodDeflate64}), nullptr);
  EXPECT_EQ(methods.For({98}), nullptr);
  TDecompressor* bzip2 = methods.For({kMethodBzip2});
  ASSERT_NE(bzip2, nullptr);
  EXPECT_EQ(methods.For({kMethodBzip2}), bzip2);
  for (const uint16_t method : {kMethodDeflated, kMethodLzma, kMethodXz, kMethodZstd})
    EXPECT_NE(methods.For({method}), nullptr) << method;
  const std::string content = Text(20000);
  const TDriveOutcome lzma = Drive(*methods.For({kMethodLzma, false, content.size()}),
                                   test::ZipLzma(content, false), kWhole, kWhole);
  EXPECT_EQ(lzma.end, TDriveEnd::kStreamEnd);
  EXPECT_TRUE(lzma.bytes == content);
}

TEST(MethodDecompressorsTest, DecodedMethods) {
  for (const uint16_t method : {0, 8, 12, 14, 93, 95}) EXPECT_TRUE(ZADecodesMethod(method));
  for (const uint16_t method : {1, 6, 9, 98, 99}) EXPECT_FALSE(ZADecodesMethod(method));
  // Every method with a decompressor is decoded through it; stored data only
  // copies, and a method without one has none to make.
  TMethodDecompressors methods;
  for (uint16_t method = 1; method < 100; ++method)
    EXPECT_EQ(methods.For({method}) != nullptr, ZADecodesMethod(method)) << method;
}

TEST(MethodDecompressorsTest, NamedMethods) {
  EXPECT_EQ(ZAMethodName(kMethodStored), "Stored");
  EXPECT_EQ(ZAMethodName(kMethodDeflate64), "Deflate64");
  EXPECT_EQ(ZAMethodName(kMethodXz), "XZ");
  EXPECT_EQ(ZAMethodName(98), "PPMd");
  EXPECT_EQ(ZAMethodName(99), "");
}

}  // namespace
}  // namespace morvane
