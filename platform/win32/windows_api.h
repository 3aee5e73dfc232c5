// <windows.h> for the Win32 platform files. Some of its macros carry the
// names of the platform interface's calls and would rename them wherever
// both are seen; they are dropped here.
#pragma once

#include <windows.h>

#undef DeleteFile
#undef OemToAnsi
