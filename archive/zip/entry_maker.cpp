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

}  // namespace

std::string EntryName(const TDirItem& Item) {
  const TItemName name = Item.NameView();
  return name.IsAscii() ? std::string(name.Ascii()) : NameBytes(name.Wide());
}

std::string TEntryMaker::AnsiText(std::string_view Stored) const {
  return NameBytes(platform_.AnsiToUtf16(Stored));
}

std::optional<int64_t> TEntryMaker::TimeOf(const TDirItem& Item) {
  const bool local = Item.ModTimeUtc() == kNoModTime;
  const uint32_t dos = (uint32_t{Item.CentralDir.lastModDate} << 16) | Item.CentralDir.lastModTime;
  if (local && haveLast_ && lastDos_ == dos) return last_;
  int64_t seconds = 0;
  std::optional<int64_t> result;
  if (ItemLastWriteTime(platform_, Item, seconds)) result = seconds;
  if (local) {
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
  entry.packed_size_ = static_cast<std::uint64_t>(Item.CompressedSize());
  entry.crc32_ = Item.CentralDir.crc32;
  entry.method_ = Item.CompressionMethod;
  entry.is_dir_ = Item.IsFolder();
  entry.is_symlink_ = IsUnixSymLink(Item.CentralDir);
  if ((Item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0)
    entry.encryption_ = EncryptionOf(Item.ZAEncryptionAlgorithm);
  if (const std::optional<int64_t> seconds = TimeOf(Item))
    entry.mtime_ = std::chrono::system_clock::time_point(std::chrono::seconds(*seconds));
  uint32_t mode = 0;
  if (ItemUnixMode(Item.CentralDir, mode)) entry.unix_mode_ = mode;
  entry.dos_time_ =
      (std::uint32_t{Item.CentralDir.lastModDate} << 16) | Item.CentralDir.lastModTime;
  if (!Item.Comment().empty()) entry.comment_ = AnsiText(Item.Comment());
  return entry;
}

}  // namespace morvane::zip
