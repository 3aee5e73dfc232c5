#include <algorithm>

#include "archive/zip/zip_error.h"
#include "morvane/za_const.h"
#include "morvane/zip.h"

namespace morvane::zip {

// Files left alone by Overwrite::skip are named among the problems too,
// but were left as the caller asked.
bool Report::ok() const noexcept {
  const std::error_code passwordSkip = NativeCode(neInvalidPassword);
  return !cancelled && failed == 0 &&
         std::none_of(problems.begin(), problems.end(),
                      [&](const Problem& p) { return p.error == passwordSkip; });
}

}  // namespace morvane::zip
