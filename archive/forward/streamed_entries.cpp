/*
 * Records the entries as the stream yields them, then checks each central directory entry against
 * the record at the same local header offset. The order of calls matters: first Add for the
 * stream's entries, then Compare for the directory's, then NoticeUnlisted, which relies on the
 * Listed marks that Compare leaves. Differences end up as notices; nothing here fails the archive.
 */
#include "archive/forward/streamed_entries.h"

#include <algorithm>

#include "archive/directory/dir_item.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

// Fills the digits from the last to the first, the lowest four bits at a time, so leading zeros
// stay: 0xBEEF gives 0000beef.
std::u16string Hex8(uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string text(8, u'0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// What the directory entry Item gives otherwise than the stream's Entry.
void CompareFields(const TStreamedEntries::TEntry& entry, const TDirItem& item,
                   TForwardNotices& notices) {
  if (item.StoredName() != entry.StoredName)
    notices.Add(entry.Name,
                u"The central directory names its local header \"" + item.Name() + u"\"");
  if (item.CentralDir.compMethod != entry.Method)
    notices.Add(entry.Name, ZAFormat(u"The central directory gives it method %d, the stream "
                                     u"method %d",
                                     {int64_t{item.CentralDir.compMethod}, int64_t{entry.Method}}));
  // Without values from the stream, a CRC-32 or size comparison would report the defaults of 0 as
  // contradictions.
  if (!entry.Known) return;
  if (item.CentralDir.crc32 != entry.Crc32)
    notices.Add(entry.Name, u"The central directory gives it the CRC-32 " +
                                Hex8(item.CentralDir.crc32) + u", the stream " + Hex8(entry.Crc32));
  if (item.CompressedSize() != entry.Compressed || item.UncompressedSize() != entry.Uncompressed)
    notices.Add(entry.Name,
                ZAFormat(u"The central directory gives it %d bytes (%d stored), the stream %d "
                         u"(%d stored)",
                         {item.UncompressedSize(), item.CompressedSize(), entry.Uncompressed,
                          entry.Compressed}));
}

}  // namespace

void TStreamedEntries::Add(TEntry Entry) {
  // count_ goes on past kMost, which is how Compare and NoticeUnlisted learn that entries were
  // dropped.
  if (count_++ < kMost) entries_.push_back(std::move(Entry));
}

void TStreamedEntries::Compare(const TDirItem& Item, int64_t Offset, TForwardNotices& Notices) {
  // Beyond the entries kept nothing is known to compare with.
  if (count_ > kMost && Offset > entries_.back().Offset) return;
  // The binary search relies on entries being added in rising offset order. With entries at 0, 120
  // and 300, offset 200 lands on 300, does not match and is reported.
  const auto found =
      std::lower_bound(entries_.begin(), entries_.end(), Offset,
                       [](const TEntry& entry, int64_t offset) { return entry.Offset < offset; });
  if (found == entries_.end() || found->Offset != Offset) {
    Notices.Add(Item.Name(), ZAFormat(u"The central directory lists it at offset %d, where the "
                                      u"stream had no entry",
                                      {Offset}));
    return;
  }
  // Only the first listing of a local header is compared field by field; a later one gets this
  // notice alone.
  if (found->Listed) {
    Notices.Add(Item.Name(), u"The central directory lists it at the local header of \"" +
                                 found->Name + u"\", as it lists an entry before it");
    return;
  }
  // Marked before the fields are compared, so an entry with differing fields still counts as
  // listed.
  found->Listed = true;
  CompareFields(*found, Item, Notices);
}

void TStreamedEntries::NoticeUnlisted(TForwardNotices& Notices) const {
  for (const TEntry& entry : entries_)
    if (!entry.Listed)
      Notices.Add(entry.Name,
                  u"The central directory does not list it: a reader of the directory does not "
                  u"see it");
  if (count_ > kMost)
    Notices.Add(u"", ZAFormat(u"The central directory was compared with the first %d entries of "
                              u"the stream only",
                              {kMost}));
}

}  // namespace morvane
