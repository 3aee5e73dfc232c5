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

// MORVANE_INTERNAL marks the hidden state of an exported class (its Impl),
// which as a nested class would otherwise be exported with it. A DLL
// exports no nested class of its own accord.
#if defined(_WIN32)
#define MORVANE_INTERNAL
#else
#define MORVANE_INTERNAL __attribute__((visibility("hidden")))
#endif
