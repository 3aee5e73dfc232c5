#include "archive/forward/streamed_entries.h"

#include <algorithm>

#include "archive/directory/dir_item.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

std::u16string Hex8(uint32_t value) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string text(8, u'0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return text;
}

// What the directory entry Item gives otherwise than the stream's Entry.
void CompareFields(const TStreamedEntries::TEntry& entry, const TDirItem& item,
                   std::vector<TForwardNotice>& notices) {
  const std::u16string name = item.Name();
  if (item.StoredName() != entry.StoredName)
    notices.push_back(
        {entry.Name, u"The central directory names its local header \"" + name + u"\""});
  if (item.CentralDir.compMethod != entry.Method)
    notices.push_back(
        {entry.Name, ZAFormat(u"The central directory gives it method %d, the "
                              u"stream method %d",
                              {int64_t{item.CentralDir.compMethod}, int64_t{entry.Method}})});
  if (!entry.Known) return;
  if (item.CentralDir.crc32 != entry.Crc32)
    notices.push_back({entry.Name, u"The central directory gives it the CRC-32 " +
                                       Hex8(item.CentralDir.crc32) + u", the stream " +
                                       Hex8(entry.Crc32)});
  if (item.CompressedSize() != entry.Compressed || item.UncompressedSize() != entry.Uncompressed)
    notices.push_back(
        {entry.Name, ZAFormat(u"The central directory gives it %d bytes (%d stored), the "
                              u"stream %d (%d stored)",
                              {item.UncompressedSize(), item.CompressedSize(), entry.Uncompressed,
                               entry.Compressed})});
}

}  // namespace

void TStreamedEntries::Compare(const TDirItem& Item, int64_t Offset,
                               std::vector<TForwardNotice>& Notices) {
  const auto found =
      std::lower_bound(entries_.begin(), entries_.end(), Offset,
                       [](const TEntry& entry, int64_t offset) { return entry.Offset < offset; });
  const std::u16string name = Item.Name();
  if (found == entries_.end() || found->Offset != Offset) {
    Notices.push_back({name, ZAFormat(u"The central directory lists it at offset %d, where the "
                                      u"stream had no entry",
                                      {Offset})});
    return;
  }
  if (found->Listed) {
    Notices.push_back({name, u"The central directory lists it at the local header of \"" +
                                 found->Name + u"\", as it lists an entry before it"});
    return;
  }
  found->Listed = true;
  CompareFields(*found, Item, Notices);
}

void TStreamedEntries::NoticeUnlisted(std::vector<TForwardNotice>& Notices) const {
  for (const TEntry& entry : entries_)
    if (!entry.Listed)
      Notices.push_back({entry.Name,
                         u"The central directory does not list it: a reader of the directory does "
                         u"not see it"});
}

}  // namespace morvane
