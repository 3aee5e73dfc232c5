// TZASelector: finds the items of a directory that masks and attribute
// bits select, one at a time (FindFirst, FindNext) or all at once as a
// selection. Masks and names are compared as the directory holds the names
// (UTF-16 code units; "?" matches one), ASCII letters without case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/select/selection.h"
#include "morvane/za_types.h"

namespace morvane {

class TZADirArray;

// Whether FileName matches FileMask as the engine's masks match: "*.*" is
// any name, a mask ending in "." asks for names without an extension, and
// case folds for ASCII letters only.
bool ZAIsInternalFileMatchMask(const std::u16string& FileName, const std::u16string& FileMask);
// Whether an item with FileAttr may be found by a search for SearchAttr:
// hidden, system, volume-label and folder items only when asked for.
bool ZACheckAttributesMatch(int32_t FileAttr, int32_t SearchAttr);

// How masks are read.
struct TZASelectSettings {
  // A mask is compared with the whole name and with its file-name part, in
  // every folder; off, only with the items of the mask's own folder, and a
  // plain name is one lookup.
  bool Recurse = true;
  // A drive in a mask is kept (spFullPathWithDrive) or cut off.
  TZAStorePathMode StorePath = spRelativePath;
  // The attributes a search by the mask lists takes.
  int32_t SearchAttr = DefaultSearchAttr;
};

// Where a search stands, between one step and the next.
struct TZASearch {
  // Where the next step starts; after a hit, the hit's number.
  int32_t ItemNo = 0;
  // A search by one mask: the mask, "/" between folders.
  std::u16string Mask;
  bool WildCards = false;
  int32_t Attr = 0;
  std::u16string ExclusionMask;
  // A search by the selector's mask lists rather than by Mask.
  bool UseProperties = false;
};

// Masks longer than this select nothing: a cut-off mask would select by
// another name.
constexpr size_t kLongestMask = 259;

class TZASelector {
 public:
  // Dir and the mask lists must outlive the selector.
  TZASelector(const TZADirArray& Dir, const TZASelectSettings& Settings,
              const std::vector<std::u16string>& FileMasks,
              const std::vector<std::u16string>& ExclusionMasks);

  // The search by the mask lists and Settings.SearchAttr.
  bool FindFirst(TZASearch& S) const;
  // The search by one mask (a plain name is looked up in the name index).
  bool FindFirst(const std::u16string& FileMask, TZASearch& S, int32_t SearchAttr,
                 const std::u16string& ExclusionMask) const;
  bool FindNext(TZASearch& S) const;
  // Every item the search finds.
  TZASelection Select() const;
  TZASelection Select(const std::u16string& FileMask, int32_t SearchAttr,
                      const std::u16string& ExclusionMask) const;
  // The item of that name, or the first a search for it finds.
  bool GetFileCendralDirItemNo(const std::u16string& FileName, int32_t& ItemNo) const;

 private:
  bool IsItemMatches(int32_t ItemNo, const TZASearch& S) const;
  bool InternalFind(TZASearch& S) const;
  TZASelection Collect(TZASearch& S, bool Found) const;

  const TZADirArray& dir_;
  const TZASelectSettings settings_;
  const std::vector<std::u16string>& fileMasks_;
  const std::vector<std::u16string>& exclusionMasks_;
};

}  // namespace morvane
