// The on-disk records of the ZIP format that the engine reads, and the
// in-memory forms of the extra fields it interprets. Integers on disk are
// little-endian; each record is decoded field by field from its bytes, never
// by overlaying a packed struct.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace morvane {

constexpr uint32_t ZipFileHeaderSignature = 0x04034B50;
constexpr uint32_t ZipCentralDirSignature = 0x02014B50;
constexpr uint32_t ZipCentralDirEndSignature = 0x06054B50;
constexpr uint32_t Zip64CentralDirEndSignature = 0x06064B50;
constexpr uint32_t Zip64CentralDirEndLocatorSignature = 0x07064B50;
constexpr uint32_t ZipDataDescriptorSignature = 0x08074B50;
// The digital signature record that may close a central directory.
constexpr uint32_t ZipDigitalSignatureSignature = 0x05054B50;
// Local header signature of the component's own (non-ZIP) format.
constexpr uint32_t ZAFileHeaderSignature = 0x05045C61;
constexpr uint32_t ZACentralDirSignature = 0x03025C61;
constexpr uint32_t ZACentralDirEndSignature = 0x06054141;

constexpr int ZAZipFileHeaderSize = 30;
constexpr int ZAZipCentralDirSize = 46;
constexpr int ZAZipCentralDirEndSize = 22;
constexpr int ZAZip64CentralDirEndSize = 56;
constexpr int ZAZip64CentralDirEndLocatorSize = 20;
constexpr int ZAZipDataDescriptorSize = 16;

constexpr uint16_t Zip64ExtraFieldHeaderID = 0x0001;
constexpr uint16_t AesExtraFieldHeaderID = 0x9901;
constexpr uint16_t UnicodeExtraFieldHeaderID = 0x554E;
constexpr uint32_t UnicodeAdditionalSignature = 0x5843554E;
// Fields written by tools on Unix and Windows that the reader also takes:
// Info-ZIP's Unicode Path (version, CRC-32 of the stored name, UTF-8 name),
// the extended timestamp (flags, then Unix times) and NTFS times (reserved
// word, then tagged attributes; tag 1 holds FILETIMEs).
constexpr uint16_t InfoZipUnicodePathHeaderID = 0x7075;
constexpr uint16_t ExtendedTimestampHeaderID = 0x5455;
constexpr uint16_t NtfsExtraFieldHeaderID = 0x000A;

// Version words: items at or above ZAVersion are the component's own format.
constexpr uint16_t ZAVersion = 0x4114;
constexpr uint16_t ZA64Version = 0x412D;
constexpr uint16_t ZipVersion = 20;
constexpr uint16_t Zip64Version = 45;

// General purpose flag bits the reader looks at.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagUtf8 = 0x0800;

constexpr uint16_t kSentinel16 = 0xFFFF;
constexpr uint32_t kSentinel32 = 0xFFFFFFFF;

struct TZAZipCentralDirEnd {
  uint32_t signature = 0;
  uint16_t diskNumber = 0;
  uint16_t startDiskNumber = 0;
  uint16_t entriesOnDisk = 0;
  uint16_t entriesCentralDir = 0;
  uint32_t centralDirSize = 0;
  uint32_t offsetStartDir = 0;
  uint16_t commentLength = 0;

  // Decodes the 22 bytes at p.
  static TZAZipCentralDirEnd Decode(const unsigned char* p);
};

struct TZAZip64CentralDirEndLocator {
  uint32_t signature = 0;
  uint32_t startDiskNumber = 0;
  int64_t offsetStartDirEnd = 0;
  uint32_t totalNumberOfDisks = 0;

  // Decodes the 20 bytes at p.
  static TZAZip64CentralDirEndLocator Decode(const unsigned char* p);
};

struct TZAZip64CentralDirEnd {
  uint32_t signature = 0;
  int64_t centralDirEndSize = 0;
  uint16_t versionMadeBy = 0;
  uint16_t versionNeededToExtract = 0;
  uint32_t diskNumber = 0;
  uint32_t startDiskNumber = 0;
  int64_t entriesOnDisk = 0;
  int64_t entriesCentralDir = 0;
  int64_t centralDirSize = 0;
  int64_t offsetStartDir = 0;

  // Decodes the 56 bytes at p.
  static TZAZip64CentralDirEnd Decode(const unsigned char* p);
};

struct TZAZipCentralDir {
  uint32_t signature = 0;
  uint16_t versionMadeBy = 0;
  uint16_t extractVersion = 0;
  uint16_t genPurposeFlag = 0;
  uint16_t compMethod = 0;
  uint16_t lastModTime = 0;
  uint16_t lastModDate = 0;
  uint32_t crc32 = 0;
  uint32_t compSize = 0;
  uint32_t unCompSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  uint16_t commentLength = 0;
  uint16_t diskNumberStart = 0;
  uint16_t internalAttr = 0;
  uint32_t externalAttr = 0;
  uint32_t relOffsetLH = 0;

  // Decodes the 46 bytes at p.
  static TZAZipCentralDir Decode(const unsigned char* p);
};

struct TZAZipFileHeader {
  uint32_t signature = 0;
  uint16_t extractVersion = 0;
  uint16_t genPurposeFlag = 0;
  uint16_t compMethod = 0;
  uint16_t lastModTime = 0;
  uint16_t lastModDate = 0;
  uint32_t crc32 = 0;
  uint32_t compSize = 0;
  uint32_t unCompSize = 0;
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;

  // Decodes the 30 bytes at p.
  static TZAZipFileHeader Decode(const unsigned char* p);
};

struct TZAZipDataDescriptor {
  uint32_t Signature = 0;
  uint32_t crc32 = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;

  // Decodes the 16 bytes at p.
  static TZAZipDataDescriptor Decode(const unsigned char* p);
};

// One extra-field block of an entry; owns a copy of exactly dataSize bytes.
struct TZAExtraFieldDataBlock {
  uint16_t headerID = 0;
  uint16_t dataSize = 0;
  std::vector<unsigned char> pData;
};

struct TZAZip64ExtendedInfo {
  int64_t uncompSize = 0;
  int64_t compSize = 0;
  int64_t relOffsetLH = 0;
  uint32_t diskNumberStart = 0;
};

// Little-endian readers for record decoding.
inline uint16_t GetLE16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetLE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int64_t GetLE64(const unsigned char* p) {
  return static_cast<int64_t>(GetLE32(p) | (static_cast<uint64_t>(GetLE32(p + 4)) << 32));
}

}  // namespace morvane
