// Whether an item replaces a file that exists already: by the command's
// policy, and without -n or -o by the user's answer on the terminal.
#pragma once

#include <optional>
#include <string>

#include "command_line.h"

namespace morvane::zaunzip {

enum class OverwriteAnswer {
  kReplace,
  kKeep,         // asked for: -n, or the user said no
  kKeepUnasked,  // nobody to ask: no terminal, or its input ended
};

class OverwriteQuestion {
 public:
  explicit OverwriteQuestion(OverwritePolicy policy) : policy_(policy) {}

  // shownPath: the existing file as the user knows it.
  OverwriteAnswer Decide(const std::string& shownPath);

 private:
  OverwritePolicy policy_;
  // Set by "all" or "none", or once the terminal could not be asked.
  std::optional<OverwriteAnswer> forAll_;
};

}  // namespace morvane::zaunzip
