/*
 * Turns an item of the archive's directory into the Entry a caller sees, converting names,
 * comments, times and encryption kinds on the way. Make fills the fields and gets the time from
 * TimeOf, which remembers its last local conversion, so results stay the same in any order of
 * items but runs of equal times are cheaper.
 */
#include "archive/zip/entry_maker.h"

#include <chrono>

#include "archive/directory/dir_item.h"
#include "archive/directory/host_system.h"
#include "archive/directory/item_times.h"
#include "archive/zip/path_text.h"
#include "morvane/platform.h"

namespace morvane::zip {

namespace {

Encryption EncryptionOf(TZACryptoAlgorithm Algorithm) {
  switch (Algorithm) {
    case caAES_128:
      return Encryption::aes128;
    case caAES_192:
      return Encryption::aes192;
    case caAES_256:
      return Encryption::aes256;
    case caPkzipClassic:
      break;
  }
  return Encryption::classic;
}

// Seconds since 1970 as the system clock's time: a time beyond the clock's
// reach (an NTFS time can be as early as 1601, or as late as 30828) is the
// nearest end of it.
std::chrono::system_clock::time_point ClockTime(int64_t Seconds) {
  using Clock = std::chrono::system_clock;
  // Rounded inwards to whole seconds, so that both ends convert back without overflow. A 64-bit
  // nanosecond clock reaches from about 1677 to 2262, so a time in 1601 becomes the earliest end.
  constexpr auto kEarliest = std::chrono::ceil<std::chrono::seconds>(Clock::time_point::min());
  constexpr auto kLatest = std::chrono::floor<std::chrono::seconds>(Clock::time_point::max());
  const std::chrono::seconds seconds(Seconds);
  if (seconds < kEarliest.time_since_epoch()) return kEarliest;
  if (seconds > kLatest.time_since_epoch()) return kLatest;
  return Clock::time_point(seconds);
}

}  // namespace

std::string EntryName(const TDirItem& Item) {
  const TItemName name = Item.NameView();
  return name.IsAscii() ? std::string(name.Ascii()) : NameBytes(name.Wide());
}

std::string TEntryMaker::AnsiText(std::string_view Stored) const {
  return NameBytes(platform_.AnsiToUtf16(Stored));
}

std::optional<int64_t> TEntryMaker::TimeOf(const TDirItem& Item) {
  // Only items without a UTC time use the memory: for the others the MS-DOS time does not
  // determine the result.
  const bool local = Item.ModTimeUtc() == kNoModTime;
  const uint32_t dos = (uint32_t{Item.CentralDir.lastModDate} << 16) | Item.CentralDir.lastModTime;
  if (local && haveLast_ && lastDos_ == dos) return last_;
  int64_t seconds = 0;
  std::optional<int64_t> result;
  if (ItemLastWriteTime(platform_, Item, seconds)) result = seconds;
  if (local) {
    // A failed conversion is remembered too, as an empty last_; haveLast_ tells that apart from
    // nothing converted yet.
    haveLast_ = true;
    lastDos_ = dos;
    last_ = result;
  }
  return result;
}

Entry TEntryMaker::Make(const TDirItem& Item, std::size_t Index) {
  Entry entry;
  entry.index_ = Index;
  entry.name_ = EntryName(Item);
  entry.size_ = static_cast<std::uint64_t>(Item.UncompressedSize());
  entry.compressed_size_ = static_cast<std::uint64_t>(Item.CompressedSize());
  entry.crc32_ = Item.CentralDir.crc32;
  entry.method_ = static_cast<Method>(Item.CompressionMethod);
  entry.is_dir_ = Item.IsFolder();
  entry.is_symlink_ = IsUnixSymLink(Item.CentralDir);
  // The algorithm field is consulted only when the flag marks the item as encrypted.
  if ((Item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0)
    entry.encryption_ = EncryptionOf(Item.ZAEncryptionAlgorithm);
  if (const std::optional<int64_t> seconds = TimeOf(Item)) entry.mtime_ = ClockTime(*seconds);
  uint32_t mode = 0;
  if (ItemUnixMode(Item.CentralDir, mode)) entry.unix_mode_ = mode;
  // The stored MS-DOS value, date in the high 16 bits, is kept even when no mtime_ could be made.
  entry.dos_time_ =
      (std::uint32_t{Item.CentralDir.lastModDate} << 16) | Item.CentralDir.lastModTime;
  if (!Item.Comment().empty()) entry.comment_ = AnsiText(Item.Comment());
  return entry;
}

}  // namespace morvane::zip
