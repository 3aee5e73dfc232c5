#include "archive/select/selector.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "archive/directory/dir_manager.h"
#include "archive/directory/host_system.h"
#include "morvane/file_helpers.h"
#include "morvane/za_str_func.h"

namespace morvane {

namespace {

// Hidden, system, volume label and folder: the bits a search must ask for.
constexpr int32_t faSpecial = 0x1E;

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

std::u16string WithoutTrailingSeparator(std::u16string_view name) {
  if (!name.empty() && IsSeparator(name.back())) name.remove_suffix(1);
  return std::u16string(name);
}

// The folder an item or a mask lies in, as compared by a search without
// recursion.
std::u16string FolderOf(const std::u16string& name) {
  return ZALowerCase(ExtractFilePath(ZAToBackslashes(name)));
}

// Fills the name fields in place: a search walks every item with one record,
// whose strings keep their capacity from item to item.
void FillSearchRecord(const TDirItem& item, int32_t itemNo, TZAArchiveItem& F) {
  std::u16string_view name = item.Name;
  if (!name.empty() && IsSeparator(name.back())) name.remove_suffix(1);
  size_t split = name.size();
  while (split > 0 && !IsSeparator(name[split - 1]) && name[split - 1] != u':') --split;
  F.Handle.ItemNo = itemNo;
  F.FileName.assign(name.substr(split));
  F.StoredPath.assign(name.substr(0, split));
  std::replace(F.StoredPath.begin(), F.StoredPath.end(), u'/', u'\\');
  F.CompressedSize = item.CompressedSize();
  F.UncompressedSize = item.UncompressedSize();
  F.CompressionRate = 100.0;
  if (F.UncompressedSize > 0) {
    F.CompressionRate = std::max(0.0, (1.0 - static_cast<double>(F.CompressedSize) /
                                                 static_cast<double>(F.UncompressedSize)) *
                                          100.0);
  }
  F.Encrypted = (item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0;
  F.LastModFileDate = item.CentralDir.lastModDate;
  F.LastModFileTime = item.CentralDir.lastModTime;
  F.CRC = item.CentralDir.crc32;
  F.CompressionMethod = item.CompressionMethod;
  F.EncryptionAlgorithm = item.ZAEncryptionAlgorithm;
  F.Folder = item.IsFolder();
  F.UnixMode = 0;
  ItemUnixMode(item.CentralDir, F.UnixMode);
  F.StoredName.assign(item.Name);
  F.ExternalFileAttributes = item.CentralDir.externalAttr;
  F.Comment.assign(item.Comment);
}

// Masks that every name matches, the usual case of a whole-archive batch.
bool IsAnyNameMask(const std::u16string& mask) { return mask == WildCardAnyFile || mask == u"*"; }

}  // namespace

TZASelector::TZASelector(TZADirArray& Dir, const TZAOptions& Options, const TStringList& FileMasks,
                         const TStringList& ExclusionMasks)
    : dir_(Dir), options_(Options), fileMasks_(FileMasks), exclusionMasks_(ExclusionMasks) {}

bool ZAIsInternalFileMatchMask(const std::u16string& FileName, const std::u16string& FileMask) {
  if (FileMask.empty()) return false;
  // A mask ending in "." asks for names without an extension.
  const bool noExtension = FileMask.back() == u'.';
  const size_t anyFile = FileMask.find(WildCardAnyFile);
  // Copies only where the mask or the name has to change.
  const std::u16string* mask = &FileMask;
  std::u16string changedMask;
  if (anyFile != std::u16string::npos || noExtension) {
    changedMask = FileMask;
    if (anyFile != std::u16string::npos) changedMask.replace(anyFile, 3, 1, WildCardMultipleChar);
    if (noExtension) changedMask.pop_back();
    mask = &changedMask;
  }
  const std::u16string* name = &FileName;
  std::u16string trimmedName;
  if (!FileName.empty() && FileName.back() == u'.') {
    trimmedName = FileName.substr(0, FileName.size() - 1);
    name = &trimmedName;
  }
  if (!IsStrMatchPattern(name->c_str(), mask->c_str(), true)) return false;
  if (!noExtension) return true;
  const std::u16string ext = ExtractFileExt(FileName);
  return ext.empty() || ext == u".";
}

bool ZACheckAttributesMatch(int32_t FileAttr, int32_t SearchAttr) {
  return (~SearchAttr & faSpecial & FileAttr) == 0;
}

bool TZASelector::IsItemMatches(int32_t ItemNo, TZAArchiveItem& F) {
  const TDirItem& item = dir_.GetItemPtr(ItemNo);
  if (F.Handle.UseProperties) {
    // The "\\" form of the name, made when a mask first needs it.
    std::optional<std::u16string> name;
    const auto matches = [&](const std::u16string& mask) {
      if (IsAnyNameMask(mask)) return true;
      if (!name) name = ZAToBackslashes(std::u16string(item.Name));
      return ZAIsInternalFileMatchMask(*name, mask);
    };
    return std::any_of(fileMasks_.begin(), fileMasks_.end(), matches) &&
           std::none_of(exclusionMasks_.begin(), exclusionMasks_.end(), matches);
  }
  const std::u16string name = WithoutTrailingSeparator(item.Name);
  const std::u16string mask(F.Handle.CFindMask);
  const bool selected = ZAIsInternalFileMatchMask(name, mask) ||
                        ZAIsInternalFileMatchMask(ExtractFileName(ZAToBackslashes(name)), mask);
  // Exclusion is tested against the stored "/" form only.
  return selected && !ZAIsInternalFileMatchMask(name, F.Handle.ExclusionMask);
}

bool TZASelector::InternalFind(TZAArchiveItem& F) {
  const bool recurse = options_.Recurse;
  if (!F.Handle.UseProperties && !F.Handle.FWildCards && !recurse) {
    // One plain name: a single lookup in the name index.
    int32_t k = -1;
    if (!dir_.FileExists(F.Handle.CFindMask, k) || k < F.Handle.ItemNo) return false;
    FillSearchRecord(dir_.GetItemPtr(k), k, F);
    return true;
  }
  const std::u16string maskFolder = recurse ? u"" : FolderOf(F.Handle.CFindMask);
  for (int32_t i = std::max(F.Handle.ItemNo, 0); i < dir_.Count(); ++i) {
    const TDirItem& item = dir_.GetItemPtr(i);
    if (!recurse && FolderOf(WithoutTrailingSeparator(item.Name)) != maskFolder) continue;
    if (IsItemMatches(i, F) &&
        ZACheckAttributesMatch(static_cast<int32_t>(item.CentralDir.externalAttr),
                               F.Handle.FFindAttr)) {
      FillSearchRecord(item, i, F);
      return true;
    }
  }
  return false;
}

bool TZASelector::FindFirst(TZAArchiveItem& F) {
  F.Handle.UseProperties = true;
  // The property search has no mask of its own; without recursion it keeps
  // to the root folder.
  F.Handle.CFindMask[0] = 0;
  F.Handle.FFindAttr = options_.SearchAttr;
  F.Handle.ItemNo = 0;
  return InternalFind(F);
}

bool TZASelector::FindFirst(const std::u16string& FileMask, TZAArchiveItem& F, int32_t SearchAttr,
                            const std::u16string& ExclusionMask) {
  std::u16string mask = FileMask;
  const std::u16string drive = ExtractFileDrive(mask);
  if (!drive.empty() && options_.StorePath != spFullPathWithDrive) mask.erase(0, drive.size());
  mask = ZAToSlashes(mask);
  F.Handle.ExclusionMask = ExclusionMask;
  F.Handle.UseProperties = false;
  F.Handle.FWildCards = ZAHasWildCards(mask);
  F.Handle.FFindAttr = SearchAttr;
  F.Handle.ItemNo = 0;
  if (mask.size() >= static_cast<size_t>(kFindMaskLength)) {
    // A mask that does not fit would select by a cut-off name: select
    // nothing instead.
    F.Handle.CFindMask[0] = 0;
    F.Handle.ItemNo = dir_.Count();
    return false;
  }
  std::copy(mask.begin(), mask.end(), F.Handle.CFindMask);
  F.Handle.CFindMask[mask.size()] = 0;
  return InternalFind(F);
}

bool TZASelector::FindNext(TZAArchiveItem& F) {
  ++F.Handle.ItemNo;
  return InternalFind(F);
}

void TZASelector::TagFiles() {
  dir_.ClearTags();
  TZAArchiveItem f;
  for (bool hit = FindFirst(f); hit; hit = FindNext(f))
    dir_.GetItemPtr(f.Handle.ItemNo).Tagged = true;
}

void TZASelector::TagFiles(const std::u16string& FileMask, int32_t SearchAttr,
                           const std::u16string& ExclusionMask) {
  dir_.ClearTags();
  TZAArchiveItem f;
  for (bool hit = FindFirst(FileMask, f, SearchAttr, ExclusionMask); hit; hit = FindNext(f))
    dir_.GetItemPtr(f.Handle.ItemNo).Tagged = true;
}

bool TZASelector::GetFileCendralDirItemNo(const std::u16string& FileName, int32_t& ItemNo) {
  if (dir_.FileExists(FileName, ItemNo)) return true;
  TZAArchiveItem f;
  const bool found = FindFirst(FileName, f, DefaultSearchAttr, u"");
  ItemNo = found ? f.Handle.ItemNo : 0;
  return found;
}

}  // namespace morvane
