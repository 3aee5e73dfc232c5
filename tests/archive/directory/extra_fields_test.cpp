/*
 * Feeds hand-built extra-field areas to LoadExtraFields and checks what it leaves in the directory
 * item. Parse puts the area in a stream, loads it into item 0 of a shared directory and records
 * where the stream stopped; the tests then read the item, its raw blocks through Blocks, or the
 * name index of the directory. Two things are checked throughout: what a recognised block changes
 * in the item, and that short or malformed input changes nothing, keeps its raw block and still
 * leaves the stream at the end of the area.
 */
#include "archive/directory/extra_fields.h"

#include <gtest/gtest.h>

#include "archive/directory/dir_array.h"
#include "archive/directory/dir_item.h"
#include "archive/zip_builder.h"
#include "morvane/streams.h"

namespace morvane {
namespace {

using test::ExtraBlock;
using test::Le16;
using test::Le32;
using test::Le64;

std::vector<TZAExtraFieldDataBlock> Blocks(const TDirItem& item) {
  return ExtraFieldBlocks(item.ExtraFields());
}

// Parses an area into a one-item list whose header is given; the area is
// followed by a marker byte so that the stream position after it shows.
class ExtraFieldsTest : public ::testing::Test {
 protected:
  // Reuses the one directory, so a reference returned by an earlier call must not be read after
  // the next call. The default header holds no sentinels and so asks for no Zip64 values.
  TDirItem& Parse(const std::string& area, const TZAZipCentralDir& header = {}) {
    dir_.Clear();
    dir_.SetCount(1);
    dir_.GetItemPtr(0).CentralDir = header;
    dir_.SetItemName(0, u"stored.txt");
    TStringStream stream(area + "!");
    // The length passed leaves out the marker byte, so a parser that reads one byte too many shows
    // as a position past area.size(). The cast limits an area to 65535 bytes.
    LoadExtraFields(stream, static_cast<uint16_t>(area.size()), dir_, 0, "stored.txt");
    endPosition_ = stream.Position();
    return dir_.GetItemPtr(0);
  }

  TZADirArray dir_;
  int64_t endPosition_ = -1;
};

TEST_F(ExtraFieldsTest, AreaTooShortForABlockYieldsNoneAndIsSkipped) {
  // A block head takes four bytes, two for the ID and two for the size, so three bytes can't hold
  // one.
  for (const std::string area : {"a", "ab", "abc"}) {
    EXPECT_TRUE(Blocks(Parse(area)).empty());
    EXPECT_EQ(endPosition_, static_cast<int64_t>(area.size()));
  }
}

TEST_F(ExtraFieldsTest, BlockRunningPastTheAreaIsClipped) {
  // The head claims 100 bytes but one is left. The block is kept with dataSize 1, and the stream
  // stops at 4 + 1 = 5 instead of running on by the claimed size.
  const TDirItem& item = Parse(Le16(0x1234) + Le16(100) + "x");
  ASSERT_EQ(Blocks(item).size(), 1u);
  EXPECT_EQ(Blocks(item)[0].headerID, 0x1234);
  EXPECT_EQ(Blocks(item)[0].dataSize, 1);
  EXPECT_EQ(Blocks(item)[0].pData, std::vector<unsigned char>{'x'});
  EXPECT_EQ(endPosition_, 5);
}

TEST_F(ExtraFieldsTest, UnknownBlocksAreKeptInOrderAndTrailingBytesSkipped) {
  const TDirItem& item = Parse(ExtraBlock(0x5455, "time!") + ExtraBlock(0x7875, "ux") + "zz");
  ASSERT_EQ(Blocks(item).size(), 2u);
  EXPECT_EQ(Blocks(item)[0].headerID, 0x5455);
  EXPECT_EQ(Blocks(item)[1].headerID, 0x7875);
  EXPECT_EQ(Blocks(item)[1].dataSize, 2);
  EXPECT_EQ(endPosition_, 9 + 6 + 2);
}

TEST_F(ExtraFieldsTest, Zip64ValuesFollowTheSentinelsOfTheHeader) {
  TZAZipCentralDir compOnly;
  // Zip64 values are present only for header fields that hold a sentinel. With compSize alone set,
  // the single value belongs to it, although uncompSize would come first if both were set.
  compOnly.compSize = kSentinel32;
  const TDirItem& a = Parse(ExtraBlock(0x0001, Le64(0x123456789LL)), compOnly);
  EXPECT_TRUE(a.bHugeFile);
  EXPECT_EQ(a.Zip64ExtInfo().compSize, 0x123456789LL);
  EXPECT_EQ(a.Zip64ExtInfo().uncompSize, 0);
  EXPECT_EQ(a.CompressedSize(), 0x123456789LL);
  // The block is kept in full even though it was interpreted.
  EXPECT_EQ(Blocks(a)[0].dataSize, 8);

  TZAZipCentralDir all;
  all.unCompSize = all.compSize = all.relOffsetLH = kSentinel32;
  all.diskNumberStart = kSentinel16;
  // With all four sentinels the order is uncompressed size, compressed size, offset, then disk
  // number: 8 + 8 + 8 + 4 = 28 bytes. 70000 exceeds 16 bits, which shows that the disk number is
  // read as 32.
  const TDirItem& b = Parse(ExtraBlock(0x0001, Le64(1) + Le64(2) + Le64(3) + Le32(70000)), all);
  EXPECT_EQ(b.Zip64ExtInfo().uncompSize, 1);
  EXPECT_EQ(b.Zip64ExtInfo().compSize, 2);
  EXPECT_EQ(b.Zip64ExtInfo().relOffsetLH, 3);
  EXPECT_EQ(b.Zip64ExtInfo().diskNumberStart, 70000u);
}

TEST_F(ExtraFieldsTest, Zip64ValueThatDoesNotFitIsNotTakenButMarksHugeFile) {
  TZAZipCentralDir header;
  header.unCompSize = header.compSize = kSentinel32;
  // Two sentinels ask for 16 bytes and the block has 12. The first value is taken; the four bytes
  // left over can't fill compSize, which stays 0.
  const TDirItem& item = Parse(ExtraBlock(0x0001, Le64(5) + Le32(6)), header);
  EXPECT_EQ(item.Zip64ExtInfo().uncompSize, 5);
  EXPECT_EQ(item.Zip64ExtInfo().compSize, 0);
  EXPECT_TRUE(item.bHugeFile);
  EXPECT_TRUE(Parse(ExtraBlock(0x0001, "")).bHugeFile);
}

// Builds the seven data bytes of the AES field: version (2), vendor "AE" (2), strength (1) and the
// real compression method (2).
std::string AesData(uint8_t strength, uint16_t method) {
  return Le16(2) + "AE" + std::string(1, static_cast<char>(strength)) + Le16(method);
}

TEST_F(ExtraFieldsTest, AesFieldSetsAlgorithmAndRealMethod) {
  struct Case {
    uint8_t strength;
    TZACryptoAlgorithm expected;
  } cases[] = {{1, caAES_128}, {2, caAES_192}, {3, caAES_256}, {4, caPkzipClassic}};
  // Strength 4 lies outside the known 1 to 3: the algorithm stays at caPkzipClassic, yet the
  // method is still taken from the field.
  for (const Case& c : cases) {
    const TDirItem& item = Parse(ExtraBlock(0x9901, AesData(c.strength, 8)));
    EXPECT_EQ(item.ZAEncryptionAlgorithm, c.expected) << int(c.strength);
    EXPECT_EQ(item.CompressionMethod, 8) << int(c.strength);
  }
}

TEST_F(ExtraFieldsTest, AesFieldIgnoredWhenShortOrOwnFormat) {
  // Six of the seven bytes cut the method in half, so nothing is applied and CompressionMethod
  // stays 0.
  EXPECT_EQ(Parse(ExtraBlock(0x9901, AesData(3, 8).substr(0, 6))).CompressionMethod, 0);
  TZAZipCentralDir own;
  // An extract version equal to ZAVersion marks the item as the engine's own format. The AES block
  // is then kept raw but not applied.
  own.extractVersion = ZAVersion;
  const TDirItem& item = Parse(ExtraBlock(0x9901, AesData(3, 8)), own);
  EXPECT_EQ(item.ZAEncryptionAlgorithm, caPkzipClassic);
  EXPECT_EQ(item.CompressionMethod, 0);
  EXPECT_EQ(Blocks(item).size(), 1u);
}

TEST_F(ExtraFieldsTest, UnicodeNameFieldRenamesTheItemWhenWellFormed) {
  EXPECT_EQ(Parse(test::UnicodeNameField(u"Größe/файл.txt")).Name(), u"Größe/файл.txt");
  // Only the ASCII letters fold; the stored name is no longer indexed.
  int32_t itemNo = -1;
  EXPECT_TRUE(dir_.FileExists(u"GRöße/файл.TXT", itemNo));
  EXPECT_FALSE(dir_.FileExists(u"GRÖSSE/файл.txt", itemNo));
  EXPECT_FALSE(dir_.FileExists(u"stored.txt", itemNo));
  EXPECT_EQ(Parse(test::UnicodeNameField(u"")).Name(), u"");
}

TEST_F(ExtraFieldsTest, MalformedUnicodeNameFieldsAreIgnored) {
  // The explicit lengths matter: built from the bare literal, a string would end at its first zero
  // byte. Three units need six bytes and four are given; 0xFFFFFFFF reads as -1.
  const std::string cases[] = {
      Le32(0x5843554E) + Le32(3) + std::string("a\0b\0", 4),  // fewer than 2N bytes
      Le32(0x5843554E) + Le32(0xFFFFFFFF),                    // negative length
      Le32(0x12345678) + Le32(1) + std::string("a\0", 2),     // other signature
      Le32(0x5843554E),                                       // head cut short
  };
  for (const std::string& data : cases) {
    const TDirItem& item = Parse(ExtraBlock(0x554E, data));
    EXPECT_EQ(item.Name(), u"stored.txt");
    EXPECT_EQ(Blocks(item).size(), 1u);
  }
}

TEST_F(ExtraFieldsTest, UnicodePathFieldRenamesOnlyWhenMadeForTheStoredName) {
  EXPECT_EQ(Parse(test::UnicodePathField("stored.txt", "caf\xC3\xA9.txt")).Name(),
            u"caf\u00E9.txt");
  int32_t itemNo = -1;
  EXPECT_TRUE(dir_.FileExists(u"CAF\u00E9.txt", itemNo));
  // A tool renamed the item and left the field behind: the stored name wins.
  EXPECT_EQ(Parse(test::UnicodePathField("old.txt", "caf\xC3\xA9.txt")).Name(), u"stored.txt");
}

struct TimeCase {
  const char* testName;
  std::string area;
  int64_t modTime;  // kNoModTime: none taken
};

class TimeFieldTest : public ExtraFieldsTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(TimeFieldTest, SetsTheExactModificationTime) {
  const TDirItem& item = Parse(GetParam().area);
  EXPECT_EQ(item.ModTimeUtc(), GetParam().modTime);
  EXPECT_EQ(endPosition_, static_cast<int64_t>(GetParam().area.size()));
}

// 2021-03-04 05:06:07 UTC, in Unix seconds and as a FILETIME.
constexpr int64_t kTime = 1614834367;
// A FILETIME counts 100 ns ticks from 1601, which lies 11644473600 seconds before 1970. The extra
// 1234567 ticks are about 0.12 s and must be dropped, as the tests expect exactly kTime.
const std::string kFileTime = Le64((kTime + 11644473600ULL) * 10000000ULL + 1234567);

// In the timestamp field, bit 0 of the flag byte announces the modification time; flags 0x06 lack
// it, so the four bytes that follow are not taken for one. The NTFS field has a reserved word of
// four bytes, then tagged attributes; tag 1 needs 24 bytes for three times, and other tags are
// stepped over by their size.
INSTANTIATE_TEST_SUITE_P(
    Fields, TimeFieldTest,
    ::testing::Values(
        TimeCase{"TimestampCentral", test::TimestampField(kTime), kTime},
        TimeCase{"TimestampLocalWithAccessTime",
                 ExtraBlock(0x5455, std::string("\x03") + Le32(kTime) + Le32(kTime + 50)), kTime},
        TimeCase{"TimestampBefore1970", test::TimestampField(-86400), -86400},
        TimeCase{"TimestampWithoutModTime", ExtraBlock(0x5455, std::string("\x06") + Le32(kTime)),
                 kNoModTime},
        TimeCase{"TimestampCutShort", ExtraBlock(0x5455, std::string("\x01") + Le16(1)),
                 kNoModTime},
        TimeCase{"NtfsTimes",
                 ExtraBlock(0x000A, Le32(0) + Le16(1) + Le16(24) + kFileTime + Le64(0) + Le64(0)),
                 kTime},
        TimeCase{"NtfsTimesAfterAnotherTag",
                 ExtraBlock(0x000A, Le32(0) + Le16(7) + Le16(2) + "ab" + Le16(1) + Le16(24) +
                                        kFileTime + Le64(0) + Le64(0)),
                 kTime},
        TimeCase{"NtfsAttributeRunningPastTheField",
                 ExtraBlock(0x000A, Le32(0) + Le16(1) + Le16(24) + kFileTime), kNoModTime},
        TimeCase{"NtfsTagWithoutRoomForATime",
                 ExtraBlock(0x000A, Le32(0) + Le16(1) + Le16(4) + "abcd"), kNoModTime},
        TimeCase{"NtfsReservedWordOnly", ExtraBlock(0x000A, Le16(0)), kNoModTime},
        TimeCase{"NoTimeField", ExtraBlock(0x7875, "ux"), kNoModTime}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.testName); });

}  // namespace
}  // namespace morvane
