// Whether an item replaces a file that exists already: by -u or -f, by the
// command's policy, and without -n or -o by the user's answer on the
// terminal, which may also give the item another name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "command_line.h"
#include "morvane/zip.h"

namespace morvane::zaunzip {

enum class OverwriteAnswer {
  kReplace,
  kKeep,         // asked for: -n, or the user said no
  kKeepUnasked,  // nobody to ask: no terminal, or its input ended
  kKeepNewer,    // -u or -f, and the file is not older than the item
  kRename,       // the user gives the item another name (AskNewName)
};

class OverwriteQuestion {
 public:
  OverwriteQuestion(OverwritePolicy policy, UpdateRule rule) : policy_(policy), rule_(rule) {}

  // entry's file exists: file, shownPath as the user knows it.
  OverwriteAnswer Decide(const zip::Entry& entry, const std::filesystem::path& file,
                         const std::string& shownPath);
  // The name typed after kRename (asked again while empty), as a name of
  // the archive is given; nothing when nobody answers.
  std::optional<std::string> AskNewName();

 private:
  OverwritePolicy policy_;
  UpdateRule rule_;
  // Set by "all" or "none", or once the terminal could not be asked.
  std::optional<OverwriteAnswer> forAll_;
};

}  // namespace morvane::zaunzip
