/*
 * Builds ZIP directory records as raw bytes and checks what the Decode functions read from them.
 * Each test joins little-endian pieces in the order of the record's fields, hands the string's
 * bytes to Decode and compares the members one by one. The order and width of the pieces are the
 * layout under test, so a piece added, dropped or resized moves the fields behind it.
 */
#include "archive/directory/zip_records.h"

#include <gtest/gtest.h>

#include "archive/zip_builder.h"

namespace morvane {
namespace {

using test::Le16;
using test::Le32;
using test::Le64;

// The result points into s and copies nothing, so s must outlive its use; the tests keep each
// record in a named string.
const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Every field gets a distinct value, so a field read from the wrong offset
// or with the wrong width shows.
TEST(ZipRecordsTest, CentralDirHeaderFieldsComeFromTheirOffsets) {
  const std::string b = Le32(0x02014B50) + Le16(0x0314) + Le16(0x0A14) + Le16(0x0809) + Le16(8) +
                        Le16(0x1234) + Le16(0x5678) + Le32(0xCAFEBABE) + Le32(0x11223344) +
                        Le32(0x55667788) + Le16(7) + Le16(9) + Le16(11) + Le16(0xFFFF) +
                        Le16(0x0102) + Le32(0x81ED0020) + Le32(0xFFFFFFFF);
  // Decode receives a bare pointer without a length, so a record built too short has to stop the
  // test here, before it is read.
  ASSERT_EQ(b.size(), 46u);
  const TZAZipCentralDir d = TZAZipCentralDir::Decode(Bytes(b));
  EXPECT_EQ(d.signature, ZipCentralDirSignature);
  EXPECT_EQ(d.versionMadeBy, 0x0314);
  EXPECT_EQ(d.extractVersion, 0x0A14);
  EXPECT_EQ(d.genPurposeFlag, 0x0809);
  EXPECT_EQ(d.compMethod, 8);
  EXPECT_EQ(d.lastModTime, 0x1234);
  EXPECT_EQ(d.lastModDate, 0x5678);
  EXPECT_EQ(d.crc32, 0xCAFEBABE);
  EXPECT_EQ(d.compSize, 0x11223344u);
  EXPECT_EQ(d.unCompSize, 0x55667788u);
  EXPECT_EQ(d.nameLength, 7);
  EXPECT_EQ(d.extraLength, 9);
  EXPECT_EQ(d.commentLength, 11);
  EXPECT_EQ(d.diskNumberStart, 0xFFFF);
  EXPECT_EQ(d.internalAttr, 0x0102);
  EXPECT_EQ(d.externalAttr, 0x81ED0020u);
  // The 32-bit sentinel comes through as stored; Decode puts no Zip64 value in its place.
  EXPECT_EQ(d.relOffsetLH, kSentinel32);
}

TEST(ZipRecordsTest, LocalHeaderAndDataDescriptorFields) {
  const std::string h = Le32(0x04034B50) + Le16(45) + Le16(0x0808) + Le16(99) + Le16(1) + Le16(2) +
                        Le32(3) + Le32(4) + Le32(5) + Le16(6) + Le16(260);
  const TZAZipFileHeader l = TZAZipFileHeader::Decode(Bytes(h));
  EXPECT_EQ(l.signature, ZipFileHeaderSignature);
  EXPECT_EQ(l.extractVersion, 45);
  EXPECT_EQ(l.genPurposeFlag, 0x0808);
  EXPECT_EQ(l.compMethod, 99);
  EXPECT_EQ(l.lastModTime, 1);
  EXPECT_EQ(l.lastModDate, 2);
  EXPECT_EQ(l.crc32, 3u);
  EXPECT_EQ(l.compSize, 4u);
  EXPECT_EQ(l.unCompSize, 5u);
  EXPECT_EQ(l.nameLength, 6);
  // 260 is 0x0104, stored as 04 01: a read of one byte would give 4.
  EXPECT_EQ(l.extraLength, 260);

  const std::string dd = Le32(0x08074B50) + Le32(0xDEADBEEF) + Le32(10) + Le32(20);
  const TZAZipDataDescriptor d = TZAZipDataDescriptor::Decode(Bytes(dd));
  EXPECT_EQ(d.Signature, ZipDataDescriptorSignature);
  EXPECT_EQ(d.crc32, 0xDEADBEEF);
  EXPECT_EQ(d.compressedSize, 10u);
  EXPECT_EQ(d.uncompressedSize, 20u);
}

TEST(ZipRecordsTest, EndRecordsKeepSentinelsAndSixtyFourBitValues) {
  const std::string e = Le32(0x06054B50) + Le16(3) + Le16(2) + Le16(0xFFFF) + Le16(0xFFFF) +
                        Le32(0xFFFFFFFF) + Le32(0x01020304) + Le16(65535);
  const TZAZipCentralDirEnd end = TZAZipCentralDirEnd::Decode(Bytes(e));
  EXPECT_EQ(end.diskNumber, 3);
  EXPECT_EQ(end.startDiskNumber, 2);
  EXPECT_EQ(end.entriesOnDisk, 0xFFFF);
  EXPECT_EQ(end.entriesCentralDir, 0xFFFF);
  EXPECT_EQ(end.centralDirSize, kSentinel32);
  // Four different bytes, so a wrong byte order shows: reversed, the value would be 0x04030201.
  EXPECT_EQ(end.offsetStartDir, 0x01020304u);
  EXPECT_EQ(end.commentLength, 65535);

  const std::string loc = Le32(0x07064B50) + Le32(7) + Le64(0x123456789ABULL) + Le32(8);
  const TZAZip64CentralDirEndLocator l = TZAZip64CentralDirEndLocator::Decode(Bytes(loc));
  EXPECT_EQ(l.startDiskNumber, 7u);
  // The value needs more than 32 bits; cut to 32 it would be 0x456789AB.
  EXPECT_EQ(l.offsetStartDirEnd, 0x123456789ABLL);
  EXPECT_EQ(l.totalNumberOfDisks, 8u);

  const std::string z = Le32(0x06064B50) + Le64(44) + Le16(45) + Le16(46) + Le32(1) + Le32(2) +
                        Le64(70000) + Le64(0x100000001ULL) + Le64(0x200000000ULL) +
                        Le64(0xFFFFFFFFFFFFFFFFULL);
  const TZAZip64CentralDirEnd z64 = TZAZip64CentralDirEnd::Decode(Bytes(z));
  // The record's size field leaves out its first 12 bytes, signature and size itself: the 56 bytes
  // built above give 44.
  EXPECT_EQ(z64.centralDirEndSize, 44);
  EXPECT_EQ(z64.versionMadeBy, 45);
  EXPECT_EQ(z64.versionNeededToExtract, 46);
  EXPECT_EQ(z64.diskNumber, 1u);
  EXPECT_EQ(z64.startDiskNumber, 2u);
  EXPECT_EQ(z64.entriesOnDisk, 70000);
  // Cut to 32 bits, this value would be 1 and the next one 0.
  EXPECT_EQ(z64.entriesCentralDir, 0x100000001LL);
  EXPECT_EQ(z64.centralDirSize, 0x200000000LL);
  // The 64-bit sentinel has all bits set and compares equal to -1.
  EXPECT_EQ(z64.offsetStartDir, -1);
}

}  // namespace
}  // namespace morvane
