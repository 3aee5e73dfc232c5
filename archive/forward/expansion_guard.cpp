/*
 * Counts the bytes the wrapped destination accepted and throws before passing on a write that
 * would break the bound.
 */
#include "archive/forward/expansion_guard.h"

#include <algorithm>

#include "archive/forward/forward_source.h"
#include "morvane/za_except.h"

namespace morvane {

int64_t TExpansionGuard::Write(const void* Buffer, int64_t Count) {
  const int64_t after = written_ + Count;
  const int64_t taken = std::max<int64_t>(source_.Position() - dataStart_, 1);
  // Dividing the output, not multiplying the input, avoids overflow: at ratio 100 with 1,000,000
  // bytes taken, an output of 100,000,000 throws.
  if (maxRatio_ != 0 && after > kFreeExpansion && after / maxRatio_ >= taken)
    throw EZAException(neInvalidCheckSum, {},
                       ZAFormat(u"Its data expands to more than %d times its %d stored bytes, "
                                u"and no size was declared before it",
                                {int64_t{maxRatio_}, taken}),
                       nullptr);
  const int64_t written = dest_.Write(Buffer, Count);
  written_ += written;
  return written;
}

}  // namespace morvane
