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

// Masks that every name matches, the usual case of a whole-archive batch.
bool IsAnyNameMask(const std::u16string& mask) { return mask == WildCardAnyFile || mask == u"*"; }

}  // namespace

TZASelector::TZASelector(const TZADirArray& Dir, const TZASelectSettings& Settings,
                         const std::vector<std::u16string>& FileMasks,
                         const std::vector<std::u16string>& ExclusionMasks)
    : dir_(Dir), settings_(Settings), fileMasks_(FileMasks), exclusionMasks_(ExclusionMasks) {}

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

bool TZASelector::IsItemMatches(int32_t ItemNo, const TZASearch& S) const {
  const TDirItem& item = dir_.GetItemPtr(ItemNo);
  if (S.UseProperties) {
    // The "\\" form of the name, made when a mask first needs it.
    std::optional<std::u16string> name;
    const auto matches = [&](const std::u16string& mask) {
      if (IsAnyNameMask(mask)) return true;
      if (!name) name = ZAToBackslashes(item.Name());
      return ZAIsInternalFileMatchMask(*name, mask);
    };
    return std::any_of(fileMasks_.begin(), fileMasks_.end(), matches) &&
           std::none_of(exclusionMasks_.begin(), exclusionMasks_.end(), matches);
  }
  const std::u16string name = WithoutTrailingSeparator(item.Name());
  const bool selected = ZAIsInternalFileMatchMask(name, S.Mask) ||
                        ZAIsInternalFileMatchMask(ExtractFileName(ZAToBackslashes(name)), S.Mask);
  // Exclusion is tested against the stored "/" form only.
  return selected && !ZAIsInternalFileMatchMask(name, S.ExclusionMask);
}

bool TZASelector::InternalFind(TZASearch& S) const {
  const bool recurse = settings_.Recurse;
  if (!S.UseProperties && !S.WildCards && !recurse) {
    // One plain name: a single lookup in the name index.
    int32_t k = -1;
    if (!dir_.FileExists(S.Mask, k) || k < S.ItemNo) return false;
    S.ItemNo = k;
    return true;
  }
  const std::u16string maskFolder = recurse ? u"" : FolderOf(S.Mask);
  for (int32_t i = std::max(S.ItemNo, 0); i < dir_.Count(); ++i) {
    const TDirItem& item = dir_.GetItemPtr(i);
    if (!recurse && FolderOf(WithoutTrailingSeparator(item.Name())) != maskFolder) continue;
    if (IsItemMatches(i, S) &&
        ZACheckAttributesMatch(static_cast<int32_t>(item.CentralDir.externalAttr), S.Attr)) {
      S.ItemNo = i;
      return true;
    }
  }
  return false;
}

bool TZASelector::FindFirst(TZASearch& S) const {
  S.UseProperties = true;
  // The property search has no mask of its own; without recursion it keeps
  // to the root folder.
  S.Mask.clear();
  S.Attr = settings_.SearchAttr;
  S.ItemNo = 0;
  return InternalFind(S);
}

bool TZASelector::FindFirst(const std::u16string& FileMask, TZASearch& S, int32_t SearchAttr,
                            const std::u16string& ExclusionMask) const {
  std::u16string mask = FileMask;
  const std::u16string drive = ExtractFileDrive(mask);
  if (!drive.empty() && settings_.StorePath != spFullPathWithDrive) mask.erase(0, drive.size());
  mask = ZAToSlashes(mask);
  S.ExclusionMask = ExclusionMask;
  S.UseProperties = false;
  S.WildCards = ZAHasWildCards(mask);
  S.Attr = SearchAttr;
  S.ItemNo = 0;
  if (mask.size() > kLongestMask) {
    S.Mask.clear();
    S.ItemNo = dir_.Count();
    return false;
  }
  // The mask ends at its first zero, as the component's zero-terminated
  // copy of it does.
  mask.resize(std::min(mask.size(), mask.find(u'\0')));
  S.Mask = std::move(mask);
  return InternalFind(S);
}

bool TZASelector::FindNext(TZASearch& S) const {
  ++S.ItemNo;
  return InternalFind(S);
}

TZASelection TZASelector::Collect(TZASearch& S, bool Found) const {
  TZASelection selection;
  for (bool hit = Found; hit; hit = FindNext(S)) selection.Append(S.ItemNo);
  return selection;
}

TZASelection TZASelector::Select() const {
  TZASearch search;
  const bool found = FindFirst(search);
  return Collect(search, found);
}

TZASelection TZASelector::Select(const std::u16string& FileMask, int32_t SearchAttr,
                                 const std::u16string& ExclusionMask) const {
  TZASearch search;
  const bool found = FindFirst(FileMask, search, SearchAttr, ExclusionMask);
  return Collect(search, found);
}

bool TZASelector::GetFileCendralDirItemNo(const std::u16string& FileName, int32_t& ItemNo) const {
  if (dir_.FileExists(FileName, ItemNo)) return true;
  TZASearch search;
  const bool found = FindFirst(FileName, search, DefaultSearchAttr, u"");
  ItemNo = found ? search.ItemNo : 0;
  return found;
}

}  // namespace morvane
