#include "archive/directory/dir_manager.h"

#include "base/checked_math.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "archive/directory/extra_fields.h"
#include "archive/directory/item_overlaps.h"
#include "archive/directory/item_text.h"
#include "archive/directory/name_decoding.h"
#include "archive/directory/signature_scanner.h"
#include "archive/reader/archive_source.h"
#include "base/utf8.h"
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

void ReadZip64Records(TStream& stream, TZADirectory& dir, int64_t& pos) {
  if (pos > ZAZip64CentralDirEndLocatorSize) {
    unsigned char bytes[ZAZip64CentralDirEndLocatorSize];
    stream.SetPosition(pos - ZAZip64CentralDirEndLocatorSize);
    stream.ReadBuffer(bytes, sizeof bytes);
    dir.Zip64CentralDirEndLocator = TZAZip64CentralDirEndLocator::Decode(bytes);
    if (dir.Zip64CentralDirEndLocator.signature == Zip64CentralDirEndLocatorSignature) {
      dir.FZip64 = true;
      pos -= ZAZip64CentralDirEndLocatorSize;
    }
  }
  if (!dir.FZip64) return;
  bool found = false;
  if (pos > ZAZip64CentralDirEndSize) {
    unsigned char bytes[ZAZip64CentralDirEndSize];
    stream.SetPosition(dir.Zip64CentralDirEndLocator.offsetStartDirEnd);
    stream.ReadBuffer(bytes, sizeof bytes);
    dir.Zip64CentralDirEnd = TZAZip64CentralDirEnd::Decode(bytes);
    found = dir.Zip64CentralDirEnd.signature == Zip64CentralDirEndSignature;
  }
  if (!found) throw EZAException(neNoZip64DirEnd, nullptr);
  // The record is taken to lie right before its locator.
  pos -= ZAZip64CentralDirEndSize;
}

// Reads the entry at the stream's position into item ItemNo and returns
// its length in bytes. The buffer is reused from entry to entry.
int64_t ReadCentralDirEntry(TStream& stream, TZADirArray& list, TZAArchiveSource& source,
                            int32_t ItemNo, std::string& TextBuffer, std::u16string& Name) {
  unsigned char header[ZAZipCentralDirSize];
  stream.ReadBuffer(header, sizeof header);
  TDirItem& item = list.GetItemPtr(ItemNo);
  item.CentralDir = TZAZipCentralDir::Decode(header);
  // Entries are known only by their signature once the count no longer
  // says how many there are.
  if (item.CentralDir.signature != ZipCentralDirSignature) throw EReadError();
  item.CompressionMethod = item.CentralDir.compMethod;
  const TZAZipCentralDir cd = item.CentralDir;
  // The name, the extra fields and the comment follow the header: one read.
  TextBuffer.resize(size_t{cd.nameLength} + cd.extraLength + cd.commentLength);
  stream.ReadBuffer(TextBuffer.data(), static_cast<int64_t>(TextBuffer.size()));
  const std::string_view text = TextBuffer;
  const std::string_view stored = text.substr(0, cd.nameLength);
  const std::string_view extra = text.substr(cd.nameLength, cd.extraLength);
  SetCentralDirItemText(list, ItemNo, stored, extra,
                        text.substr(size_t{cd.nameLength} + cd.extraLength), source.GetPlatform(),
                        source.NameSettings(), Name);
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

TCentralDirLayout DirectoryLayout(const TZADirectory& dir, int64_t pos, bool spanning) {
  TCentralDirLayout layout;
  if (dir.FZip64) {
    layout.size = dir.Zip64CentralDirEnd.centralDirSize;
    layout.position =
        spanning ? dir.Zip64CentralDirEnd.offsetStartDir : DirectoryStart(pos, layout.size);
    layout.count = dir.Zip64CentralDirEnd.entriesCentralDir;
  } else {
    layout.size = dir.CentralDirEnd.centralDirSize;
    layout.position =
        spanning ? dir.CentralDirEnd.offsetStartDir : DirectoryStart(pos, layout.size);
    layout.count = dir.CentralDirEnd.entriesCentralDir;
  }
  return layout;
}

void CheckCompressedSizes(TStream& stream, const TZADirArray& list) {
  int64_t sum = 0;
  const int64_t size = stream.Size();
  for (int32_t i = 0; i < list.Count(); ++i) {
    // An overflowing sum is larger than any stream.
    if (!CheckedAdd(sum, list.GetItemPtr(i).CompressedSize(), sum) || sum > size) {
      throw EZAException(neSizesExceedArchive, nullptr);
    }
  }
}

bool LocalHeaderMatchesFirstItem(TStream& stream, const TZADirArray& list, int64_t position) {
  const int64_t size = stream.Size();
  if (size - position < ZAZipFileHeaderSize) return false;
  unsigned char bytes[ZAZipFileHeaderSize];
  stream.SetPosition(position);
  stream.ReadBuffer(bytes, sizeof bytes);
  const TZAZipFileHeader h = TZAZipFileHeader::Decode(bytes);
  if (size - position - ZAZipFileHeaderSize < h.nameLength) return false;
  if (h.signature != ZipFileHeaderSignature && h.signature != ZAFileHeaderSignature) {
    return false;
  }
  if (position == 0) return true;
  const TZAZipCentralDir& cd = list.GetItemPtr(0).CentralDir;
  return h.crc32 == cd.crc32 && h.extractVersion == cd.extractVersion &&
         h.compMethod == cd.compMethod && h.lastModTime == cd.lastModTime &&
         h.lastModDate == cd.lastModDate && h.compSize == cd.compSize &&
         h.unCompSize == cd.unCompSize;
}

bool IsStubOffsetApplied(const TZADirectory& dir) {
  const uint32_t stub = static_cast<uint32_t>(dir.StubSize);
  for (int32_t i = 0; i < dir.CDir.Count(); ++i) {
    const TZAZipCentralDir& cd = dir.CDir.GetItemPtr(i).CentralDir;
    if (cd.compSize > 0) return cd.relOffsetLH >= stub;
  }
  return true;
}

}  // namespace

bool TZADirectory::IsSFXArchive() const {
  return CDir.Count() > 0 && CDir.GetItemPtr(0).CentralDir.relOffsetLH > 0;
}

bool TZADirectory::IsEncrypted() const {
  return CDir.Count() > 0 && (CDir.GetItemPtr(0).CentralDir.genPurposeFlag & kFlagEncrypted) != 0;
}

TZADirManager::TZADirManager(TStream* Stream, TZAArchiveSource& Source, bool IsCustomStream)
    : stream_(Stream), customStream_(IsCustomStream), source_(Source) {
  InitCentralDirEnd();
}

TZADirManager::~TZADirManager() = default;

void TZADirManager::InitCentralDirEnd() {
  dir_.CDir.Clear();
  dir_.CentralDirEnd = TZAZipCentralDirEnd();
  dir_.CentralDirEnd.signature = ZipCentralDirEndSignature;
}

bool TZADirManager::GetCentralDirEnd(TZAZipCentralDirEnd& DirEnd, int64_t& Position,
                                     uint32_t Signature) {
  Position = -1;
  dir_.ArchiveComment.clear();
  DirEnd = TZAZipCentralDirEnd();
  const int64_t size = stream_->Size();
  const int64_t window = std::min(size, kEndSearchWindow);
  const int64_t windowStart = size - window;
  std::vector<unsigned char> tail(static_cast<size_t>(window));
  stream_->SetPosition(windowStart);
  stream_->ReadBuffer(tail.data(), window);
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
    dir_.ArchiveComment.assign(comment, comment + DirEnd.commentLength);
    return true;
  }
  return false;
}

bool TZADirManager::FindCentralDirEnd() {
  int64_t position = 0;
  return GetCentralDirEnd(dir_.CentralDirEnd, position, ZipCentralDirEndSignature);
}

bool TZADirManager::HasCentralDirEnd() {
  const bool found = FindCentralDirEnd();
  return source_.OpenCorruptedArchives() || found;
}

void TZADirManager::LoadDir() {
  TZAVolumeNumberInfo volume;
  InitCentralDirEnd();
  dir_.CDir.SetIndexNamesAtLoad(source_.IndexNamesAtLoad());
  dir_.StubSize = 0;
  dir_.FZip64 = false;
  dir_.Rebuilt = false;
  dir_.CountMismatch = false;
  dir_.DeclaredCount = 0;
  TZAZipCentralDirEnd dirEnd;
  int64_t pos = 0;
  if (!GetCentralDirEnd(dirEnd, pos, ZipCentralDirEndSignature)) {
    TryToBuildCentralDir();
    return;
  }
  dir_.CentralDirEnd = dirEnd;
  ReadZip64Records(*stream_, dir_, pos);
  if (!dir_.FZip64 && dirEnd.entriesCentralDir == kSentinel16) {
    TryToBuildCentralDir();
    return;
  }
  const int32_t lastDisk = SelectDisks(volume);
  try {
    ReadCentralDir(volume, pos);
  } catch (const std::exception&) {
    if (!source_.OpenCorruptedArchives()) throw;
    TryToBuildCentralDir();
    return;
  }
  if (!source_.OpenCorruptedArchives() && source_.SpanningMode() == smNone) {
    CheckCompressedSizes(*stream_, dir_.CDir);
  }
  if (lastDisk == 0) CalculateStubSize(pos);
  if (!IsStubOffsetApplied(dir_)) ApplyStubOffset();
  // A rebuilt list needs no such test: it has one item per header found,
  // and headers inside another item's data (a stored archive) are found
  // as well, by design.
  FindOverlappingItems(dir_.CDir);
}

int32_t TZADirManager::SelectDisks(TZAVolumeNumberInfo& Volume) {
  const TZAZipCentralDirEnd& d = dir_.CentralDirEnd;
  int64_t startDisk = d.startDiskNumber;
  if (d.startDiskNumber == kSentinel16) {
    startDisk = dir_.FZip64 ? dir_.Zip64CentralDirEnd.startDiskNumber : 0;
  }
  int64_t lastDisk = d.diskNumber;
  if (d.diskNumber == kSentinel16) {
    lastDisk = dir_.FZip64
                   ? static_cast<int64_t>(dir_.Zip64CentralDirEndLocator.totalNumberOfDisks) - 1
                   : 0;
  }
  Volume.SetLastVolumeNumber(static_cast<int32_t>(lastDisk));
  Volume.SetVolumeNumber(static_cast<int32_t>(startDisk));
  if (source_.SpanningMode() != smNone) OpenVolume(Volume);
  return static_cast<int32_t>(lastDisk);
}

// Reads entries while the directory's bytes last: an end record whose
// count disagrees with them neither hides entries nor sizes the list.
void TZADirManager::ReadCentralDir(TZAVolumeNumberInfo& Volume, int64_t Pos) {
  const bool spanning = source_.SpanningMode() != smNone;
  const TCentralDirLayout layout = DirectoryLayout(dir_, Pos, spanning);
  int64_t streamSize = stream_->Size();
  CheckLayout(layout, streamSize, spanning);
  stream_->SetPosition(layout.position);
  // Across volumes the current one does not bound the directory, so the
  // list grows with the entries actually read; on one volume no more
  // entries than the bytes can hold are made room for.
  constexpr int64_t kMaxItems = std::numeric_limits<int32_t>::max();
  const int64_t fitting = std::min(layout.size / ZAZipCentralDirSize, kMaxItems);
  TZADirArray& list = dir_.CDir;
  list.SetCount(spanning ? 0 : static_cast<int32_t>(std::clamp<int64_t>(layout.count, 0, fitting)));
  std::string textBuffer;
  std::u16string name;
  int64_t left = layout.size;
  int32_t read = 0;
  for (;;) {
    if (spanning && left > 0 && streamSize - stream_->Position() < ZAZipCentralDirSize) {
      Volume.SetVolumeNumber(Volume.VolumeNumber() + 1);
      OpenVolume(Volume);
      streamSize = stream_->Size();
    }
    if (DirectoryEnds(*stream_, left)) break;
    if (left < ZAZipCentralDirSize || read == kMaxItems) throw EReadError();
    if (read >= list.Count()) list.SetCount(read + 1);
    if (read == 0) dir_.CentralDirOffset = stream_->Position();
    left -= ReadCentralDirEntry(*stream_, list, source_, read, textBuffer, name);
    // An entry running past the directory's end is not one of its entries.
    if (left < 0) throw EReadError();
    ++read;
  }
  list.SetCount(read);
  dir_.DeclaredCount = layout.count;
  dir_.CountMismatch = layout.count != read;
}

void TZADirManager::CalculateStubSize(int64_t DirEndPos) {
  // The entries held decide, as they do for the directory itself.
  if (dir_.CDir.Count() == 0) {
    dir_.StubSize = DirEndPos;
    return;
  }
  TSignatureScanner scanner(*stream_, ZipFileHeaderSignature, kStubSearchBlock);
  int64_t offset = dir_.CDir.GetItemPtr(0).LocalHeaderOffset();
  while (offset < scanner.StreamSize()) {
    offset = scanner.Find(offset);
    if (offset < 0) return;
    if (LocalHeaderMatchesFirstItem(*stream_, dir_.CDir, offset)) {
      dir_.StubSize = offset;
      return;
    }
    ++offset;
  }
}

void TZADirManager::ApplyStubOffset() {
  const uint32_t stub = static_cast<uint32_t>(dir_.StubSize);
  for (int32_t i = 0; i < dir_.CDir.Count(); ++i) {
    TZAZipCentralDir& cd = dir_.CDir.GetItemPtr(i).CentralDir;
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
  if (customStream_) return;
  try {
    source_.OpenVolume(VolumeNumberInfo);
  } catch (...) {
    // The source may have closed the old stream before failing.
    stream_ = source_.CurrentVolume();
    throw;
  }
  stream_ = source_.CurrentVolume();
}

}  // namespace morvane
