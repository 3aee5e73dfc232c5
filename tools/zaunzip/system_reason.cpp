#include "system_reason.h"

#include "morvane/file_helpers.h"
#include "morvane/za_str_func.h"

namespace morvane::zaunzip {

std::u16string FolderFailureReason(Platform& platform, const std::u16string& folder) {
  // The deepest level that exists, as a file or a folder: the one before
  // the first that is missing.
  std::u16string path;
  ZAVisitFolderLevels(aaExcludeTrailingBackslash(folder), [&](const std::u16string& level) {
    if (!platform.FileExists(level) && !platform.DirectoryExists(level)) return false;
    path = level;
    return true;
  });
  if (path.empty()) return u"";
  std::u16string reason;
  platform.CanCreateFilesIn(path, reason);
  return reason;
}

std::u16string FileFailureReason(Platform& platform, const std::u16string& file) {
  if (platform.DirectoryExists(file)) return u"a folder of that name is in the way";
  return FolderFailureReason(platform, ExtractFilePath(file));
}

}  // namespace morvane::zaunzip
