#include "platform/win32/windows_api.h"
#include "morvane/platform.h"

namespace morvane {

// The processors of the process's affinity mask (within its processor
// group, where a later Windows has several).
unsigned UsableProcessors() noexcept {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) || process == 0) return 1;
  unsigned count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

}  // namespace morvane
