#include "tools/zaunzip/system_reason.h"

#include "archive/file_helpers.h"
#include "archive/za_str_func.h"

namespace morvane::zaunzip {

std::u16string FolderFailureReason(Platform& platform, const std::u16string& folder) {
  std::u16string path = aaExcludeTrailingBackslash(folder);
  while (!platform.FileExists(path) && !platform.DirectoryExists(path)) {
    const std::u16string parent = aaExcludeTrailingBackslash(ExtractFilePath(path));
    if (parent.empty() || parent.size() >= path.size()) return u"";
    path = parent;
  }
  std::u16string reason;
  platform.CanCreateFilesIn(path, reason);
  return reason;
}

std::u16string FileFailureReason(Platform& platform, const std::u16string& file) {
  if (platform.DirectoryExists(file)) return u"a folder of that name is in the way";
  return FolderFailureReason(platform, ExtractFilePath(file));
}

}  // namespace morvane::zaunzip
