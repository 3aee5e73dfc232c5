#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "morvane/exception.h"
#include "platform/posix/posix_platform.h"

namespace morvane {

namespace {

constexpr uint16_t kAccessMask = 0x0003;
constexpr uint16_t kShareMask = 0x00F0;
// Larger requests are served in several system calls.
constexpr int64_t kMaxChunk = 1 << 30;

// Owns a file descriptor. ReadsSome: a read returns what the descriptor has
// (a pipe or a socket whose writer is still writing), else it waits for all
// it asked for.
class PosixFile : public PlatformFile {
 public:
  explicit PosixFile(int fd, bool readsSome = false) : fd_(fd), readsSome_(readsSome) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  int64_t Read(void* buffer, int64_t count) override {
    auto* bytes = static_cast<unsigned char*>(buffer);
    int64_t done = 0;
    while (done < count) {
      const ssize_t n = ::read(fd_, bytes + done, std::min(count - done, kMaxChunk));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return done > 0 ? done : -1;
      if (n == 0) break;
      done += n;
      if (readsSome_) break;
    }
    return done;
  }

  int64_t Write(const void* buffer, int64_t count) override {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    int64_t done = 0;
    while (done < count) {
      const ssize_t n = ::write(fd_, bytes + done, std::min(count - done, kMaxChunk));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // a full device: the caller sees the short count
      done += n;
    }
    return done;
  }

  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
    return result < 0 ? -1 : static_cast<int64_t>(result);
  }

  int64_t Size() override {
    struct stat info;
    return ::fstat(fd_, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
  }

  bool SetSize(int64_t size) override {
    return size >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
  }

  bool SetLastWriteTime(int64_t unixTimeUtc) override {
    const TLastWriteTimes times(unixTimeUtc);
    return ::futimens(fd_, times.times) == 0;
  }

  bool Flush() override { return ::fsync(fd_) == 0; }
  // EINTR leaves the descriptor closed on Linux and says nothing of the data.
  bool Close() override {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 || errno == EINTR;
  }

  bool Commit(TConfinedError& error) override {
    if (Close()) return true;
    const int failure = errno;
    error = {TConfinedFailure::cfData, SystemErrorText(failure), failure};
    return false;
  }

  bool SetAttributes(uint32_t attr) override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) return false;
    const mode_t current = info.st_mode & 07777;
    const mode_t permissions = PermissionsForAttr(current, attr);
    return permissions == current || ::fchmod(fd_, permissions) == 0;
  }

  // Never setuid, setgid or sticky: an archive does not get to grant them.
  bool SetPermissions(uint32_t mode) override {
    return ::fchmod(fd_, static_cast<mode_t>(mode & 0777)) == 0;
  }

 private:
  int fd_;
  const bool readsSome_;
};

// Closes a descriptor unless it was handed on.
struct FdGuard {
  int fd;
  ~FdGuard() {
    if (fd < 0) return;
    const int savedError = errno;  // the caller reports the open's error
    ::close(fd);
    errno = savedError;
  }
  int Release() { return std::exchange(fd, -1); }
};

// The advisory lock standing for a share value; 0 for none. POSIX cannot
// deny reading alone, so both deny values other than deny-write exclude.
int LockFor(uint16_t share) {
  switch (share) {
    case fmShareExclusive:
    case fmShareDenyRead:
      return LOCK_EX;
    case fmShareDenyWrite:
      return LOCK_SH;
    default:
      return 0;
  }
}

int OpenFlagsFor(uint16_t mode) {
  if (mode == fmCreate) return O_RDWR | O_CREAT;
  switch (mode & kAccessMask) {
    case fmOpenRead:
      return O_RDONLY;
    case fmOpenWrite:
      return O_WRONLY;
    case fmOpenReadWrite:
      return O_RDWR;
    default:
      return -1;
  }
}

// Opens, locks and checks the file; returns the descriptor or -1 with errno
// set.
int OpenDescriptor(const std::string& systemPath, uint16_t mode) {
  const int flags = OpenFlagsFor(mode);
  if (flags < 0) {
    errno = EINVAL;
    return -1;
  }
  // O_NONBLOCK keeps the open of a FIFO from waiting for its other end.
  FdGuard guard{::open(systemPath.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666)};
  if (guard.fd < 0) return -1;
  struct stat info;
  if (::fstat(guard.fd, &info) != 0) return -1;
  if (S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  const int lock = mode == fmCreate ? LOCK_EX : LockFor(mode & kShareMask);
  if (lock != 0 && ::flock(guard.fd, lock | LOCK_NB) != 0) return -1;
  // Truncate only once the lock is held, so that a file another user holds
  // exclusively is not emptied under it.
  // An empty file needs no truncating: the common case of a new file.
  if (mode == fmCreate && info.st_size != 0 && ::ftruncate(guard.fd, 0) != 0) return -1;
  // Regular files ignore O_NONBLOCK; anything else must block as usual.
  if (!S_ISREG(info.st_mode)) {
    const int statusFlags = ::fcntl(guard.fd, F_GETFL);
    if (statusFlags < 0 || ::fcntl(guard.fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
      return -1;
    }
  }
  return guard.Release();
}

}  // namespace

std::unique_ptr<PlatformFile> MakePosixFile(int fd) { return std::make_unique<PosixFile>(fd); }

std::unique_ptr<PlatformFile> PosixPlatform::BorrowDescriptor(int descriptor) {
  const int duplicate = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  return duplicate < 0 ? nullptr : std::make_unique<PosixFile>(duplicate, true);
}

std::unique_ptr<PlatformFile> OpenPosixFile(const std::u16string& path, uint16_t mode) {
  const int fd = OpenDescriptor(ToSystemPath(path), mode);
  if (fd < 0) {
    const std::u16string reason = SystemErrorText(errno);
    if (mode == fmCreate) throw EFCreateError(path, reason);
    throw EFOpenError(path, reason);
  }
  return MakePosixFile(fd);
}

}  // namespace morvane
