// The components of a relative path, as confined creation walks them.
#pragma once

#include <string_view>

namespace morvane {

// Calls visit(component, end) for each component of path between
// separators, end being the offset just past it; empty components and "."
// are passed over. Stops and returns false when visit does.
template <typename Char, typename Visit>
bool ForEachComponent(std::basic_string_view<Char> path, Char separator, Visit visit) {
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find(separator, start);
    if (end == std::basic_string_view<Char>::npos) end = path.size();
    const std::basic_string_view<Char> component = path.substr(start, end - start);
    const bool dot = component.size() == 1 && component[0] == Char('.');
    if (!component.empty() && !dot && !visit(component, end)) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace morvane
