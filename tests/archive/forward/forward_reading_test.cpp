// The parts of reading an archive forward: the source that can step back,
// the data descriptor's forms, the Zip64 sizes an item gets from one, and
// the archive read through an input that hands out a few bytes at a time,
// as a pipe may.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/crypto/aes_crypto_transform.h"
#include "archive/decode/decoding_harness.h"
#include "archive/directory/dir_array.h"
#include "archive/directory/item_text.h"
#include "archive/forward/data_descriptor.h"
#include "archive/forward/forward_archive.h"
#include "archive/forward/forward_input.h"
#include "archive/forward/forward_item_data.h"
#include "archive/forward/forward_source.h"
#include "archive/zip_builder.h"
#include "morvane/exception.h"
#include "morvane/platform.h"
#include "morvane/streams.h"
#include "morvane/utf.h"
#include "morvane/zip.h"
#include "test_data.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::Le16;
using test::Le32;
using test::Le64;

// Bytes handed out 1 to `most` at a time, the count cycling.
class TrickleInput : public TForwardInput {
 public:
  TrickleInput(std::string bytes, int64_t most) : bytes_(std::move(bytes)), most_(most) {}
  int64_t Read(unsigned char* Buffer, int64_t Count) override {
    turn_ = turn_ % most_ + 1;
    const int64_t n = std::min({Count, turn_, std::ssize(bytes_) - at_});
    std::copy_n(bytes_.data() + at_, n, Buffer);
    at_ += n;
    return n;
  }

 private:
  const std::string bytes_;
  const int64_t most_;
  int64_t at_ = 0;
  int64_t turn_ = 0;
};

std::string Counting(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

// Bytes that deflate hardly shrinks.
std::string Noise(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string Taken(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// --- The source -------------------------------------------------------------

TEST(ForwardSourceTest, PeeksReadsAndStepsBackAcrossItsRefills) {
  const std::string bytes = Counting(3 * TForwardSource::kCapacity);
  TrickleInput input(bytes, 4096);
  TForwardSource source(input);
  // A peek shows as much as asked, however little each read hands out.
  EXPECT_EQ(Taken(source.Peek(1000)), bytes.substr(0, 1000));
  std::string read(TForwardSource::kCapacity + 12345, '\0');
  ASSERT_TRUE(source.ReadFully(reinterpret_cast<unsigned char*>(read.data()), std::ssize(read)));
  EXPECT_EQ(read, bytes.substr(0, read.size()));
  const int64_t at = source.Position();
  // kKept bytes behind the position are always there to step back to.
  EXPECT_LE(source.Earliest(), at - TForwardSource::kKept);
  source.StepTo(at - TForwardSource::kKept);
  EXPECT_EQ(Taken(source.Peek(64)),
            bytes.substr(static_cast<size_t>(at - TForwardSource::kKept), 64));
  ASSERT_TRUE(source.Skip(std::ssize(bytes) - source.Position() - 10));
  EXPECT_EQ(Taken(source.Peek(100)), bytes.substr(bytes.size() - 10));
  EXPECT_FALSE(source.Skip(11));
  EXPECT_TRUE(source.AtEnd());
  unsigned char byte = 0;
  EXPECT_EQ(source.Read(&byte, 1), 0);
}

// --- Data descriptors ---------------------------------------------------------

struct DescriptorCase {
  const char* name;
  std::string bytes;  // at the end of the data
  bool atEnd;
  TDescriptorFit fit;
  std::optional<int64_t> length;  // of the form taken; nullopt: none fits
};

TDescriptorFit Fit(int64_t compressed, bool zip64First = false, bool signedOnly = false,
                   std::optional<uint32_t> crc = std::nullopt) {
  TDescriptorFit fit;
  fit.Compressed = compressed;
  fit.Crc32 = crc;
  fit.SignedOnly = signedOnly;
  fit.Zip64First = zip64First;
  return fit;
}

const std::string kNextHeader = Le32(0x04034B50);
const std::string kSigned = Le32(0x08074B50);

const DescriptorCase kDescriptorCases[] = {
    {"Signed32", kSigned + Le32(7) + Le32(5) + Le32(9) + kNextHeader, false, Fit(5), 16},
    {"Signed64", kSigned + Le32(7) + Le64(5) + Le64(9) + kNextHeader, false, Fit(5), 24},
    {"Unsigned32", Le32(7) + Le32(5) + Le32(9) + kNextHeader, false, Fit(5), 12},
    {"Unsigned64", Le32(7) + Le64(5) + Le64(9) + Le32(0x02014B50), false, Fit(5), 20},
    {"AtTheEndOfTheStream", kSigned + Le32(7) + Le32(5) + Le32(9), true, Fit(5), 16},
    // An empty entry of 2 bytes of deflate: the 32-bit form's sizes read as
    // the 64-bit form's too, but only one is followed by a record.
    {"EmptyEntryTellsItsFormByWhatFollows", kSigned + Le32(0) + Le64(2) + Le64(0) + kNextHeader,
     false, Fit(2), 24},
    {"Zip64FirstWhenTheLocalHeaderHadItsField",
     kSigned + Le32(0) + Le32(2) + Le32(0) + Le32(0) + Le32(0), true, Fit(2, true), 24},
    {"OtherCompressedSize", kSigned + Le32(7) + Le32(6) + Le32(9) + kNextHeader, false, Fit(5),
     std::nullopt},
    {"SignedOnlyRefusesAnUnsignedOne", Le32(7) + Le32(5) + Le32(9) + kNextHeader, false,
     Fit(5, false, true), std::nullopt},
    {"OtherCrc", kSigned + Le32(7) + Le32(5) + Le32(9) + kNextHeader, false,
     Fit(5, false, false, 8), std::nullopt},
};

class DescriptorTest : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(DescriptorTest, TakesTheFormThatFits) {
  const DescriptorCase& c = GetParam();
  const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
  const std::optional<TDataDescriptor> found =
      FittingDescriptor({bytes, c.bytes.size()}, c.atEnd, c.fit);
  ASSERT_EQ(found.has_value(), c.length.has_value());
  if (!found) return;
  EXPECT_EQ(found->Length, *c.length);
  EXPECT_EQ(found->CompressedSize, c.fit.Compressed);
}

INSTANTIATE_TEST_SUITE_P(Forms, DescriptorTest, ::testing::ValuesIn(kDescriptorCases),
                         [](const auto& c) { return std::string(c.param.name); });

// Sizes of 4 GiB or more go into a Zip64 field of the item's extra-field
// area, which keeps its other fields and its name.
TEST(ItemSizesTest, SizesOf4GiBOrMoreBecomeTheItemsZip64Field) {
  TZADirArray list;
  list.SetCount(1);
  std::u16string scratch;
  const std::string timestamp = test::TimestampField(1700000000);
  const std::string zeroSizes = test::ExtraBlock(0x0001, Le64(0) + Le64(0));
  list.GetItemPtr(0).CentralDir.compSize = 0xFFFFFFFF;
  list.GetItemPtr(0).CentralDir.unCompSize = 0xFFFFFFFF;
  SetCentralDirItemText(list, 0, "big.bin", zeroSizes + timestamp, {}, Platform::Default(), {},
                        scratch);
  const int64_t big = int64_t{5} << 30;
  SetItemSizes(list, 0, 0x1234, 1000, big);
  const TDirItem& item = list.GetItemPtr(0);
  EXPECT_EQ(item.CompressedSize(), 1000);
  EXPECT_EQ(item.UncompressedSize(), big);
  EXPECT_EQ(item.CentralDir.crc32, 0x1234u);
  EXPECT_EQ(item.ModTimeUtc(), 1700000000);
  EXPECT_EQ(item.Name(), u"big.bin");
  SetItemSizes(list, 0, 0, 10, 20);
  EXPECT_EQ(list.GetItemPtr(0).UncompressedSize(), 20);
  EXPECT_EQ(list.GetItemPtr(0).ExtraFields(), timestamp);
}

// --- An AES entry whose end only decoding finds -----------------------------------

// An AES-256 entry's data as a writer lays it out: start block, encrypted
// data, end block.
std::string EncryptAes(const std::string& plain) {
  TAESCryptoTransform writer(256, TAESCryptoTransform::kVendorVersionAE2, 8);
  writer.Initialize(TCryptoTransformMode::Encryption, TDirItem{});
  writer.GenerateKey("secret");
  std::string data = plain;
  auto* bytes = reinterpret_cast<unsigned char*>(data.data());
  writer.EncryptBuffer(bytes, 0, static_cast<int32_t>(data.size()), bytes, 0);
  const std::vector<unsigned char> start = writer.GetFileStorageStartBlock();
  const std::vector<unsigned char> end = writer.GetFileStorageEndBlock();
  return std::string(start.begin(), start.end()) + data + std::string(end.begin(), end.end());
}

// A deflated AES entry with a data descriptor, as bsdtar writes one to a
// pipe, whose deflate data takes several of the decoder's passes: each pass
// is authenticated only once the next proves it data, and what follows the
// end of the deflate stream (the code, the descriptor) never is.
TEST(ForwardAesTest, AuthenticatesExactlyTheDataBeforeTheEndOfTheStream) {
  const std::string plain = Noise(3 << 20);
  const std::string deflate = test::RawDeflate(plain, 1);
  ASSERT_GT(deflate.size(), 2u * (1 << 20));
  const std::string data = EncryptAes(deflate);
  const std::string aesField = test::ExtraBlock(0x9901, Le16(2) + "AE" + '\x03' + Le16(8));
  std::string archive = Le32(0x04034B50) + Le16(51) + Le16(0x0009) + Le16(99) + Le16(0) + Le16(0) +
                        Le32(0) + Le32(0) + Le32(0) + Le16(7) +
                        Le16(static_cast<uint16_t>(aesField.size())) + "big.bin" + aesField;
  const size_t dataAt = archive.size();
  archive += data + Le32(0x08074B50) + Le32(0) + Le32(static_cast<uint32_t>(data.size())) +
             Le32(static_cast<uint32_t>(plain.size()));
  for (const bool tampered : {false, true}) {
    std::string bytes = archive;
    if (tampered) bytes[dataAt + data.size() / 2] ^= 1;
    TrickleInput input(bytes, 65536);
    TForwardSource source(input);
    TForwardArchive forward(Platform::Default(), source, {});
    ASSERT_TRUE(forward.Next());
    TMemoryStream out;
    TMethodDecompressors decompressors;
    test::RecordingEvents events;
    events.password = "secret";
    const TDecodeOutcome outcome = forward.Decode(0, out, decompressors, events, 0, 0);
    EXPECT_EQ(outcome.Intact, !tampered);
    if (!tampered) {
      EXPECT_EQ(test::Contents(out), plain);
    }
    EXPECT_EQ(forward.Item().UncompressedSize(), static_cast<int64_t>(plain.size()));
    EXPECT_FALSE(forward.Next());
  }
}

// --- The archive, a few bytes at a time ----------------------------------------

std::vector<fs::path> StreamFixtures() {
  std::vector<fs::path> archives;
  for (const auto& entry : fs::directory_iterator(test::TestData() / "fixtures" / "stream"))
    archives.push_back(entry.path());
  std::sort(archives.begin(), archives.end());
  return archives;
}

class TrickledArchiveTest : public ::testing::TestWithParam<fs::path> {};

// Every entry of a fixture decodes from a trickle as the seekable reader
// reads it, and the central directory confirms what the stream held.
TEST_P(TrickledArchiveTest, DecodesEveryEntryAsTheReaderReadsIt) {
  zip::Reader reader(GetParam());
  zip::Options options;
  options.password = [](const zip::Entry&) { return std::optional<std::string>("secret"); };
  std::vector<std::string> expected;
  for (const zip::Entry& e : reader)
    if (!e.is_dir()) expected.push_back(reader.read(e, options));

  TrickleInput input(test::ReadFile(GetParam()), 7);
  TForwardSource source(input);
  TForwardArchive archive(Platform::Default(), source, {});
  TMethodDecompressors decompressors;
  test::RecordingEvents events;
  events.password = "secret";
  std::vector<std::string> decoded;
  while (archive.Next()) {
    if (archive.Item().IsFolder()) continue;
    TMemoryStream out;
    const TDecodeOutcome outcome = archive.Decode(0, out, decompressors, events, 0, 0);
    EXPECT_TRUE(outcome.Intact) << ToUtf8(archive.Item().Name());
    decoded.push_back(test::Contents(out));
  }
  EXPECT_EQ(decoded, expected);
  const std::vector<TForwardNotice> notices = archive.TakeNotices();
  const bool brokenEnd = GetParam().filename() == "infozip_zip64.zip";
  EXPECT_EQ(notices.size(), brokenEnd ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Makers, TrickledArchiveTest, ::testing::ValuesIn(StreamFixtures()),
                         [](const auto& c) { return c.param.stem().string(); });

}  // namespace
}  // namespace morvane
