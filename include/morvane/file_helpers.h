// The small path and file-system helpers of extraction, and the conversion
// between MS-DOS date and time words and file times. "\" is the only
// separator they know. Helpers that touch the system take the platform
// first.
#pragma once

#include "morvane/export.h"

#include <cstdint>
#include <functional>
#include <string>

#include "morvane/platform.h"

namespace morvane {

// Name with every "/" (the separator stored in archives) turned into "\".
MORVANE_API std::u16string ZAToBackslashes(std::u16string Name);
// Name with every "\\" turned back into "/", the separator stored in archives.
MORVANE_API std::u16string ZAToSlashes(std::u16string Name);

// S with "\" appended unless it already ends with one.
MORVANE_API std::u16string aaIncludeTrailingBackslash(const std::u16string& S);
// S without one trailing "\".
MORVANE_API std::u16string aaExcludeTrailingBackslash(const std::u16string& S);
// Dir with a trailing "\", or CurDir with one when Dir is empty.
MORVANE_API std::u16string GetSlashedDir(const std::u16string& Dir, const std::u16string& CurDir);

// Hands Visit the folders on the way to Path, from its drive part or its
// first folder down to Path itself, until Visit returns false; false then, else
// true. Walking down lets a caller stop at the first level that is missing
// or refused: an archive decides how deep a name goes, and every level
// costs a path as long as itself.
MORVANE_API bool ZAVisitFolderLevels(const std::u16string& Path,
                                     const std::function<bool(const std::u16string& Level)>& Visit);

// Creates every missing folder of Dir; true when the folder exists after.
MORVANE_API bool ZAForceDirectories(Platform& platform, const std::u16string& Dir);
// An existing file (not a folder), following links.
MORVANE_API bool ZAFileExists(Platform& platform, const std::u16string& FileName);
// An existing folder, following links.
MORVANE_API bool ZADirectoryExists(Platform& platform, const std::u16string& Name);
// The attribute word; -1 when the file does not exist, 4 (system) when it
// exists but its attributes cannot be read.
MORVANE_API int32_t ZAGetFileAttr(Platform& platform, const std::u16string& FileName);
MORVANE_API bool ZASetFileAttr(Platform& platform, const std::u16string& FileName, uint32_t Attr);
MORVANE_API bool ZADeleteFile(Platform& platform, const std::u16string& FileName);
// The file age (DOS date in the upper, DOS time in the lower 16 bits) of the
// file's last-write time in local time; -1 for a missing file, a folder or a
// time outside the DOS range.
MORVANE_API int32_t ZAFileAge(Platform& platform, const std::u16string& FileName);

// The name's drive part is "A:" or "B:".
MORVANE_API bool IsFloppyDrive(const std::u16string& FileName);
// IsFloppyDrive, or the platform reports the name's drive as removable.
MORVANE_API bool IsRemovableDrive(Platform& platform, const std::u16string& FileName);

// --- MS-DOS date and time (local time) ----------------------------------------
// time: bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours;
// date: bits 0-4 day, 5-8 month, 9-15 years since 1980.

// False when a field is out of range (month 13, 30 February, hour 24...).
MORVANE_API bool DosDateTimeToCalendar(uint16_t Date, uint16_t Time, TCalendarTime& Out);
// Seconds are rounded down to even; false outside the years 1980 to 2107.
MORVANE_API bool CalendarToDosDateTime(const TCalendarTime& Time, uint16_t& DosDate,
                                       uint16_t& DosTime);
// The DOS words taken as local time, in seconds since 1970 UTC.
MORVANE_API bool DosDateTimeToUtc(Platform& platform, uint16_t Date, uint16_t Time,
                                  int64_t& UnixTimeUtc);
// The file age of a UTC time in local time, or -1.
MORVANE_API int32_t UtcToFileAge(Platform& platform, int64_t UnixTimeUtc);

}  // namespace morvane
