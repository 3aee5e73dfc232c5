// What the platform reads and changes of an open file or folder through its
// handle: its attributes, its deletion when the last handle closes, and a
// new name relative to a folder's handle. Done with the native calls of
// ntdll, which every supported Windows exports (the kernel32 calls that take
// these records by handle came with Vista).
#pragma once

#include <string_view>

namespace morvane {

// The attributes of the entry open as handle (a HANDLE, opened with
// FILE_READ_ATTRIBUTES); INVALID_FILE_ATTRIBUTES when they cannot be read.
// The entry's own, also for a reparse point.
unsigned long AttributesOf(void* handle);

// Sets the attributes of the entry open as handle (opened with
// FILE_WRITE_ATTRIBUTES) and leaves its times as they are; 0 stands for
// FILE_ATTRIBUTE_NORMAL.
bool SetAttributesOf(void* handle, unsigned long attributes);

// Marks the entry open as handle (opened with DELETE) for deletion when its
// last handle closes.
bool MarkForDeletion(void* handle);

// Renames the entry open as handle (opened with DELETE) to leaf of folder,
// relative to the folder's handle, replacing an entry of that name when
// replace. False with the Win32 error in lastError.
bool RenameRelativeTo(void* handle, void* folder, std::u16string_view leaf, bool replace,
                      unsigned long& lastError);

}  // namespace morvane
