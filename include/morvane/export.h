// MORVANE_API marks what the shared library exports: the public API, and
// nothing of the engine's insides, which it builds with hidden visibility.
// The build defines MORVANE_BUILDING_SHARED while it compiles the shared
// library; its users get MORVANE_SHARED from the package on Windows, where
// a DLL's symbols are imported explicitly. A static build needs no marks.
#pragma once

#if defined(_WIN32)
#if defined(MORVANE_BUILDING_SHARED)
#define MORVANE_API __declspec(dllexport)
#elif defined(MORVANE_SHARED)
#define MORVANE_API __declspec(dllimport)
#else
#define MORVANE_API
#endif
#else
#define MORVANE_API __attribute__((visibility("default")))
#endif
