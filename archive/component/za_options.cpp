/*
 * Copies one option set over another, except that the destination keeps the share mode it already
 * had.
 */
#include "morvane/za_options.h"

namespace morvane {

void TZAOptions::Assign(const TPersistent& Source) {
  const auto* other = dynamic_cast<const TZAOptions*>(&Source);
  if (other == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  const TZAFileShareMode ownShareMode = ShareMode;
  *this = *other;
  ShareMode = ownShareMode;
}

}  // namespace morvane
