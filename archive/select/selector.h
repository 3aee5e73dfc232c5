// TZASelector: finds the items of a directory that masks and attribute
// bits select, one at a time (FindFirst, FindNext) or all at once as tags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "morvane/za_options.h"
#include "morvane/zip_archiver.h"

namespace morvane {

class TZADirArray;

// Whether FileName matches FileMask as the engine's masks match: "*.*" is
// any name, a mask ending in "." asks for names without an extension, and
// case folds for ASCII letters only.
bool ZAIsInternalFileMatchMask(const std::u16string& FileName, const std::u16string& FileMask);
// Whether an item with FileAttr may be found by a search for SearchAttr:
// hidden, system, volume-label and folder items only when asked for.
bool ZACheckAttributesMatch(int32_t FileAttr, int32_t SearchAttr);

class TZASelector {
 public:
  // The settings are read as they stand at each call; all must outlive
  // the selector.
  TZASelector(TZADirArray& Dir, const TZAOptions& Options, const TStringList& FileMasks,
              const TStringList& ExclusionMasks);

  // The search by the file and exclusion masks and Options.SearchAttr.
  bool FindFirst(TZAArchiveItem& F);
  // The search by one mask (a plain name is looked up in the name index).
  bool FindFirst(const std::u16string& FileMask, TZAArchiveItem& F, int32_t SearchAttr,
                 const std::u16string& ExclusionMask);
  bool FindNext(TZAArchiveItem& F);
  // Tags exactly the items the search finds.
  void TagFiles();
  void TagFiles(const std::u16string& FileMask, int32_t SearchAttr,
                const std::u16string& ExclusionMask);
  // The item of that name, or the first a search for it finds.
  bool GetFileCendralDirItemNo(const std::u16string& FileName, int32_t& ItemNo);

 private:
  bool IsItemMatches(int32_t ItemNo, TZAArchiveItem& F);
  bool InternalFind(TZAArchiveItem& F);

  TZADirArray& dir_;
  const TZAOptions& options_;
  const TStringList& fileMasks_;
  const TStringList& exclusionMasks_;
};

}  // namespace morvane
