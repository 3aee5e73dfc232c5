// The record of temporary files on POSIX: each by its folder's descriptor
// and its name, which a signal handler can give unlinkat.
#pragma once

#include <string>

#include "platform/recorded_temporary.h"
#include "platform/temporary_name.h"

namespace morvane {

struct TemporaryEntry {
  int folder;
  char name[kTemporaryNameLength + 1];
};

// The entry of the temporary name in the folder open as descriptor folder.
TemporaryEntry EntryOf(int folder, const std::string& name);

}  // namespace morvane
