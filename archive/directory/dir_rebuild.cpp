#include <string>

#include "archive/directory/dir_manager.h"
#include "archive/directory/extra_fields.h"
#include "archive/directory/local_header_item.h"
#include "archive/directory/name_decoding.h"
#include "archive/directory/signature_scanner.h"
#include "archive/reader/archive_source.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

constexpr int64_t kScanChunk = 65535;
// Larger extra areas are taken as a signature that is not a real header.
constexpr uint16_t kMaxLocalExtraLength = 260;

// A local header signature counts only with a whole header behind it; one
// that lacks it ends the search.
int64_t NextLocalHeader(TSignatureScanner& headers, int64_t start) {
  const int64_t found = headers.Find(start);
  if (found >= 0 && headers.StreamSize() - found < ZAZipFileHeaderSize) return -1;
  return found;
}

bool ReadDataDescriptor(TSignatureScanner& descriptors, TStream& stream, int64_t filePos,
                        TZAZipDataDescriptor& descriptor) {
  // False leaves descriptor untouched, so the caller keeps the header's own values. That happens
  // when no signature follows filePos or too few bytes remain for a whole record.
  const int64_t found = descriptors.Find(filePos);
  if (found < 0 || descriptors.StreamSize() - found < ZAZipDataDescriptorSize) {
    return false;
  }
  unsigned char bytes[ZAZipDataDescriptorSize];
  stream.SetPosition(found);
  stream.ReadBuffer(bytes, sizeof bytes);
  descriptor = TZAZipDataDescriptor::Decode(bytes);
  return true;
}

// Turns the local header at filePos into an item when it is plausible.
void AddLocalHeaderItem(TStream& stream, TZADirArray& list, TZAArchiveSource& source,
                        int64_t filePos, TSignatureScanner& descriptors) {
  const int64_t size = descriptors.StreamSize();
  unsigned char bytes[ZAZipFileHeaderSize];
  stream.SetPosition(filePos);
  stream.ReadBuffer(bytes, sizeof bytes);
  const TZAZipFileHeader h = TZAZipFileHeader::Decode(bytes);
  if (h.compSize >= size || h.extraLength > kMaxLocalExtraLength) return;

  const int32_t itemNo = list.Count();
  list.SetCount(itemNo + 1);
  TDirItem& item = list.GetItemPtr(itemNo);
  item.CentralDir = CentralDirFromLocalHeader(h, filePos);
  item.CompressionMethod = h.compMethod;
  std::u16string name;
  std::string stored;
  if (h.nameLength > 0 && size - stream.Position() >= h.nameLength) {
    stored.resize(h.nameLength);
    stream.ReadBuffer(stored.data(), h.nameLength);
    name = DecodeRebuiltName(source.GetPlatform(), stored, h.genPurposeFlag, source.NameSettings());
  }
  list.SetItemStoredName(itemNo, stored);
  list.SetItemName(itemNo, name);
  LoadExtraFields(stream, h.extraLength, list, itemNo, stored);

  TDirItem& filled = list.GetItemPtr(itemNo);
  filled.CentralDir.externalAttr = LocalHeaderAttributes(h, filled.NameView());
  TZAZipDataDescriptor descriptor;
  if ((h.genPurposeFlag & kFlagDataDescriptor) != 0 &&
      ReadDataDescriptor(descriptors, stream, filePos, descriptor)) {
    filled.CentralDir.crc32 = descriptor.crc32;
    filled.CentralDir.compSize = descriptor.compressedSize;
    filled.CentralDir.unCompSize = descriptor.uncompressedSize;
  }
}

}  // namespace

void TZADirManager::TryToBuildCentralDir() {
  dir_.CDir.Clear();
  if (source_.SpanningMode() != smNone) {
    throw EZAException(neMultiVolumeRebuild, nullptr);
  }
  BuildCentralDirByLocalHeaders();
  dir_.CentralDirOffset = stream_->Size();
  dir_.Rebuilt = true;
}

void TZADirManager::BuildCentralDirByLocalHeaders() {
  // Headers come in rising order, so each scanner keeps its block and its
  // last answer from one header to the next.
  TSignatureScanner headers(*stream_, ZipFileHeaderSignature, kScanChunk);
  TSignatureScanner descriptors(*stream_, ZipDataDescriptorSignature, kScanChunk);
  int64_t filePos = NextLocalHeader(headers, 0);
  if (filePos < 0) throw EZAException(neNoLocalHeader, nullptr);
  while (filePos >= 0) {
    AddLocalHeaderItem(*stream_, dir_.CDir, source_, filePos, descriptors);
    filePos = NextLocalHeader(headers, filePos + 4);
  }
}

int64_t TZADirManager::FindLocalFileHeader(int64_t StartPosition) {
  TSignatureScanner headers(*stream_, ZipFileHeaderSignature, kScanChunk);
  return NextLocalHeader(headers, StartPosition);
}

bool TZADirManager::FindDataDescriptor(TZAZipDataDescriptor& ZipDataDescriptor, int64_t filePos) {
  TSignatureScanner descriptors(*stream_, ZipDataDescriptorSignature, kScanChunk);
  return ReadDataDescriptor(descriptors, *stream_, filePos, ZipDataDescriptor);
}

}  // namespace morvane
