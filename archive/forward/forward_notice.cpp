/*
 * Collects notices up to a cap that holds for the list's whole lifetime: Take empties the list and
 * restarts the left-out count, but added_ keeps running.
 */
#include "archive/forward/forward_notice.h"

#include <utility>

#include "morvane/za_except.h"

namespace morvane {

void TForwardNotices::Add(std::u16string Name, std::u16string Message) {
  if (added_++ < kMost) {
    notices_.push_back({std::move(Name), std::move(Message)});
  } else {
    ++leftOut_;
  }
}

std::vector<TForwardNotice> TForwardNotices::Take() {
  if (leftOut_ > 0) {
    notices_.push_back(
        {u"", ZAFormat(u"%d more notices were left out", {std::exchange(leftOut_, 0)})});
  }
  return std::exchange(notices_, {});
}

}  // namespace morvane
