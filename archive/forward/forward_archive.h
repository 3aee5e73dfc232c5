// TForwardArchive: a ZIP archive read forward, from a source that cannot
// seek, entry by entry from the local headers, each entry's data read as it
// passes. It is what the extractor works on for such an archive (a
// TZAItemSource whose directory holds the entry reached, item 0), and what
// steps over the entries nobody reads.
//
// What only a central directory could confirm (the names, sizes and CRC-32
// of the entries read) is compared with the central directory when the
// stream brings it at its end (TStreamedEntries); what it contradicts, and
// what nothing confirmed, are notices.
//
// An entry's name is decoded as a central directory entry's would be; the
// local header has no "version made by", so an extra field of a Unix tool
// ("ux", "Ux", "UX", PKWARE Unix) stands for a Unix host. It has no external
// attributes either: permissions, links and comments are not known.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archive/crypto/aes_keys.h"
#include "archive/decode/method_decompressors.h"
#include "archive/directory/dir_manager.h"
#include "archive/directory/name_decoding.h"
#include "archive/extract/item_source.h"
#include "archive/forward/forward_notice.h"
#include "archive/forward/streamed_entries.h"

namespace morvane {

class Platform;
class TForwardSource;

class TForwardArchive final : public TZAItemSource {
 public:
  struct TSettings {
    TNameSettings Names;
    // TExpansionGuard's bound for the entries whose sizes follow their data.
    uint32_t MaxRatio = 0;
  };

  // Platform and Source must outlive the archive.
  TForwardArchive(Platform& APlatform, TForwardSource& Source, TSettings Settings);
  ~TForwardArchive();
  TForwardArchive(const TForwardArchive&) = delete;
  TForwardArchive& operator=(const TForwardArchive&) = delete;

  // Checks, once, that the stream begins with a ZIP record; native 48 with
  // the reason when it does not (an empty stream, a self-extracting
  // program). The first Next() does when nobody did.
  void Start();
  // Steps over what is left of the entry reached (Skip) to the next one:
  // true with Item() its entry; false once the entries have ended: the
  // central directory came (read and compared), the stream ended, or it
  // holds no ZIP record where the next should begin (a notice). Raises the
  // source's EReadError.
  bool Next();
  // The entry reached: its local header's fields, names decoded; once its
  // data has been read through, the CRC-32 and sizes of its data
  // descriptor. REQUIRES: Next() gave an entry.
  const TDirItem& Item() const { return dir_.CDir.GetItemPtr(0); }
  // Its number in the stream, from 0.
  int64_t ItemNumber() const { return number_; }
  // Its data has not been read, in whole or in part.
  bool ItemUnread() const { return data_ == TDataState::kUnread; }
  // Reads past what is left of the entry's data, asking nobody for a
  // password: by its size, by decoding it where only its method's end can
  // tell where it ends, else up to the data descriptor that fits it.
  void Skip();

  // The notices since the last call.
  std::vector<TForwardNotice> TakeNotices() { return notices_.Take(); }
  // The archive comment's stored bytes, once the end record was read.
  const std::string& Comment() const { return dir_.ArchiveComment; }

  // --- TZAItemSource: item 0, the entry reached, once ---
  const TZADirectory& Directory() const override { return dir_; }
  // Raises native 16 for another item, a part of one, or an entry whose
  // data has been read; native 8 with the reason when the end of its data
  // cannot be found, or its data expands beyond TExpansionGuard's bound.
  TDecodeOutcome Decode(int32_t ItemNo, TStream& Dest, TMethodDecompressors& Decompressors,
                        TZADecoderEvents& Events, int32_t Count, int64_t StartPosition) override;
  TAesKeyCache& KeyCache() override { return keyCache_; }

 private:
  enum class TState {
    kFresh,    // nothing read
    kEntry,    // at an entry
    kBetween,  // past an entry, before the next record
    kOver,     // the entries have ended
  };
  enum class TDataState {
    kUnread,
    kEnded,   // the source stands after its data and descriptor
    kBroken,  // read in part: where it ends is still to be found
  };

  // Reads the local header at the source's position; false when the stream
  // ends inside it.
  bool ReadLocalHeader();
  void ReadCentralDirectory();
  // Reads the records after the directory's entries up to the end record;
  // compares what they count and where they put the directory.
  void ReadDirectoryEnd(int64_t DirectoryStart, int64_t Entries);
  // The entries end: the stream did, Why says how.
  void Over(std::u16string Why);
  void Notice(std::u16string Message) { notices_.Add(Item().Name(), std::move(Message)); }

  // After a decoding: where its data stands.
  void DataLeft(bool Ended);
  void SkipUnread();
  // Steps to the end of data whose size the local header declares.
  void SkipDeclaredRest();
  // Finds the end of data read in part.
  void Resync();
  // Steps up to the data descriptor that fits the data (checking its CRC-32
  // when CheckCrc) and over it.
  void SkipToDescriptor(bool CheckCrc);
  // The entry's data and descriptor are behind: it joins the entries the
  // central directory is compared with.
  void Ended(bool Known);

  Platform& platform_;
  TForwardSource& source_;
  const TSettings settings_;
  TZADirectory dir_;
  // The central directory entry being compared.
  TZADirArray scratch_;
  TAesKeyCache keyCache_;
  // For the entries that only decoding them steps over.
  TMethodDecompressors skipDecompressors_;
  TStreamedEntries entries_;
  TForwardNotices notices_;
  TState state_ = TState::kFresh;
  TDataState data_ = TDataState::kEnded;
  int64_t number_ = -1;
  TZAZipFileHeader localHeader_;
  int64_t headerAt_ = 0;
  int64_t dataStart_ = 0;
  std::u16string nameBuffer_;
};

}  // namespace morvane
