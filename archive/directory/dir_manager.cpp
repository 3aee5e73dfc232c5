#include "archive/directory/dir_manager.h"

#include "base/checked_math.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "archive/directory/extra_fields.h"
#include "archive/directory/item_overlaps.h"
#include "archive/directory/name_decoding.h"
#include "archive/directory/signature_scanner.h"
#include "archive/reader/archive_source.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
#include "morvane/volume_info.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

// The tail searched for the end record: the record and the longest comment.
constexpr int64_t kEndSearchWindow = 65600;
constexpr int64_t kStubSearchBlock = 10000;

// Whether a candidate end record at Position could be the real one.
bool IsPlausibleCentralDirEnd(const TZAZipCentralDirEnd& d, int64_t position, int64_t streamSize) {
  const int64_t end = position + ZAZipCentralDirEndSize;
  if (d.startDiskNumber > d.diskNumber || d.entriesOnDisk > d.entriesCentralDir) {
    return false;
  }
  // The directory may start on an earlier disk; only a directory on this
  // disk must fit, and lie, before the record.
  const bool directoryOnThisDisk = d.startDiskNumber == d.diskNumber;
  if (directoryOnThisDisk && d.centralDirSize != kSentinel32 && d.centralDirSize >= end) {
    return false;
  }
  if (directoryOnThisDisk && d.offsetStartDir != kSentinel32 &&
      static_cast<int64_t>(d.offsetStartDir) >= end - static_cast<int64_t>(d.centralDirSize)) {
    return false;
  }
  return d.commentLength <= streamSize - end;
}

// Where the central directory starts, how many bytes it has, and how many
// entries the end records count. The bytes decide what is read; the count
// is only compared with what they held.
struct TCentralDirLayout {
  int64_t position = 0;
  int64_t size = 0;
  int64_t count = 0;
};

// A directory that cannot lie where the records say is as unreadable as a
// short one. Across volumes the current one does not bound it.
void CheckLayout(const TCentralDirLayout& layout, int64_t streamSize, bool spanning) {
  if (layout.position < 0 || layout.size < 0) throw EReadError();
  if (!spanning && layout.size > streamSize - layout.position) throw EReadError();
}

// Without spanning the directory ends where the end records begin; a size
// that does not fit gives -1, an invalid position.
int64_t DirectoryStart(int64_t endPos, int64_t size) {
  int64_t start = 0;
  return CheckedSub(endPos, size, start) ? start : -1;
}

void ReadZip64Records(TZADirManager& dm, int64_t& pos) {
  if (pos > ZAZip64CentralDirEndLocatorSize) {
    unsigned char bytes[ZAZip64CentralDirEndLocatorSize];
    dm.FCompressedStream->SetPosition(pos - ZAZip64CentralDirEndLocatorSize);
    dm.FCompressedStream->ReadBuffer(bytes, sizeof bytes);
    dm.Zip64CentralDirEndLocator = TZAZip64CentralDirEndLocator::Decode(bytes);
    if (dm.Zip64CentralDirEndLocator.signature == Zip64CentralDirEndLocatorSignature) {
      dm.FZip64 = true;
      pos -= ZAZip64CentralDirEndLocatorSize;
    }
  }
  if (!dm.FZip64) return;
  bool found = false;
  if (pos > ZAZip64CentralDirEndSize) {
    unsigned char bytes[ZAZip64CentralDirEndSize];
    dm.FCompressedStream->SetPosition(dm.Zip64CentralDirEndLocator.offsetStartDirEnd);
    dm.FCompressedStream->ReadBuffer(bytes, sizeof bytes);
    dm.Zip64CentralDirEnd = TZAZip64CentralDirEnd::Decode(bytes);
    found = dm.Zip64CentralDirEnd.signature == Zip64CentralDirEndSignature;
  }
  if (!found) throw EZAException(neNoZip64DirEnd, nullptr);
  // The record is taken to lie right before its locator.
  pos -= ZAZip64CentralDirEndSize;
}

int32_t SelectDisks(TZADirManager& dm, TZAVolumeNumberInfo& volume) {
  const TZAZipCentralDirEnd& d = dm.CentralDirEnd;
  int64_t startDisk = d.startDiskNumber;
  if (d.startDiskNumber == kSentinel16) {
    startDisk = dm.FZip64 ? dm.Zip64CentralDirEnd.startDiskNumber : 0;
  }
  int64_t lastDisk = d.diskNumber;
  if (d.diskNumber == kSentinel16) {
    lastDisk =
        dm.FZip64 ? static_cast<int64_t>(dm.Zip64CentralDirEndLocator.totalNumberOfDisks) - 1 : 0;
  }
  volume.SetLastVolumeNumber(static_cast<int32_t>(lastDisk));
  volume.SetVolumeNumber(static_cast<int32_t>(startDisk));
  if (dm.FSource.SpanningMode() != smNone) dm.OpenVolume(volume);
  return static_cast<int32_t>(lastDisk);
}

// Reads the entry at the stream's position into item ItemNo and returns
// its length in bytes. The buffers are reused from entry to entry.
int64_t ReadCentralDirEntry(TZADirManager& dm, int32_t ItemNo, std::string& NameBuffer,
                            std::string& TailBuffer) {
  TStream& stream = *dm.FCompressedStream;
  unsigned char header[ZAZipCentralDirSize];
  stream.ReadBuffer(header, sizeof header);
  TDirItem& item = dm.CDir.GetItemPtr(ItemNo);
  item.CentralDir = TZAZipCentralDir::Decode(header);
  // Entries are known only by their signature once the count no longer
  // says how many there are.
  if (item.CentralDir.signature != ZipCentralDirSignature) throw EReadError();
  item.CompressionMethod = item.CentralDir.compMethod;
  const TZAZipCentralDir cd = item.CentralDir;
  NameBuffer.resize(cd.nameLength);
  stream.ReadBuffer(NameBuffer.data(), cd.nameLength);
  dm.CDir.SetItemStoredName(ItemNo, NameBuffer);
  dm.CDir.SetItemName(ItemNo,
                      DecodeCentralDirName(dm.FSource.GetPlatform(), NameBuffer, cd.versionMadeBy,
                                           cd.genPurposeFlag, dm.FSource.NameSettings()));
  // The extra fields and the comment follow the name: one read for both.
  TailBuffer.resize(size_t{cd.extraLength} + cd.commentLength);
  stream.ReadBuffer(TailBuffer.data(), static_cast<int64_t>(TailBuffer.size()));
  const std::string_view tail = TailBuffer;
  dm.CDir.SetItemExtraFields(ItemNo, tail.substr(0, cd.extraLength));
  dm.CDir.SetItemComment(ItemNo, tail.substr(cd.extraLength));
  ApplyExtraFields(dm.CDir, ItemNo, NameBuffer);
  return ZAZipCentralDirSize + int64_t{cd.nameLength} + cd.extraLength + cd.commentLength;
}

// Whether the directory's bytes end at the stream's position: all read, or
// the digital signature record, which closes a directory, follows.
bool DirectoryEnds(TStream& stream, int64_t left) {
  if (left <= 0) return true;
  if (left < 4) return false;
  unsigned char signature[4];
  const int64_t position = stream.Position();
  const bool read = stream.Read(signature, 4) == 4;
  stream.SetPosition(position);
  return read && GetLE32(signature) == ZipDigitalSignatureSignature;
}

TCentralDirLayout DirectoryLayout(const TZADirManager& dm, int64_t pos, bool spanning) {
  TCentralDirLayout layout;
  if (dm.FZip64) {
    layout.size = dm.Zip64CentralDirEnd.centralDirSize;
    layout.position =
        spanning ? dm.Zip64CentralDirEnd.offsetStartDir : DirectoryStart(pos, layout.size);
    layout.count = dm.Zip64CentralDirEnd.entriesCentralDir;
  } else {
    layout.size = dm.CentralDirEnd.centralDirSize;
    layout.position = spanning ? dm.CentralDirEnd.offsetStartDir : DirectoryStart(pos, layout.size);
    layout.count = dm.CentralDirEnd.entriesCentralDir;
  }
  return layout;
}

// Reads entries while the directory's bytes last: an end record whose
// count disagrees with them neither hides entries nor sizes the list.
void ReadCentralDir(TZADirManager& dm, TZAVolumeNumberInfo& volume, int64_t pos) {
  const bool spanning = dm.FSource.SpanningMode() != smNone;
  const TCentralDirLayout layout = DirectoryLayout(dm, pos, spanning);
  int64_t streamSize = dm.FCompressedStream->Size();
  CheckLayout(layout, streamSize, spanning);
  dm.FCompressedStream->SetPosition(layout.position);
  // Across volumes the current one does not bound the directory, so the
  // list grows with the entries actually read; on one volume no more
  // entries than the bytes can hold are made room for.
  constexpr int64_t kMaxItems = std::numeric_limits<int32_t>::max();
  const int64_t fitting = std::min(layout.size / ZAZipCentralDirSize, kMaxItems);
  dm.CDir.SetCount(spanning ? 0
                            : static_cast<int32_t>(std::clamp<int64_t>(layout.count, 0, fitting)));
  std::string nameBuffer;
  std::string tailBuffer;
  int64_t left = layout.size;
  int32_t read = 0;
  for (;;) {
    if (spanning && left > 0 &&
        streamSize - dm.FCompressedStream->Position() < ZAZipCentralDirSize) {
      volume.SetVolumeNumber(volume.VolumeNumber() + 1);
      dm.OpenVolume(volume);
      streamSize = dm.FCompressedStream->Size();
    }
    if (DirectoryEnds(*dm.FCompressedStream, left)) break;
    if (left < ZAZipCentralDirSize || read == kMaxItems) throw EReadError();
    if (read >= dm.CDir.Count()) dm.CDir.SetCount(read + 1);
    if (read == 0) dm.CentralDirOffset = dm.FCompressedStream->Position();
    left -= ReadCentralDirEntry(dm, read, nameBuffer, tailBuffer);
    // An entry running past the directory's end is not one of its entries.
    if (left < 0) throw EReadError();
    ++read;
  }
  dm.CDir.SetCount(read);
  dm.DeclaredCount = layout.count;
  dm.CountMismatch = layout.count != read;
}

void CheckCompressedSizes(TZADirManager& dm) {
  int64_t sum = 0;
  const int64_t size = dm.FCompressedStream->Size();
  for (int32_t i = 0; i < dm.CDir.Count(); ++i) {
    // An overflowing sum is larger than any stream.
    if (!CheckedAdd(sum, dm.CDir.GetItemPtr(i).CompressedSize(), sum) || sum > size) {
      throw EZAException(neSizesExceedArchive, nullptr);
    }
  }
}

bool LocalHeaderMatchesFirstItem(TZADirManager& dm, int64_t position) {
  const int64_t size = dm.FCompressedStream->Size();
  if (size - position < ZAZipFileHeaderSize) return false;
  unsigned char bytes[ZAZipFileHeaderSize];
  dm.FCompressedStream->SetPosition(position);
  dm.FCompressedStream->ReadBuffer(bytes, sizeof bytes);
  const TZAZipFileHeader h = TZAZipFileHeader::Decode(bytes);
  if (size - position - ZAZipFileHeaderSize < h.nameLength) return false;
  if (h.signature != ZipFileHeaderSignature && h.signature != ZAFileHeaderSignature) {
    return false;
  }
  if (position == 0) return true;
  const TZAZipCentralDir& cd = dm.CDir.GetItemPtr(0).CentralDir;
  return h.crc32 == cd.crc32 && h.extractVersion == cd.extractVersion &&
         h.compMethod == cd.compMethod && h.lastModTime == cd.lastModTime &&
         h.lastModDate == cd.lastModDate && h.compSize == cd.compSize &&
         h.unCompSize == cd.unCompSize;
}

bool IsStubOffsetApplied(const TZADirManager& dm) {
  const uint32_t stub = static_cast<uint32_t>(dm.StubSize);
  for (int32_t i = 0; i < dm.CDir.Count(); ++i) {
    const TZAZipCentralDir& cd = dm.CDir.GetItemPtr(i).CentralDir;
    if (cd.compSize > 0) return cd.relOffsetLH >= stub;
  }
  return true;
}

}  // namespace

TZADirManager::TZADirManager(TStream* Stream, TZAArchiveSource& Source, bool bCreate,
                             bool IsCustomStream)
    : FCompressedStream(Stream),
      FCreate(bCreate),
      FIsCustomStream(IsCustomStream),
      FSource(Source) {
  InitCentralDirEnd();
}

TZADirManager::~TZADirManager() = default;

void TZADirManager::InitCentralDirEnd() {
  CDir.Clear();
  CentralDirEnd = TZAZipCentralDirEnd();
  CentralDirEnd.signature = ZipCentralDirEndSignature;
}

bool TZADirManager::GetCentralDirEnd(TZAZipCentralDirEnd& DirEnd, int64_t& Position,
                                     uint32_t Signature) {
  Position = -1;
  ArchiveComment.clear();
  DirEnd = TZAZipCentralDirEnd();
  const int64_t size = FCompressedStream->Size();
  const int64_t window = std::min(size, kEndSearchWindow);
  const int64_t windowStart = size - window;
  std::vector<unsigned char> tail(static_cast<size_t>(window));
  FCompressedStream->SetPosition(windowStart);
  FCompressedStream->ReadBuffer(tail.data(), window);
  for (int64_t k = window - 4; k >= 0; --k) {
    if (GetLE32(&tail[k]) != Signature) continue;
    unsigned char record[ZAZipCentralDirEndSize] = {};
    const int64_t available = std::min<int64_t>(window - k, ZAZipCentralDirEndSize);
    std::copy_n(tail.begin() + k, available, record);
    DirEnd = TZAZipCentralDirEnd::Decode(record);
    const int64_t position = windowStart + k;
    if (available < ZAZipCentralDirEndSize || !IsPlausibleCentralDirEnd(DirEnd, position, size)) {
      continue;
    }
    Position = position;
    const auto comment = tail.begin() + k + ZAZipCentralDirEndSize;
    ArchiveComment.assign(comment, comment + DirEnd.commentLength);
    return true;
  }
  return false;
}

bool TZADirManager::HasCentralDirEnd() {
  int64_t position = 0;
  const bool found = GetCentralDirEnd(CentralDirEnd, position, ZipCentralDirEndSignature);
  return FSource.OpenCorruptedArchives() || found;
}

void TZADirManager::LoadDir() {
  TZAVolumeNumberInfo volume;
  InitCentralDirEnd();
  StubSize = 0;
  FZip64 = false;
  Rebuilt = false;
  CountMismatch = false;
  DeclaredCount = 0;
  TZAZipCentralDirEnd dirEnd;
  int64_t pos = 0;
  if (!GetCentralDirEnd(dirEnd, pos, ZipCentralDirEndSignature)) {
    TryToBuildCentralDir();
    return;
  }
  CentralDirEnd = dirEnd;
  ReadZip64Records(*this, pos);
  if (!FZip64 && dirEnd.entriesCentralDir == kSentinel16) {
    TryToBuildCentralDir();
    return;
  }
  const int32_t lastDisk = SelectDisks(*this, volume);
  try {
    ReadCentralDir(*this, volume, pos);
  } catch (const std::exception&) {
    if (!FSource.OpenCorruptedArchives()) throw;
    TryToBuildCentralDir();
    return;
  }
  if (!FSource.OpenCorruptedArchives() && FSource.SpanningMode() == smNone) {
    CheckCompressedSizes(*this);
  }
  if (lastDisk == 0) CalculateStubSize(pos);
  if (!IsStubOffsetApplied(*this)) ApplyStubOffset();
  // A rebuilt list needs no such test: it has one item per header found,
  // and headers inside another item's data (a stored archive) are found
  // as well, by design.
  FindOverlappingItems(CDir);
}

void TZADirManager::CalculateStubSize(int64_t DirEndPos) {
  // The entries held decide, as they do for the directory itself.
  if (CDir.Count() == 0) {
    StubSize = DirEndPos;
    return;
  }
  if (CDir.Count() == 0) return;
  TSignatureScanner scanner(*FCompressedStream, ZipFileHeaderSignature, kStubSearchBlock);
  int64_t offset = CDir.GetItemPtr(0).LocalHeaderOffset();
  while (offset < scanner.StreamSize()) {
    offset = scanner.Find(offset);
    if (offset < 0) return;
    if (LocalHeaderMatchesFirstItem(*this, offset)) {
      StubSize = offset;
      return;
    }
    ++offset;
  }
}

void TZADirManager::ApplyStubOffset() {
  const uint32_t stub = static_cast<uint32_t>(StubSize);
  for (int32_t i = 0; i < CDir.Count(); ++i) {
    TZAZipCentralDir& cd = CDir.GetItemPtr(i).CentralDir;
    if ((cd.externalAttr & faDirectory) == 0) cd.relOffsetLH += stub;
  }
}

bool TZADirManager::FindSignature(TStream& Stream, int64_t& Offset, int SignatureLen,
                                  const unsigned char* Signature) {
  TSignatureScanner scanner(Stream,
                            std::string_view(reinterpret_cast<const char*>(Signature),
                                             static_cast<size_t>(std::max(SignatureLen, 0))),
                            kStubSearchBlock);
  const int64_t found = scanner.Find(Offset);
  if (found < 0) return false;
  Offset = found;
  return true;
}

void TZADirManager::OpenVolume(const TZAVolumeNumberInfo& VolumeNumberInfo) {
  if (FIsCustomStream) return;
  try {
    FSource.OpenVolume(VolumeNumberInfo);
  } catch (...) {
    // The source may have closed the old stream before failing.
    FCompressedStream = FSource.CurrentVolume();
    throw;
  }
  FCompressedStream = FSource.CurrentVolume();
}

bool TZADirManager::IsSFXArchive() const {
  return CDir.Count() > 0 && CDir.GetItemPtr(0).CentralDir.relOffsetLH > 0;
}

bool TZADirManager::IsEncrypted() const {
  return CDir.Count() > 0 && (CDir.GetItemPtr(0).CentralDir.genPurposeFlag & kFlagEncrypted) != 0;
}

}  // namespace morvane
