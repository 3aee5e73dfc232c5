/*
 * Walks the stream record by record as a small state machine: the first four bytes are checked,
 * then Next alternates between leaving the current entry and reading the next local header, until
 * the central directory or a failure ends the walk. An entry is left by decoding it, by its
 * declared size or by searching for its descriptor, and once its end is found its details are
 * copied into entries_. The central directory is later compared with those copies, so descriptor
 * sizes must be written into item 0 before the copy is made, and the next local header overwrites
 * that item.
 */
#include "archive/forward/forward_archive.h"

#include <algorithm>
#include <limits>
#include <string>

#include "archive/decode/decoder_events.h"
#include "archive/decode/item_decoder.h"
#include "archive/directory/extra_fields.h"
#include "archive/directory/host_system.h"
#include "archive/directory/item_text.h"
#include "archive/directory/local_header_item.h"
#include "archive/forward/data_descriptor.h"
#include "archive/forward/descriptor_search.h"
#include "archive/forward/expansion_guard.h"
#include "archive/forward/forward_item_data.h"
#include "archive/forward/forward_source.h"
#include "morvane/exception.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/za_methods.h"

namespace morvane {

namespace {

// What a split archive's first part, or an archive written as one, may
// begin with before its first local header: "PK" 07 08 or "PK00".
constexpr uint32_t kSplitMarker = ZipDataDescriptorSignature;
// As a little-endian number: the bytes 50 4B 30 30.
constexpr uint32_t kSingleSegmentMarker = 0x30304B50;

// The extra fields that only Unix tools write.
constexpr uint16_t kInfoZipUnixNew = 0x7875;
constexpr uint16_t kInfoZipUnix3 = 0x7855;
constexpr uint16_t kInfoZipUnixOld = 0x5855;
constexpr uint16_t kPkwareUnix = 0x000D;

// A self-extracting program for Windows begins so.
constexpr unsigned char kProgramSignature[2] = {'M', 'Z'};

bool HasUnixField(std::string_view extra) {
  for (const TZAExtraFieldDataBlock& block : ExtraFieldBlocks(extra)) {
    switch (block.headerID) {
      case kInfoZipUnixNew:
      case kInfoZipUnix3:
      case kInfoZipUnixOld:
      case kPkwareUnix:
        return true;
      default:
        break;
    }
  }
  return false;
}

// The events of a decoding that only steps over an item that is not
// encrypted: nobody is asked or told anything.
class TSkipEvents final : public TZADecoderEvents {
 public:
  void ItemProgress(const TDirItem&, int64_t, int64_t, bool&) override {}
  TZADiskFullAnswer DiskFull() override { return TZADiskFullAnswer::kCancel; }
  std::string& Password() override { return password_; }
  bool PasswordEventSuppressed() const override { return true; }
  bool AskPassword(const TDirItem&) override { return false; }
  TAesKeyCache& AesKeyCache() override { return keys_; }

 private:
  std::string password_;
  TAesKeyCache keys_;
};

bool IsEncrypted(const TDirItem& item) {
  return (item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0;
}

// Reads Count bytes into Bytes; false when the stream ends first.
bool ReadBytes(TForwardSource& source, std::string& bytes, int64_t count) {
  // Count comes from 16-bit length fields, at most two added together, so the buffer stays below
  // 128 KiB.
  bytes.resize(static_cast<size_t>(count));
  return source.ReadFully(reinterpret_cast<unsigned char*>(bytes.data()), count);
}

}  // namespace

TForwardArchive::TForwardArchive(Platform& APlatform, TForwardSource& Source, TSettings Settings)
    : platform_(APlatform), source_(Source), settings_(std::move(Settings)) {
  // One item at a time, never looked up by name.
  dir_.CDir.SetIndexNamesAtLoad(false);
  scratch_.SetIndexNamesAtLoad(false);
}

TForwardArchive::~TForwardArchive() = default;

void TForwardArchive::Start() {
  if (state_ != TState::kFresh) return;
  // Peek takes nothing, so Next sees the same bytes again and handles the record itself.
  const std::span<const unsigned char> first = source_.Peek(4);
  if (first.empty()) throw EZAException(neArchiveDamaged, {}, u"The stream is empty", nullptr);
  if (first.size() == 4) {
    switch (GetLE32(first.data())) {
      case ZipFileHeaderSignature:
      case kSplitMarker:
      case kSingleSegmentMarker:
      // An archive without entries consists of its end record alone.
      case ZipCentralDirEndSignature:
        state_ = TState::kBetween;
        return;
      default:
        break;
    }
  }
  if (std::equal(std::begin(kProgramSignature), std::end(kProgramSignature), first.begin()))
    throw EZAException(neArchiveDamaged, {},
                       u"The stream begins with a program: a self-extracting archive cannot be "
                       u"read forward",
                       nullptr);
  throw EZAException(neArchiveDamaged, {}, u"The stream does not begin with a ZIP record", nullptr);
}

bool TForwardArchive::Next() {
  if (state_ == TState::kFresh) Start();
  // Skip leaves either kBetween, and the loop goes on, or kOver, and the loop is not entered.
  if (state_ == TState::kEntry) Skip();
  while (state_ == TState::kBetween) {
    const int64_t at = source_.Position();
    const std::span<const unsigned char> bytes = source_.Peek(4);
    if (bytes.size() < 4) {
      Over(
          u"The stream ended without a central directory: nothing confirms the names, sizes "
          u"and CRC-32 of its entries");
      break;
    }
    const uint32_t signature = GetLE32(bytes.data());
    if (signature == ZipFileHeaderSignature) {
      // A false result means that Over has already been called with its notice.
      if (ReadLocalHeader()) return true;
      break;
    }
    // Accepted at offset 0 alone: the split marker has the value of a descriptor's signature, so
    // later in the stream it would not mark a beginning.
    if (at == 0 && (signature == kSplitMarker || signature == kSingleSegmentMarker)) {
      source_.Skip(4);
    } else if (BeginsWithRecord(bytes)) {
      // Each path through this call ends in Over, which also ends the loop.
      ReadCentralDirectory();
    } else {
      Over(
          ZAFormat(u"At offset %d the stream holds no local header and no central directory: "
                   u"what follows was not read",
                   {at}));
    }
  }
  return false;
}

void TForwardArchive::Over(std::u16string Why) {
  // Why is empty when the end is a normal one or the caller has already added a notice.
  if (!Why.empty()) notices_.Add(u"", std::move(Why));
  state_ = TState::kOver;
}

bool TForwardArchive::ReadLocalHeader() {
  headerAt_ = source_.Position();
  unsigned char raw[ZAZipFileHeaderSize];
  std::string name;
  std::string extra;
  if (!source_.ReadFully(raw, sizeof raw)) {
    Over(u"The stream ended inside a local header");
    return false;
  }
  const TZAZipFileHeader h = TZAZipFileHeader::Decode(raw);
  if (!ReadBytes(source_, name, h.nameLength) || !ReadBytes(source_, extra, h.extraLength)) {
    Over(u"The stream ended inside a local header");
    return false;
  }
  TZADirArray& list = dir_.CDir;
  list.Clear();
  list.SetCount(1);
  TZAZipCentralDir cd = CentralDirFromLocalHeader(h, headerAt_);
  // The host is the high byte, so with Unix numbered 3 a value of 0x0014 becomes 0x0314. It has to
  // be in place before SetCentralDirItemText decodes the name.
  if (HasUnixField(extra)) cd.versionMadeBy = (kHostUnix << 8) | (cd.versionMadeBy & 0xFF);
  list.GetItemPtr(0).CentralDir = cd;
  list.GetItemPtr(0).CompressionMethod = h.compMethod;
  SetCentralDirItemText(list, 0, name, extra, {}, platform_, settings_.Names, nameBuffer_);
  TDirItem& item = list.GetItemPtr(0);
  // Comes after the text is set, because the decoded name is an input.
  item.CentralDir.externalAttr = LocalHeaderAttributes(h, item.NameView());
  localHeader_ = h;
  // The source now stands behind the name and extra field; declared ends, searches and the test
  // for unread data all count from here.
  dataStart_ = source_.Position();
  data_ = TDataState::kUnread;
  state_ = TState::kEntry;
  ++number_;
  return true;
}

TDecodeOutcome TForwardArchive::Decode(int32_t ItemNo, TStream& Dest,
                                       TMethodDecompressors& Decompressors,
                                       TZADecoderEvents& Events, int32_t Count,
                                       int64_t StartPosition) {
  // kUnread is also what a failed decoding leaves when it took no byte, so such a call may be
  // repeated; after the first byte taken it may not.
  if (ItemNo != 0 || state_ != TState::kEntry || data_ != TDataState::kUnread || Count != 0 ||
      StartPosition != 0)
    throw EZAException(neItemIndexOutOfBounds, {},
                       u"Its data has passed: an archive read forward is read once", nullptr);
  const TDirItem& item = Item();
  TForwardItemData data(source_, dir_.CDir, 0, localHeader_, item.bHugeFile);
  TExpansionGuard guarded(Dest, source_, dataStart_,
                          HasDataDescriptor(item) ? settings_.MaxRatio : 0);
  TDecodeOutcome outcome;
  try {
    outcome = DecodeItemData(data, item, guarded, Decompressors, Events);
  } catch (...) {
    // Records how far the source got before the exception goes on, so that a later Skip knows
    // whether to start afresh or to resynchronise.
    DataLeft(false);
    throw;
  }
  // Comes before the throw below, so the state is right whichever way this method is left. A
  // cancelled decoding returns its outcome even when the data has a failure to report.
  DataLeft(data.Ended());
  if (!data.Failure().empty() && !outcome.Intact && !outcome.Cancelled)
    throw EZAException(neInvalidCheckSum, {}, data.Failure(), nullptr);
  return outcome;
}

void TForwardArchive::DataLeft(bool Ended) {
  if (Ended) {
    data_ = TDataState::kEnded;
    // The parameter hides the method of the same name, hence this->.
    this->Ended(true);
    return;
  }
  // With no byte taken the data can still be read from its start; otherwise its end has to be
  // found by Resync.
  data_ = source_.Position() == dataStart_ ? TDataState::kUnread : TDataState::kBroken;
}

void TForwardArchive::Ended(bool Known) {
  const TDirItem& item = Item();
  // Copies the text, because the next local header reuses item 0. Known is false when no
  // descriptor was found to give the sizes and CRC-32.
  entries_.Add({.Offset = headerAt_,
                .StoredName = std::string(item.StoredName()),
                .Name = item.Name(),
                .Method = item.CentralDir.compMethod,
                .Known = Known,
                .Crc32 = item.CentralDir.crc32,
                .Compressed = item.CompressedSize(),
                .Uncompressed = item.UncompressedSize()});
}

void TForwardArchive::Skip() {
  if (state_ != TState::kEntry) return;
  // The order matters: SkipUnread may try a decoding that fails halfway and leaves kBroken, which
  // the next line then picks up.
  if (data_ == TDataState::kUnread) SkipUnread();
  if (data_ == TDataState::kBroken) Resync();
  // The helpers may have set kOver, and that must not be turned back into kBetween.
  if (state_ == TState::kEntry) state_ = TState::kBetween;
}

void TForwardArchive::SkipDeclaredRest() {
  // The decoder reads no byte beyond a size it knows.
  const int64_t left =
      dataStart_ + std::max<int64_t>(Item().CompressedSize(), 0) - source_.Position();
  // With data from 100, a compressed size of 50 and the source at 120, 30 bytes are left. A
  // negative size counts as 0. If the stream ends first, the entry does not join entries_.
  if (!source_.Skip(left)) {
    Notice(u"The stream ends inside its data");
    Over(u"");
    return;
  }
  data_ = TDataState::kEnded;
  Ended(true);
}

void TForwardArchive::SkipUnread() {
  const TDirItem& item = Item();
  if (!HasDataDescriptor(item)) {
    SkipDeclaredRest();
    return;
  }
  const bool stored = item.CompressionMethod == kMethodStored;
  // None of these can be decoded to find their end: stored data has no end mark, encrypted data
  // needs a password, and the method may have no decoder. The CRC-32 helps the search only where
  // the bytes passing by are the plain data itself.
  if (stored || IsEncrypted(item) || !ZADecodesMethod(item.CompressionMethod)) {
    SkipToDescriptor(stored && !IsEncrypted(item));
    return;
  }
  TNullStream discard;
  TSkipEvents events;
  try {
    // An exception is dropped here because Decode has already noted in data_ what it left: kBroken
    // goes on to Resync in Skip, kUnread to the search below.
    Decode(0, discard, skipDecompressors_, events, 0, 0);
  } catch (const Exception&) {
  }
  if (data_ == TDataState::kUnread) SkipToDescriptor(false);
}

void TForwardArchive::Resync() {
  if (!HasDataDescriptor(Item())) {
    SkipDeclaredRest();
    return;
  }
  // Data that ended where no descriptor follows, but a record does: the
  // descriptor is missing, the archive goes on.
  if (BeginsWithRecord(source_.Peek(4))) {
    data_ = TDataState::kEnded;
    Ended(false);
    return;
  }
  // The decoder may have read past the descriptor, so the search starts as far back as the source
  // still holds, but not before the data. Since the first bytes may be gone, the CRC-32 of the
  // whole data cannot be checked.
  source_.StepTo(std::max(dataStart_, source_.Earliest()));
  SkipToDescriptor(false);
}

void TForwardArchive::SkipToDescriptor(bool CheckCrc) {
  const TDirItem& item = Item();
  TDescriptorSearch search(source_, dataStart_, item.CompressionMethod == kMethodStored,
                           EncryptionOverhead(item), CheckCrc, item.bHugeFile);
  for (;;) {
    const int64_t ahead = search.DataAhead(0);
    if (ahead == TDescriptorSearch::kNoEnd) {
      Notice(
          u"No data descriptor that fits its data follows it: the rest of the stream was "
          u"not read");
      Over(u"");
      return;
    }
    // Data is taken in the portions the search has cleared; 0 means that the source stands at the
    // descriptor, which is then stepped over too.
    if (ahead == 0) break;
    source_.Skip(ahead);
  }
  const TDataDescriptor& found = *search.Found();
  source_.Skip(found.Length);
  // Has to precede Ended, which copies the sizes and CRC-32 from the item.
  SetItemSizes(dir_.CDir, 0, found.Crc32, found.CompressedSize, found.UncompressedSize);
  data_ = TDataState::kEnded;
  Ended(true);
}

void TForwardArchive::ReadCentralDirectory() {
  const int64_t start = source_.Position();
  int64_t read = 0;
  std::string name;
  std::string tail;
  for (;;) {
    const std::span<const unsigned char> next = source_.Peek(4);
    if (next.size() < 4 || GetLE32(next.data()) != ZipCentralDirSignature) break;
    unsigned char raw[ZAZipCentralDirSize];
    // A header cut short is reported by ReadDirectoryEnd, which finds no end record either.
    if (!source_.ReadFully(raw, sizeof raw)) break;
    const TZAZipCentralDir cd = TZAZipCentralDir::Decode(raw);
    if (!ReadBytes(source_, name, cd.nameLength) ||
        !ReadBytes(source_, tail, int64_t{cd.extraLength} + cd.commentLength)) {
      Over(u"The stream ended inside its central directory");
      return;
    }
    // A separate list keeps item 0 of dir_ as the last entry streamed.
    scratch_.Clear();
    scratch_.SetCount(1);
    scratch_.GetItemPtr(0).CentralDir = cd;
    scratch_.GetItemPtr(0).CompressionMethod = cd.compMethod;
    const std::string_view text = tail;
    SetCentralDirItemText(scratch_, 0, name, text.substr(0, cd.extraLength),
                          text.substr(cd.extraLength), platform_, settings_.Names, nameBuffer_);
    const TDirItem& listed = scratch_.GetItemPtr(0);
    entries_.Compare(listed, listed.LocalHeaderOffset(), notices_);
    if (IsUnixSymLink(cd))
      notices_.Add(listed.Name(),
                   u"The central directory makes it a symbolic link; read forward, it is a "
                   u"file that holds the link's target");
    ++read;
  }
  ReadDirectoryEnd(start, read);
}

void TForwardArchive::ReadDirectoryEnd(int64_t DirectoryStart, int64_t Entries) {
  // Compares the directory with the entries met in the stream; the end record's own count is
  // compared further down.
  if (Entries != entries_.Count())
    notices_.Add(u"", ZAFormat(u"The central directory lists %d entries, the stream had %d",
                               {Entries, entries_.Count()}));
  entries_.NoticeUnlisted(notices_);
  bool zip64 = false;
  for (;;) {
    const std::span<const unsigned char> next = source_.Peek(4);
    // 0 stands for fewer than four bytes left and falls through to the last branch, which ends the
    // walk.
    const uint32_t signature = next.size() == 4 ? GetLE32(next.data()) : 0;
    if (signature == ZipCentralDirEndSignature) break;
    if (signature == ZipDigitalSignatureSignature) {
      const std::span<const unsigned char> head = source_.Peek(6);
      // Four bytes of signature and two of size come before the data, so a size of 20 means 26
      // bytes to skip. On either failure too little is left for an end record, and the read after
      // the loop reports it.
      if (head.size() < 6 || !source_.Skip(6 + int64_t{GetLE16(head.data() + 4)})) break;
    } else if (signature == Zip64CentralDirEndSignature) {
      unsigned char raw[ZAZip64CentralDirEndSize];
      if (!source_.ReadFully(raw, sizeof raw)) break;
      dir_.Zip64CentralDirEnd = TZAZip64CentralDirEnd::Decode(raw);
      // Its size counts what follows its first 12 bytes.
      source_.Skip(std::max<int64_t>(
          dir_.Zip64CentralDirEnd.centralDirEndSize - (ZAZip64CentralDirEndSize - 12), 0));
      zip64 = true;
    } else if (signature == Zip64CentralDirEndLocatorSignature) {
      source_.Skip(ZAZip64CentralDirEndLocatorSize);
    } else {
      Over(u"The stream ended inside its central directory");
      return;
    }
  }
  // The loop only peeked at the end record, so it is read here from its signature on.
  unsigned char raw[ZAZipCentralDirEndSize];
  if (!source_.ReadFully(raw, sizeof raw)) {
    Over(u"The stream ended inside its central directory");
    return;
  }
  const TZAZipCentralDirEnd end = TZAZipCentralDirEnd::Decode(raw);
  dir_.CentralDirEnd = end;
  if (!ReadBytes(source_, dir_.ArchiveComment, end.commentLength))
    notices_.Add(u"", u"The stream ended inside the archive comment");
  // The Zip64 record counts only where the 16-bit field is at its sentinel: 70,000 entries do not
  // fit it, while a plain 12 is taken as it stands. The offset below follows the same rule with 32
  // bits.
  const int64_t counted = zip64 && end.entriesCentralDir == kSentinel16
                              ? dir_.Zip64CentralDirEnd.entriesCentralDir
                              : end.entriesCentralDir;
  const int64_t offset = zip64 && end.offsetStartDir == kSentinel32
                             ? dir_.Zip64CentralDirEnd.offsetStartDir
                             : end.offsetStartDir;
  if (counted != Entries)
    notices_.Add(u"", ZAFormat(u"The end record counts %d entries, the central "
                               u"directory holds %d",
                               {counted, Entries}));
  if (offset != DirectoryStart)
    notices_.Add(u"", ZAFormat(u"The end record puts the central directory at offset %d; "
                               u"it began at %d",
                               {offset, DirectoryStart}));
  // The walk ends here without a notice, and what follows the archive comment stays unread.
  Over(u"");
}

}  // namespace morvane
