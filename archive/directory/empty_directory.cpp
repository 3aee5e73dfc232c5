// The least of the writing side that reading needs: the empty directory a
// new archive receives when it is closed with nothing written.
#include "archive/directory/dir_manager.h"
#include "morvane/streams.h"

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

void TZADirManager::SaveDir() {
  // Only an empty directory is ever written: the archive has no items.
  const int64_t position = stream_->Size();
  // An end record with zero entries whose directory starts where it stands.
  unsigned char record[ZAZipCentralDirEndSize] = {};
  PutLE32(record, ZipCentralDirEndSignature);
  PutLE32(record + 16, static_cast<uint32_t>(position));
  stream_->SetPosition(position);
  stream_->WriteBuffer(record, sizeof(record));
  dir_.CentralDirEnd = TZAZipCentralDirEnd::Decode(record);
  dir_.CentralDirOffset = position;
}

}  // namespace morvane
