/*
 * Judges a link by its text alone, without asking the file system, by comparing the leading ".."
 * components of the target with the folders above the link.
 */
#include "archive/extract/link_target.h"

#include <cstddef>

namespace morvane {

namespace {

// The folders above the name's last component: "a\b\link" has two.
size_t FolderDepth(std::u16string_view name) {
  size_t depth = 0;
  size_t start = 0;
  for (size_t end; (end = name.find(u'\\', start)) != std::u16string_view::npos; start = end + 1) {
    const std::u16string_view part = name.substr(start, end - start);
    // Only real folders count: "a\.\link" has a depth of 1, not 2.
    if (!part.empty() && part != u".") ++depth;
  }
  return depth;
}

}  // namespace

bool IsLinkTargetInside(std::u16string_view LinkName, std::u16string_view Target) {
  if (Target.empty() || Target.front() == u'\\' || Target.find(u':') != std::u16string_view::npos)
    return false;
  size_t climbs = 0;
  bool descended = false;
  size_t start = 0;
  while (start <= Target.size()) {
    size_t end = Target.find(u'\\', start);
    if (end == std::u16string_view::npos) end = Target.size();
    const std::u16string_view part = Target.substr(start, end - start);
    if (part == u"..") {
      if (descended) return false;
      ++climbs;
    } else if (!part.empty() && part != u".") {
      descended = true;
    }
    start = end + 1;
  }
  // A link "a\b\link" has a depth of 2, so "..\..\x" is accepted and "..\..\..\x" refused.
  return climbs <= FolderDepth(LinkName);
}

}  // namespace morvane
