/*
 * Changes paths between slash styles, walks and creates chains of folders, and converts between
 * packed DOS date-times, calendar times and UTC. Whatever touches the file system or the time zone
 * goes through the Platform passed in, and failures come back as false or -1. The time conversions
 * build on one another: DosDateTimeToUtc unpacks and checks the fields before it asks for the UTC
 * time, while ZAFileAge reads a file's write time and packs it through UtcToFileAge.
 */
#include "morvane/file_helpers.h"

#include <algorithm>

#include "morvane/za_str_func.h"

namespace morvane {

std::u16string ZAToBackslashes(std::u16string Name) {
  std::replace(Name.begin(), Name.end(), u'/', u'\\');
  return Name;
}

std::u16string ZAToSlashes(std::u16string Name) {
  std::replace(Name.begin(), Name.end(), u'\\', u'/');
  return Name;
}

// An empty string becomes a single backslash.
std::u16string aaIncludeTrailingBackslash(const std::u16string& S) {
  if (!S.empty() && S.back() == u'\\') return S;
  return S + u'\\';
}

// Removes one backslash at most, so "C:\" becomes "C:" and a lone backslash becomes empty.
std::u16string aaExcludeTrailingBackslash(const std::u16string& S) {
  if (!S.empty() && S.back() == u'\\') return S.substr(0, S.size() - 1);
  return S;
}

std::u16string GetSlashedDir(const std::u16string& Dir, const std::u16string& CurDir) {
  return aaIncludeTrailingBackslash(Dir.empty() ? CurDir : Dir);
}

bool ZAVisitFolderLevels(const std::u16string& Path,
                         const std::function<bool(const std::u16string& Level)>& Visit) {
  // The drive part ("C:" or "\\server\share") is a level of its own.
  const size_t drive = ExtractFileDrive(Path).size();
  // For "C:\a\b" the levels are "C:", "C:\a" and "C:\a\b". Without a drive the search starts at
  // index 1, so a leading backslash makes no empty level. The last level is the whole path, when
  // find returns npos. A trailing backslash would visit the last folder twice.
  for (size_t end = drive > 0 ? drive : Path.find(u'\\', 1);; end = Path.find(u'\\', end + 1)) {
    if (!Visit(Path.substr(0, end))) return false;
    if (end >= Path.size()) return true;
  }
}

bool ZAForceDirectories(Platform& platform, const std::u16string& Dir) {
  const std::u16string target = aaExcludeTrailingBackslash(Dir);
  // Dir was empty or a lone backslash: there is nothing to create, only to look up.
  if (target.empty()) return platform.DirectoryExists(Dir);
  if (platform.DirectoryExists(target)) return true;
  return ZAVisitFolderLevels(target, [&platform](const std::u16string& folder) {
    // Asked again after a failed creation, since another process may have made the folder in
    // between. The first level that is still missing ends the walk.
    return platform.DirectoryExists(folder) || platform.CreateDir(folder) ||
           platform.DirectoryExists(folder);
  });
}

bool ZAFileExists(Platform& platform, const std::u16string& FileName) {
  return platform.FileExists(FileName);
}

bool ZADirectoryExists(Platform& platform, const std::u16string& Name) {
  return platform.DirectoryExists(Name);
}

int32_t ZAGetFileAttr(Platform& platform, const std::u16string& FileName) {
  constexpr int32_t kUnreadableAttr = 4;
  const int64_t attr = platform.GetFileAttr(FileName);
  if (attr >= 0) return static_cast<int32_t>(attr);
  // A file that exists but yields no attributes gets a value other than -1, so callers can tell it
  // from a missing one.
  return platform.FileExists(FileName) ? kUnreadableAttr : -1;
}

bool ZASetFileAttr(Platform& platform, const std::u16string& FileName, uint32_t Attr) {
  return platform.SetFileAttr(FileName, Attr);
}

bool ZADeleteFile(Platform& platform, const std::u16string& FileName) {
  return platform.DeleteFile(FileName);
}

int32_t ZAFileAge(Platform& platform, const std::u16string& FileName) {
  int64_t utc = 0;
  if (!platform.FileExists(FileName) || !platform.GetLastWriteTime(FileName, utc)) return -1;
  return UtcToFileAge(platform, utc);
}

bool IsFloppyDrive(const std::u16string& FileName) {
  const std::u16string drive = ZAUpperCase(ExtractFileDrive(FileName));
  return drive == u"A:" || drive == u"B:";
}

bool IsRemovableDrive(Platform& platform, const std::u16string& FileName) {
  if (IsFloppyDrive(FileName)) return true;
  const std::u16string drive = ExtractFileDrive(FileName);
  // A path without a drive part counts as not removable, and the platform is not asked.
  return !drive.empty() && platform.IsRemovableDrive(drive);
}

namespace {

constexpr int kDosEpochYear = 1980;
// The year field has seven bits, so the range ends at 1980 + 127 = 2107.
constexpr int kDosLastYear = kDosEpochYear + 127;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool DosDateTimeToCalendar(uint16_t Date, uint16_t Time, TCalendarTime& Out) {
  TCalendarTime t;
  t.Year = kDosEpochYear + (Date >> 9);
  t.Month = (Date >> 5) & 0x0F;
  t.Day = Date & 0x1F;
  t.Hour = Time >> 11;
  t.Minute = (Time >> 5) & 0x3F;
  t.Second = (Time & 0x1F) * 2;
  // The month is checked before DaysInMonth uses it as an index. Seconds are stored halved, so a
  // field of 30 gives 60 and is refused. Out stays untouched on failure.
  if (t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Day > DaysInMonth(t.Year, t.Month) ||
      t.Hour > 23 || t.Minute > 59 || t.Second > 59)
    return false;
  Out = t;
  return true;
}

bool CalendarToDosDateTime(const TCalendarTime& Time, uint16_t& DosDate, uint16_t& DosTime) {
  // Only the year is checked; the other fields must already be in range, or their bits would run
  // into their neighbours.
  if (Time.Year < kDosEpochYear || Time.Year > kDosLastYear) return false;
  DosDate =
      static_cast<uint16_t>(((Time.Year - kDosEpochYear) << 9) | (Time.Month << 5) | Time.Day);
  // Odd seconds round down: 59 is stored as 29 and reads back as 58.
  DosTime = static_cast<uint16_t>((Time.Hour << 11) | (Time.Minute << 5) | (Time.Second / 2));
  return true;
}

bool DosDateTimeToUtc(Platform& platform, uint16_t Date, uint16_t Time, int64_t& UnixTimeUtc) {
  TCalendarTime local;
  return DosDateTimeToCalendar(Date, Time, local) && platform.LocalToUtc(local, UnixTimeUtc);
}

int32_t UtcToFileAge(Platform& platform, int64_t UnixTimeUtc) {
  TCalendarTime local;
  uint16_t date = 0;
  uint16_t time = 0;
  if (!platform.UtcToLocal(UnixTimeUtc, local) || !CalendarToDosDateTime(local, date, time))
    return -1;
  // The date fills the upper half, so later times compare higher as unsigned values. From 2044 on
  // the year field reaches 64 and sets the sign bit, so callers must test for -1 itself, not for a
  // negative result.
  return static_cast<int32_t>((static_cast<uint32_t>(date) << 16) | time);
}

}  // namespace morvane
