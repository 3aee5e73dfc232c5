// The least of the writing side that reading needs: a new, empty archive,
// in a file or in memory, that receives its empty directory when closed.
#include <memory>

#include "archive/directory/dir_manager.h"
#include "archive/reader/open_archive.h"
#include "morvane/streams.h"
#include "morvane/zip_archiver.h"

namespace morvane {

namespace {

void PutLE16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void PutLE32(unsigned char* p, uint32_t v) {
  PutLE16(p, static_cast<uint16_t>(v));
  PutLE16(p + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

void TZABaseArchiver::InternalCreateArchive() {
  if (FInMemory) {
    FArchive->AdoptStream(std::make_unique<TMemoryStream>(), u"");
  } else {
    FArchive->AdoptStream(std::make_unique<TFileStream>(FPlatform, FFileName, fmCreate), FFileName);
  }
  NewDirManager(true);
}

void TZADirManager::SaveDir() {
  // Only an empty directory is ever written: the archive has no items.
  const int64_t position = FCompressedStream->Size();
  // An end record with zero entries whose directory starts where it stands.
  unsigned char record[ZAZipCentralDirEndSize] = {};
  PutLE32(record, ZipCentralDirEndSignature);
  PutLE32(record + 16, static_cast<uint32_t>(position));
  FCompressedStream->SetPosition(position);
  FCompressedStream->WriteBuffer(record, sizeof(record));
  CentralDirEnd = TZAZipCentralDirEnd::Decode(record);
  CentralDirOffset = position;
}

}  // namespace morvane
