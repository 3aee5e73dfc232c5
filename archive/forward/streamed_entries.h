// TStreamedEntries: what an archive read forward held, entry by entry, kept
// until its central directory comes at the end of the stream, to be compared
// with it: each entry's local header offset, stored name, method, CRC-32 and
// sizes. A reader of the directory sees the archive as the directory says;
// what the stream held otherwise is a notice: an entry the directory does
// not list, one it lists where the stream had none or twice at one local
// header (the overlaps a stream can see), a name, method, CRC-32 or size it
// gives otherwise.
//
// Memory: a record of a few dozen bytes and the name, per entry, for the
// first kMost entries; the directory is compared with those.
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

  static constexpr int64_t kMost = 1000000;

  // REQUIRES: each entry lies after the ones added before it.
  void Add(TEntry Entry);
  // The entries added, kept or not.
  int64_t Count() const { return count_; }

  // Compares the central directory's entry Item, whose local header is at
  // Offset, with what the stream held there.
  void Compare(const TDirItem& Item, int64_t Offset, TForwardNotices& Notices);
  // Every entry kept that no central directory entry listed, and how many
  // were not kept.
  void NoticeUnlisted(TForwardNotices& Notices) const;

 private:
  std::vector<TEntry> entries_;
  int64_t count_ = 0;
};

}  // namespace morvane
