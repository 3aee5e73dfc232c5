#include "platform/win32/win32_platform.h"
#include <limits>
#include <memory>
#include <string>

#include "platform/win32/windows_api.h"
#include "platform/win32/win32_later_functions.h"

namespace morvane {

namespace {

// FILETIME counts 100-ns steps from 1601-01-01; this many seconds lie
// between that day and 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

DWORD Attributes(const std::u16string& path) { return ::GetFileAttributesW(ToWide(path).c_str()); }

uint64_t FromFileTime(const FILETIME& time) {
  // The widening comes before the shift, since a 32-bit DWORD cannot be shifted by 32. High 1 and
  // low 5 give 4294967301.
  return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

FILETIME ToFileTime(uint64_t ticks) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

SYSTEMTIME ToSystemTime(const TCalendarTime& time) {
  SYSTEMTIME result{};
  result.wYear = static_cast<WORD>(time.Year);
  result.wMonth = static_cast<WORD>(time.Month);
  result.wDay = static_cast<WORD>(time.Day);
  result.wHour = static_cast<WORD>(time.Hour);
  result.wMinute = static_cast<WORD>(time.Minute);
  result.wSecond = static_cast<WORD>(time.Second);
  return result;
}

// Leaves out the day of the week, which is 0 in a value from ToSystemTime but filled in by the
// system: comparing it would reject a sound date on any day but Sunday.
bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
         a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

// The time Minutes after Time, within what a FILETIME holds.
bool AddMinutes(const SYSTEMTIME& time, LONG minutes, SYSTEMTIME& result) {
  FILETIME start;
  if (!::SystemTimeToFileTime(&time, &start)) return false;
  const int64_t ticks = static_cast<int64_t>(FromFileTime(start));
  const int64_t shift = int64_t{minutes} * 60 * kTicksPerSecond;
  if (ticks + shift < 0) return false;
  const FILETIME moved = ToFileTime(static_cast<uint64_t>(ticks + shift));
  return ::FileTimeToSystemTime(&moved, &result) != 0;
}

// Local time of the system's zone to UTC. Windows 2000 lacks
// TzSpecificLocalTimeToSystemTime: there the zone's two offsets are tried,
// summer time's first as the later function does for the hour that the
// change back to standard time repeats, and the one that the system turns
// back into the same local time is taken.
bool LocalTimeToUtc(const SYSTEMTIME& local, SYSTEMTIME& utc) {
  if (const auto convert = LaterFunctions().TzSpecificLocalTimeToSystemTime) {
    return convert(nullptr, &local, &utc) != 0;
  }
  TIME_ZONE_INFORMATION zone;
  if (::GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return false;
  for (const LONG bias : {zone.Bias + zone.DaylightBias, zone.Bias + zone.StandardBias}) {
    SYSTEMTIME back;
    if (AddMinutes(local, bias, utc) && ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &back) &&
        SameTime(back, local)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::wstring ToWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::u16string FromWide(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

std::u16string SystemErrorText(unsigned long error) {
  wchar_t* buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a pointer to memory of its own in
  // buffer, hence the cast, and LocalFree must release it after the text is copied.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string text = FromWide(std::wstring_view(buffer, length));
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) {
    text.pop_back();
  }
  return text;
}

bool UnixTimeToFileTime(int64_t unixTimeUtc, uint64_t& fileTime) {
  constexpr int64_t kLatest =
      static_cast<int64_t>(std::numeric_limits<uint64_t>::max() / kTicksPerSecond) -
      kEpochDifference;
  // kLatest is 1844674407370 - 11644473600 = 1833029933770. Testing the range first keeps the sum
  // below from overflowing on a huge value and from being negative before 1601.
  if (unixTimeUtc < -kEpochDifference || unixTimeUtc > kLatest) return false;
  fileTime = static_cast<uint64_t>(unixTimeUtc + kEpochDifference) * kTicksPerSecond;
  return true;
}

bool SetHandleLastWriteTime(void* handle, int64_t unixTimeUtc) {
  uint64_t ticks = 0;
  if (!UnixTimeToFileTime(unixTimeUtc, ticks)) return false;
  const FILETIME time = ToFileTime(ticks);
  return ::SetFileTime(handle, nullptr, nullptr, &time) != 0;
}

int64_t FileTimeToUnixTime(uint64_t fileTime) {
  // Dividing the unsigned count first drops the fraction of a second towards 1601, also for times
  // before 1970: 116444735999999999 ticks give 11644473599 - 11644473600 = -1.
  return static_cast<int64_t>(fileTime / kTicksPerSecond) - kEpochDifference;
}

Platform& Platform::Default() {
  static Win32Platform instance;
  return instance;
}

std::unique_ptr<PlatformFile> Win32Platform::OpenFile(const std::u16string& path, uint16_t mode) {
  return OpenWin32File(path, mode);
}

bool Win32Platform::FileExists(const std::u16string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32Platform::DirectoryExists(const std::u16string& path) {
  const DWORD attributes = Attributes(path);
  // The failure value has all bits set, so without the first test a missing path would count as a
  // folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32Platform::CreateDir(const std::u16string& path) {
  return ::CreateDirectoryW(ToWide(path).c_str(), nullptr) != 0;
}

bool Win32Platform::DeleteFile(const std::u16string& path) {
  return ::DeleteFileW(ToWide(path).c_str()) != 0;
}

int64_t Win32Platform::GetFileAttr(const std::u16string& path) {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  // Widening the unsigned DWORD to 64 bits keeps a real attribute word from being negative, so -1
  // stays free to mean failure.
  return attributes;
}

// Archives made on Unix carry the file's mode in the upper half of the
// word, and folder or volume bits may come with a file's attributes: only
// the four bits a file can take are passed on, so that no mode bit turns
// into a Windows attribute (pinned, offline, recall on open).
unsigned long SettableAttributes(uint32_t attr) {
  constexpr uint32_t kSettable = faReadOnly | faHidden | faSysFile | faArchive;
  // FILE_ATTRIBUTE_NORMAL is valid only by itself, so it is used just when the mask leaves
  // nothing. 0x81A40020 becomes 0x20, and 0x10 becomes FILE_ATTRIBUTE_NORMAL.
  return (attr & kSettable) != 0 ? attr & kSettable : FILE_ATTRIBUTE_NORMAL;
}

bool Win32Platform::SetFileAttr(const std::u16string& path, uint32_t attr) {
  return ::SetFileAttributesW(ToWide(path).c_str(), SettableAttributes(attr)) != 0;
}

bool Win32Platform::GetLastWriteTime(const std::u16string& path, int64_t& unixTimeUtc) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(ToWide(path).c_str(), GetFileExInfoStandard, &data)) {
    return false;
  }
  unixTimeUtc = FileTimeToUnixTime(FromFileTime(data.ftLastWriteTime));
  return true;
}

bool Win32Platform::SetLastWriteTime(const std::u16string& path, int64_t unixTimeUtc) {
  // Backup semantics open folders too; writing attributes is all it needs.
  const HANDLE handle = ::CreateFileW(ToWide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Closes the handle on return. INVALID_HANDLE_VALUE is not null, so it has to be ruled out first
  // or the owner would try to close it.
  const std::unique_ptr<void, decltype(&::CloseHandle)> owner(handle, &::CloseHandle);
  return SetHandleLastWriteTime(handle, unixTimeUtc);
}

bool Win32Platform::CanCreateFilesIn(const std::u16string& path, std::u16string& reason) {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    reason = SystemErrorText(::GetLastError());
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    reason = SystemErrorText(ERROR_DIRECTORY);
    return false;
  }
  // Folder permissions are ACLs: only creating a file shows the answer.
  // GetTempFileNameW creates a new file of a unique name, removed at once.
  wchar_t probe[MAX_PATH];
  // The 0 makes the system pick a free name and create the file; another number would only build a
  // name, and nothing would be tested.
  if (::GetTempFileNameW(ToWide(path).c_str(), L"zau", 0, probe) == 0) {
    reason = SystemErrorText(::GetLastError());
    return false;
  }
  ::DeleteFileW(probe);
  return true;
}

std::u16string Win32Platform::CurrentDir() {
  // With no buffer the call returns the size needed, the terminating null included; the second
  // call returns the length without it. C:\work gives 8, then 7.
  const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::u16string();
  std::wstring buffer(needed, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(needed, buffer.data());
  if (length == 0 || length >= needed) return std::u16string();
  buffer.resize(length);
  return FromWide(buffer);
}

bool Win32Platform::IsRemovableDrive(const std::u16string& drive) {
  std::wstring root = ToWide(drive);
  if (root.empty()) return false;
  if (root.back() != L'\\') root += L'\\';
  return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOVABLE;
}

int64_t Win32Platform::DiskFree(const std::u16string& path) {
  ULARGE_INTEGER available;
  if (!::GetDiskFreeSpaceExW(ToWide(path).c_str(), &available, nullptr, nullptr)) {
    return -1;
  }
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  // The cap keeps a huge amount from turning negative and being taken for a failure. A disk quota
  // can make the amount less than the disk's free space.
  return static_cast<int64_t>(available.QuadPart > kMax ? kMax : available.QuadPart);
}

bool Win32Platform::NamesIgnoreCase() { return true; }

bool Win32Platform::LocalToUtc(const TCalendarTime& local, int64_t& unixTimeUtc) {
  const SYSTEMTIME localTime = ToSystemTime(local);
  FILETIME check;
  if (!::SystemTimeToFileTime(&localTime, &check)) return false;  // no date
  SYSTEMTIME utc;
  SYSTEMTIME back;
  if (!LocalTimeToUtc(localTime, utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &back)) {
    return false;
  }
  // An hour skipped by a clock change comes back as another hour.
  if (!SameTime(localTime, back)) return false;
  FILETIME utcFileTime;
  if (!::SystemTimeToFileTime(&utc, &utcFileTime)) return false;
  unixTimeUtc = FileTimeToUnixTime(FromFileTime(utcFileTime));
  return true;
}

bool Win32Platform::UtcToLocal(int64_t unixTimeUtc, TCalendarTime& local) {
  // FILETIME starts in 1601; SYSTEMTIME ends in 30827.
  constexpr int64_t kLatest = 910692730085LL;
  // The limit is the largest signed 64-bit tick count in seconds, 922337203685 - 11644473600, and
  // is tighter than the one in UnixTimeToFileTime.
  if (unixTimeUtc < -kEpochDifference || unixTimeUtc > kLatest) return false;
  uint64_t ticks = 0;
  if (!UnixTimeToFileTime(unixTimeUtc, ticks)) return false;
  const FILETIME utcFileTime = ToFileTime(ticks);
  SYSTEMTIME utc;
  SYSTEMTIME localTime;
  if (!::FileTimeToSystemTime(&utcFileTime, &utc) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &localTime)) {
    return false;
  }
  local.Year = localTime.wYear;
  local.Month = localTime.wMonth;
  local.Day = localTime.wDay;
  local.Hour = localTime.wHour;
  local.Minute = localTime.wMinute;
  local.Second = localTime.wSecond;
  return true;
}

}  // namespace morvane
