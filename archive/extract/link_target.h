// Whether a symbolic link from an archive may be made: its target must be
// relative and lead to a place inside the destination from where the link
// stands, whatever other links of the archive it passes through.
#pragma once

#include <string_view>

namespace morvane {

// LinkName is the link's name below the destination and Target what it
// holds, both with "\" separators. Accepted: a relative target whose ".."
// components all come first and climb no higher than the link's folder.
// A ".." after another component is refused even when it would stay
// inside, because that component may itself be a link (to "a/b") and the
// ".." would then climb from wherever that link leads.
bool IsLinkTargetInside(std::u16string_view LinkName, std::u16string_view Target);

}  // namespace morvane
