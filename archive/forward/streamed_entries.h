// TStreamedEntries: what an archive read forward held, entry by entry, kept
// until its central directory comes at the end of the stream, to be compared
// with it: each entry's local header offset, stored name, method, CRC-32 and
// sizes. A reader of the directory sees the archive as the directory says;
// what the stream held otherwise is a notice: an entry the directory does
// not list, one it lists where the stream had none or twice at one local
// header (the overlaps a stream can see), a name, method, CRC-32 or size it
// gives otherwise.
//
// Memory: a record of a few dozen bytes and the name, per entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/forward/forward_notice.h"

namespace morvane {

struct TDirItem;

class TStreamedEntries {
 public:
  struct TEntry {
    int64_t Offset = 0;  // of its local header in the stream
    std::string StoredName;
    std::u16string Name;
    uint16_t Method = 0;
    // The CRC-32 and sizes its data descriptor (or local header) gave;
    // unknown when its data could not be followed to its end.
    bool Known = false;
    uint32_t Crc32 = 0;
    int64_t Compressed = 0;
    int64_t Uncompressed = 0;
    // A central directory entry lists it.
    bool Listed = false;
  };

  // REQUIRES: each entry lies after the ones added before it.
  void Add(TEntry Entry) { entries_.push_back(std::move(Entry)); }
  int64_t Count() const { return std::ssize(entries_); }

  // Compares the central directory's entry Item, whose local header is at
  // Offset, with what the stream held there.
  void Compare(const TDirItem& Item, int64_t Offset, std::vector<TForwardNotice>& Notices);
  // Every entry that no central directory entry listed.
  void NoticeUnlisted(std::vector<TForwardNotice>& Notices) const;

 private:
  std::vector<TEntry> entries_;
};

}  // namespace morvane
