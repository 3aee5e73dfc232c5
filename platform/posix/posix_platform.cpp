#include "platform/posix/posix_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "morvane/exception.h"

namespace morvane {

namespace {

constexpr mode_t kAllWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

bool StatPath(const std::u16string& path, struct stat& info) {
  return ::stat(ToSystemPath(path).c_str(), &info) == 0;
}

}  // namespace

std::string ToSystemPath(const std::u16string& path) {
  std::string result = ToUtf8Escaped(path);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

std::u16string SystemErrorText(int error) {
  return FromUtf8(std::generic_category().message(error));
}

Platform& Platform::Default() {
  static PosixPlatform instance;
  return instance;
}

std::unique_ptr<PlatformFile> PosixPlatform::OpenFile(const std::u16string& path, uint16_t mode) {
  return OpenPosixFile(path, mode);
}

bool PosixPlatform::FileExists(const std::u16string& path) {
  struct stat info;
  return StatPath(path, info) && !S_ISDIR(info.st_mode);
}

bool PosixPlatform::DirectoryExists(const std::u16string& path) {
  struct stat info;
  return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool PosixPlatform::CreateDir(const std::u16string& path) {
  return ::mkdir(ToSystemPath(path).c_str(), 0777) == 0;
}

bool PosixPlatform::DeleteFile(const std::u16string& path) {
  return ::unlink(ToSystemPath(path).c_str()) == 0;
}

int64_t PosixPlatform::GetFileAttr(const std::u16string& path) {
  struct stat info;
  if (!StatPath(path, info)) return -1;
  int64_t attr = 0;
  if (S_ISDIR(info.st_mode)) attr |= faDirectory;
  if ((info.st_mode & kAllWriteBits) == 0) attr |= faReadOnly;
  return attr;
}

bool PosixPlatform::SetFileAttr(const std::u16string& path, uint32_t attr) {
  const std::string systemPath = ToSystemPath(path);
  struct stat info;
  if (::stat(systemPath.c_str(), &info) != 0) return false;
  const mode_t current = info.st_mode & 07777;
  const mode_t permissions = PermissionsForAttr(current, attr);
  // Most extracted files already have the bits they need.
  return permissions == current || ::chmod(systemPath.c_str(), permissions) == 0;
}

mode_t PermissionsForAttr(mode_t current, uint32_t attr) {
  // Read-only is the only DOS attribute with a POSIX counterpart: it takes
  // away every write bit; clearing it gives the owner write access back.
  if (attr & faReadOnly) return current & ~kAllWriteBits;
  return current | S_IWUSR;
}

bool PosixPlatform::GetLastWriteTime(const std::u16string& path, int64_t& unixTimeUtc) {
  struct stat info;
  if (!StatPath(path, info)) return false;
  unixTimeUtc = info.st_mtime;
  return true;
}

TLastWriteTimes::TLastWriteTimes(int64_t unixTimeUtc) {
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(unixTimeUtc);
  times[1].tv_nsec = 0;
}

bool PosixPlatform::SetLastWriteTime(const std::u16string& path, int64_t unixTimeUtc) {
  const TLastWriteTimes times(unixTimeUtc);
  return ::utimensat(AT_FDCWD, ToSystemPath(path).c_str(), times.times, 0) == 0;
}

bool PosixPlatform::CanCreateFilesIn(const std::u16string& path, std::u16string& reason) {
  const std::string systemPath = ToSystemPath(path);
  struct stat info;
  int error = 0;
  if (::stat(systemPath.c_str(), &info) != 0) {
    error = errno;
  } else if (!S_ISDIR(info.st_mode)) {
    error = ENOTDIR;
  } else if (::access(systemPath.c_str(), W_OK | X_OK) != 0) {
    error = errno;
  }
  if (error == 0) return true;
  reason = SystemErrorText(error);
  return false;
}

std::u16string PosixPlatform::CurrentDir() {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::u16string();
    buffer.resize(buffer.size() * 2);
  }
  std::u16string result = FromUtf8Escaped(buffer.data());
  for (char16_t& c : result) {
    if (c == u'/') c = u'\\';
  }
  return result;
}

bool PosixPlatform::IsRemovableDrive(const std::u16string&) { return false; }

int64_t PosixPlatform::DiskFree(const std::u16string& path) {
  struct statvfs info;
  if (::statvfs(ToSystemPath(path).c_str(), &info) != 0) return -1;
  const uint64_t blockSize = info.f_frsize;
  const uint64_t blocks = info.f_bavail;
  constexpr uint64_t kMax = std::numeric_limits<int64_t>::max();
  if (blockSize != 0 && blocks > kMax / blockSize) return kMax;
  return static_cast<int64_t>(blocks * blockSize);
}

bool PosixPlatform::NamesIgnoreCase() { return false; }

namespace {

bool SameFields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// The local clock's offset from UTC at time, in seconds east.
bool OffsetAt(std::time_t time, long& offset) {
  std::tm fields{};
  if (::localtime_r(&time, &fields) == nullptr) return false;
  offset = fields.tm_gmtoff;
  return true;
}

}  // namespace

// mktime would do, but it rereads the time zone file on every call, one
// system call per extracted item; localtime_r reads it once.
bool PosixPlatform::LocalToUtc(const TCalendarTime& local, int64_t& unixTimeUtc) {
  std::tm wanted{};
  wanted.tm_year = local.Year - 1900;
  wanted.tm_mon = local.Month - 1;
  wanted.tm_mday = local.Day;
  wanted.tm_hour = local.Hour;
  wanted.tm_min = local.Minute;
  wanted.tm_sec = local.Second;
  std::tm normalised = wanted;
  // The fields read as UTC; a day past the month's end moves and is no answer.
  const std::time_t asUtc = ::timegm(&normalised);
  if (asUtc == static_cast<std::time_t>(-1) || !SameFields(normalised, wanted)) {
    return false;
  }
  // The offset before and after a clock change can differ: try the offset
  // at the first guess, then the offset at the time it gives. A local time
  // that neither yields (an hour skipped by a clock change) does not exist.
  long offset = 0;
  if (!OffsetAt(asUtc, offset)) return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::time_t candidate = asUtc - offset;
    std::tm fields{};
    if (::localtime_r(&candidate, &fields) == nullptr) return false;
    if (SameFields(fields, wanted)) {
      unixTimeUtc = candidate;
      return true;
    }
    offset = fields.tm_gmtoff;
  }
  return false;
}

bool PosixPlatform::UtcToLocal(int64_t unixTimeUtc, TCalendarTime& local) {
  const auto time = static_cast<std::time_t>(unixTimeUtc);
  if (static_cast<int64_t>(time) != unixTimeUtc) return false;
  std::tm fields{};
  if (::localtime_r(&time, &fields) == nullptr) return false;
  local.Year = fields.tm_year + 1900;
  local.Month = fields.tm_mon + 1;
  local.Day = fields.tm_mday;
  local.Hour = fields.tm_hour;
  local.Minute = fields.tm_min;
  local.Second = fields.tm_sec;
  return true;
}

}  // namespace morvane
