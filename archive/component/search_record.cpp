/*
 * Carries a search between its steps and turns each item found into a record the caller can read.
 * SearchOf rebuilds the core's search from the handle, a step runs on it, and KeepSearch writes
 * the outcome back, so the handle alone holds the state. FillSearchRecord then overwrites the
 * descriptive fields from the directory item.
 */
#include "archive/component/search_record.h"

#include <algorithm>
#include <string_view>

#include "archive/directory/dir_item.h"
#include "archive/directory/host_system.h"

namespace morvane {

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

}  // namespace

TZASearch SearchOf(const TInternalSearchRec& Handle) {
  return {Handle.ItemNo,        std::u16string(Handle.CFindMask),
          Handle.FWildCards,    Handle.FFindAttr,
          Handle.ExclusionMask, Handle.UseProperties};
}

void KeepSearch(const TZASearch& Search, TInternalSearchRec& Handle) {
  Handle.ItemNo = Search.ItemNo;
  // The selector keeps no mask longer than the record holds.
  const size_t length = std::min(Search.Mask.size(), size_t{kFindMaskLength - 1});
  std::copy_n(Search.Mask.begin(), length, Handle.CFindMask);
  // SearchOf reads the mask up to this terminator, so a shortened mask still ends inside the
  // array.
  Handle.CFindMask[length] = 0;
  Handle.FWildCards = Search.WildCards;
  Handle.FFindAttr = Search.Attr;
  Handle.ExclusionMask = Search.ExclusionMask;
  Handle.UseProperties = Search.UseProperties;
}

void FillSearchRecord(const TDirItem& Item, TZAArchiveItem& F) {
  const std::u16string fullName = Item.Name();
  std::u16string_view name = fullName;
  if (!name.empty() && IsSeparator(name.back())) name.remove_suffix(1);
  // Splits after the last separator or colon: "docs/a/" gives FileName "a" and StoredPath "docs\",
  // "C:x" gives "x" and "C:".
  size_t split = name.size();
  while (split > 0 && !IsSeparator(name[split - 1]) && name[split - 1] != u':') --split;
  F.FileName.assign(name.substr(split));
  F.StoredPath.assign(name.substr(0, split));
  std::replace(F.StoredPath.begin(), F.StoredPath.end(), u'/', u'\\');
  F.CompressedSize = Item.CompressedSize();
  F.UncompressedSize = Item.UncompressedSize();
  // An empty item reports 100. Otherwise 25 bytes from 100 give 75, and 120 from 100 give -20,
  // raised to 0.
  F.CompressionRate = 100.0;
  if (F.UncompressedSize > 0) {
    F.CompressionRate = std::max(0.0, (1.0 - static_cast<double>(F.CompressedSize) /
                                                 static_cast<double>(F.UncompressedSize)) *
                                          100.0);
  }
  F.Encrypted = (Item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0;
  F.LastModFileDate = Item.CentralDir.lastModDate;
  F.LastModFileTime = Item.CentralDir.lastModTime;
  F.CRC = Item.CentralDir.crc32;
  F.CompressionMethod = Item.CompressionMethod;
  F.EncryptionAlgorithm = Item.ZAEncryptionAlgorithm;
  F.Folder = Item.IsFolder();
  // Cleared first, so a reused record cannot keep the mode of the item before.
  F.UnixMode = 0;
  ItemUnixMode(Item.CentralDir, F.UnixMode);
  F.StoredName = fullName;
  F.ExternalFileAttributes = Item.CentralDir.externalAttr;
  F.Comment.assign(Item.Comment());
}

}  // namespace morvane
