/*
 * Looks up optional kernel32 functions by name once, on first use, and gives callers either that
 * table or an all-null one, depending on a switch read at each call.
 */
#include "platform/win32/win32_later_functions.h"

#include <atomic>

namespace morvane {

namespace {

std::atomic<bool> gPretendMissing{false};

template <typename Function>
void LookUp(HMODULE module, const char* name, Function& function) {
  // Through the one function type that converts to any other unwarned.
  function = reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(module ? ::GetProcAddress(module, name) : nullptr));
}

TLaterFunctions LookUpAll() {
  TLaterFunctions functions;
  // kernel32 is loaded in every Win32 process, so its handle needs neither LoadLibrary nor a
  // release.
  const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  LookUp(kernel32, "TzSpecificLocalTimeToSystemTime", functions.TzSpecificLocalTimeToSystemTime);
  return functions;
}

}  // namespace

const TLaterFunctions& LaterFunctions() {
  static const TLaterFunctions kSystems = LookUpAll();
  static const TLaterFunctions kNone;
  return gPretendMissing.load(std::memory_order_relaxed) ? kNone : kSystems;
}

void PretendLaterFunctionsMissing(bool missing) {
  gPretendMissing.store(missing, std::memory_order_relaxed);
}

}  // namespace morvane
