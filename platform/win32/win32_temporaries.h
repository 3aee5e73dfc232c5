// The record of temporary files on Windows: each by its open handle (with
// delete access), through which an interrupt marks it for deletion.
#pragma once

#include "platform/recorded_temporary.h"

namespace morvane {

struct TemporaryEntry {
  void* file;  // a HANDLE
};

}  // namespace morvane
