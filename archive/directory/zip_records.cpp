/*
 * Turns the raw bytes of ZIP records into structs, reading each integer at its fixed offset in
 * little-endian order, whatever the host's byte order or struct padding. Signatures are copied,
 * not checked, and 16- and 32-bit sentinel values pass through unchanged, so judging both is left
 * to the caller. The caller must also supply the record's full fixed size, as no length is passed
 * in.
 */
#include "archive/directory/zip_records.h"

namespace morvane {

TZAZipCentralDirEnd TZAZipCentralDirEnd::Decode(const unsigned char* p) {
  TZAZipCentralDirEnd r;
  // Bytes 50 4B 05 06 give 0x06054B50, which is ZipCentralDirEndSignature.
  r.signature = GetLE32(p);
  r.diskNumber = GetLE16(p + 4);
  r.startDiskNumber = GetLE16(p + 6);
  r.entriesOnDisk = GetLE16(p + 8);
  r.entriesCentralDir = GetLE16(p + 10);
  r.centralDirSize = GetLE32(p + 12);
  r.offsetStartDir = GetLE32(p + 16);
  r.commentLength = GetLE16(p + 20);
  return r;
}

TZAZip64CentralDirEndLocator TZAZip64CentralDirEndLocator::Decode(const unsigned char* p) {
  TZAZip64CentralDirEndLocator r;
  r.signature = GetLE32(p);
  r.startDiskNumber = GetLE32(p + 4);
  r.offsetStartDirEnd = GetLE64(p + 8);
  r.totalNumberOfDisks = GetLE32(p + 16);
  return r;
}

// Reads only the fixed 56 bytes. The 64-bit fields are signed, so a stored value of 2^63 or more
// comes out negative.
TZAZip64CentralDirEnd TZAZip64CentralDirEnd::Decode(const unsigned char* p) {
  TZAZip64CentralDirEnd r;
  r.signature = GetLE32(p);
  r.centralDirEndSize = GetLE64(p + 4);
  r.versionMadeBy = GetLE16(p + 12);
  r.versionNeededToExtract = GetLE16(p + 14);
  r.diskNumber = GetLE32(p + 16);
  r.startDiskNumber = GetLE32(p + 20);
  r.entriesOnDisk = GetLE64(p + 24);
  r.entriesCentralDir = GetLE64(p + 32);
  r.centralDirSize = GetLE64(p + 40);
  r.offsetStartDir = GetLE64(p + 48);
  return r;
}

TZAZipCentralDir TZAZipCentralDir::Decode(const unsigned char* p) {
  TZAZipCentralDir r;
  r.signature = GetLE32(p);
  r.versionMadeBy = GetLE16(p + 4);
  r.extractVersion = GetLE16(p + 6);
  r.genPurposeFlag = GetLE16(p + 8);
  r.compMethod = GetLE16(p + 10);
  r.lastModTime = GetLE16(p + 12);
  r.lastModDate = GetLE16(p + 14);
  r.crc32 = GetLE32(p + 16);
  r.compSize = GetLE32(p + 20);
  r.unCompSize = GetLE32(p + 24);
  r.nameLength = GetLE16(p + 28);
  r.extraLength = GetLE16(p + 30);
  r.commentLength = GetLE16(p + 32);
  r.diskNumberStart = GetLE16(p + 34);
  r.internalAttr = GetLE16(p + 36);
  r.externalAttr = GetLE32(p + 38);
  r.relOffsetLH = GetLE32(p + 42);
  return r;
}

// From extractVersion to extraLength the fields stand two bytes earlier than in the central
// directory record, because versionMadeBy is absent here: nameLength is at 26, not 28.
TZAZipFileHeader TZAZipFileHeader::Decode(const unsigned char* p) {
  TZAZipFileHeader r;
  r.signature = GetLE32(p);
  r.extractVersion = GetLE16(p + 4);
  r.genPurposeFlag = GetLE16(p + 6);
  r.compMethod = GetLE16(p + 8);
  r.lastModTime = GetLE16(p + 10);
  r.lastModDate = GetLE16(p + 12);
  r.crc32 = GetLE32(p + 14);
  r.compSize = GetLE32(p + 18);
  r.unCompSize = GetLE32(p + 22);
  r.nameLength = GetLE16(p + 26);
  r.extraLength = GetLE16(p + 28);
  return r;
}

// Expects the form with a leading signature and 32-bit sizes. Without the signature, each value
// would be taken from four bytes too far on.
TZAZipDataDescriptor TZAZipDataDescriptor::Decode(const unsigned char* p) {
  TZAZipDataDescriptor r;
  r.Signature = GetLE32(p);
  r.crc32 = GetLE32(p + 4);
  r.compressedSize = GetLE32(p + 8);
  r.uncompressedSize = GetLE32(p + 12);
  return r;
}

}  // namespace morvane
