#include "archive/decode/item_data_reader.h"

#include <algorithm>
#include <string>

#include "archive/directory/dir_item.h"
#include "archive/directory/dir_manager.h"
#include "archive/directory/name_decoding.h"
#include "archive/reader/archive_source.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

// Reads until count bytes have arrived or the stream has no more: a
// caller's stream may hand out fewer bytes than asked before its end.
int64_t ReadAvailable(TStream& stream, unsigned char* buffer, int64_t count) {
  int64_t got = 0;
  while (got < count) {
    const int64_t n = stream.Read(buffer + got, count - got);
    if (n <= 0) break;
    got += n;
  }
  return got;
}

}  // namespace

TItemDataReader::TItemDataReader(TZAArchiveSource& Archive, const TZAVolumeNumberInfo& Volume,
                                 const TDirItem& Item, int64_t CentralDirOffset)
    : archive_(Archive), volumeNumber_(Volume), volume_(Archive.CurrentVolume()) {
  unsigned char raw[ZAZipFileHeaderSize];
  if (ReadAvailable(*volume_, raw, ZAZipFileHeaderSize) != ZAZipFileHeaderSize) throw EReadError();
  localHeader_ = TZAZipFileHeader::Decode(raw);
  if (Item.IsFolder()) {
    // A self-extractor's folder offsets may still count from the start of
    // the file, not of the archive: its folders' local headers are not
    // where they point, and a folder holds no data to take another way.
    volume_->Seek(int64_t{localHeader_.nameLength} + localHeader_.extraLength,
                  TSeekOrigin::soCurrent);
  } else {
    CheckAgainstDirectory(Item);
  }
  remaining_ = std::max<int64_t>(Item.CompressedSize(), 0);
  // Data never runs into the central directory.
  if (archive_.SpanningMode() == smNone)
    remaining_ = std::min(remaining_, CentralDirOffset - volume_->Position());
}

void TItemDataReader::CheckAgainstDirectory(const TDirItem& Item) {
  std::string name(localHeader_.nameLength, '\0');
  if (ReadAvailable(*volume_, reinterpret_cast<unsigned char*>(name.data()),
                    localHeader_.nameLength) != localHeader_.nameLength)
    throw EReadError();
  if (name != Item.StoredName() || localHeader_.compMethod != Item.CentralDir.compMethod)
    throw LocalHeaderMismatch(Item, name);
  volume_->Seek(localHeader_.extraLength, TSeekOrigin::soCurrent);
}

EZAException TItemDataReader::LocalHeaderMismatch(const TDirItem& Item,
                                                  const std::string& LocalName) const {
  const TZAZipCentralDir& cd = Item.CentralDir;
  const std::u16string localName =
      DecodeCentralDirName(archive_.GetPlatform(), LocalName, cd.versionMadeBy, cd.genPurposeFlag,
                           archive_.NameSettings());
  return EZAException(
      neLocalHeaderMismatch, {},
      ZAFormat(u"Its local header names \"%s\" (method %d), its directory "
               u"entry \"%s\" (method %d)",
               {localName, int64_t{localHeader_.compMethod}, Item.Name(), int64_t{cd.compMethod}}),
      nullptr);
}

int64_t TItemDataReader::Read(unsigned char* Buffer, int64_t Count) {
  const int64_t n = std::min(Count, remaining_);
  if (n <= 0) return 0;
  if (!ReadAcrossVolumes(Buffer, n)) return kReadFailed;
  remaining_ -= n;
  return n;
}

std::span<const unsigned char> TItemDataReader::View(int64_t Count) {
  const int64_t n = std::min(Count, remaining_);
  if (n <= 0) return {};
  const std::span<const unsigned char> bytes = volume_->View(n);
  remaining_ -= std::ssize(bytes);
  return bytes;
}

bool TItemDataReader::ReadAcrossVolumes(unsigned char* buffer, int64_t count) {
  int64_t got = ReadAvailable(*volume_, buffer, count);
  while (got < count) {
    // Past the last volume too the next one is asked for: its request
    // (a handler, or a prompt while spanning) decides, and fails the item
    // with native 45 when nobody supplies it.
    if (archive_.SpanningMode() == smNone) return false;
    volumeNumber_.SetVolumeNumber(volumeNumber_.VolumeNumber() + 1);
    archive_.OpenVolume(volumeNumber_);
    volume_ = archive_.CurrentVolume();
    volume_->SetPosition(0);
    const int64_t n = ReadAvailable(*volume_, buffer + got, count - got);
    if (n == 0) return false;
    got += n;
  }
  return true;
}

TZAVolumeNumberInfo ItemVolume(const TZADirectory& Dir, const TDirItem& Item) {
  int64_t number = Item.CentralDir.diskNumberStart;
  if (number == kSentinel16) number = Dir.FZip64 ? Item.Zip64ExtInfo().diskNumberStart : 0;
  int64_t last = Dir.CentralDirEnd.diskNumber;
  if (last == kSentinel16)
    last = Dir.FZip64 ? int64_t{Dir.Zip64CentralDirEndLocator.totalNumberOfDisks} - 1 : 0;
  TZAVolumeNumberInfo info;
  info.SetLastVolumeNumber(static_cast<int32_t>(last));
  info.SetVolumeNumber(static_cast<int32_t>(number));
  return info;
}

}  // namespace morvane
