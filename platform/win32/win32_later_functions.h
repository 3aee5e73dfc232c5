// The functions of Windows versions after the oldest one the programs start
// on (Windows 2000 for i686, as far as the project's own imports go; XP x64
// and Server 2003 x64 for x86_64) that the platform calls where the system
// has them. They are looked up at run time, never imported, so that the
// programs load where they are missing; every caller has a fallback that
// does the same job with what the oldest system has.
#pragma once

#include "platform/win32/windows_api.h"

namespace morvane {

struct TLaterFunctions {
  // Windows XP.
  BOOL(WINAPI* TzSpecificLocalTimeToSystemTime)
  (const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* local, SYSTEMTIME* utc) = nullptr;
};

// The functions this system has; null for the others.
const TLaterFunctions& LaterFunctions();

// For the tests: true makes every entry null, as on the oldest system, so
// that the fallbacks run; false gives the system's functions again. Call it
// while no other thread uses the platform.
void PretendLaterFunctionsMissing(bool missing);

}  // namespace morvane
