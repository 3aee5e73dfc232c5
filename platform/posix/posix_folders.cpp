#include "platform/posix/posix_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifdef SYS_openat2
#include <linux/openat2.h>
#endif

#include <atomic>
#include <cerrno>
#include <vector>

#include "morvane/utf.h"
#include "platform/posix/posix_platform.h"

namespace morvane {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

using FolderPtr = std::shared_ptr<const PosixFolder>;

using Step = PosixFolderCache::Step<char>;

// Opens the folder component below dir, making it first when it is missing
// and create is set.
int OpenChildFolder(int dir, const std::string& component, bool create) {
  const int fd = ::openat(dir, component.c_str(), kFolderFlags);
  if (fd >= 0 || errno != ENOENT || !create) return fd;
  if (::mkdirat(dir, component.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  return ::openat(dir, component.c_str(), kFolderFlags);
}

// Why component below dir did not open as a folder: a link in the way, or
// the system's reason (openError).
bool FailFolder(int dir, const std::string& component, std::string_view shown, int openError,
                TConfinedError& error) {
  struct stat info;
  if (::fstatat(dir, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    std::u16string reason = FromUtf8(std::string(shown));
    reason.insert(reason.begin(), u'"');
    reason.append(u"\" is a symbolic link, which is not followed");
    return FailConfined(error, TConfinedFailure::cfLink, std::move(reason));
  }
  return FailConfinedSystem(error, TConfinedFailure::cfFolder, openError);
}

// A new folder for fd. Only a folder the cache keeps needs its identity
// and its parent (which stays open for it); any other lets its parent go,
// so that a deep walk holds two descriptors at a time.
FolderPtr MakeFolder(int fd, std::string name, FolderPtr parent, bool keep) {
  auto folder = std::make_shared<PosixFolder>();
  folder->fd = Descriptor(fd);
  folder->name = std::move(name);
  if (keep) folder->parent = std::move(parent);
  struct stat info;
  if (keep && ::fstat(fd, &info) == 0) {
    folder->device = info.st_dev;
    folder->inode = info.st_ino;
    folder->knowsDevice = true;
  }
  return folder;
}

// The base, kept or opened now (taken as it stands: links and all).
FolderPtr BaseFolder(PosixFolderCache& cache, const std::u16string& base,
                     const std::string& baseKey, TConfinedError& error) {
  if (FolderPtr found = cache.Find(baseKey)) return found;
  const int fd = ::open(ToSystemPath(base).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    FailConfinedSystem(error, TConfinedFailure::cfFolder, errno);
    return nullptr;
  }
  auto folder = std::make_shared<PosixFolder>();
  folder->fd = Descriptor(fd);
  struct stat info;
  if (::fstat(fd, &info) == 0) {
    folder->device = info.st_dev;
    folder->knowsDevice = true;
  }
  cache.Keep(baseKey, folder);
  return folder;
}

// The existing folder path below baseFolder, opened by the kernel in one
// walk that follows no link, leaves no folder and crosses no mount point;
// nullptr when that fails for any reason (the folder missing, a link or a
// mount point on the way, a kernel without openat2), and the walk decides.
FolderPtr OpenBeneath(const FolderPtr& baseFolder, std::string_view path) {
#ifdef SYS_openat2
  static std::atomic<bool> unknown{false};
  if (unknown.load(std::memory_order_relaxed)) return nullptr;
  const std::string name(path);
  struct open_how how = {};
  how.flags = kFolderFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
  const long fd = ::syscall(SYS_openat2, baseFolder->fd.Get(), name.c_str(), &how, sizeof how);
  if (fd < 0) {
    if (errno == ENOSYS) unknown.store(true, std::memory_order_relaxed);
    return nullptr;
  }
  auto folder = std::make_shared<PosixFolder>();
  folder->fd = Descriptor(static_cast<int>(fd));
  folder->device = baseFolder->device;
  folder->knowsDevice = baseFolder->knowsDevice;
  return folder;
#else
  (void)baseFolder;
  (void)path;
  return nullptr;
#endif
}

// Whether folder is still the folder entry of its name in its parent.
bool StillInPlace(const PosixFolder& folder) {
  struct stat info;
  return ::fstatat(folder.parent->fd.Get(), folder.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(info.st_mode) && info.st_dev == folder.device && info.st_ino == folder.inode;
}

// The deepest folder of steps that the cache keeps and whose whole way
// down from the base is still in place, with the number of steps it
// covers; the base itself (kept or opened now) when no deeper one is.
FolderPtr DeepestKept(PosixFolderCache& cache, const std::u16string& base,
                      const std::string& baseKey, const std::vector<Step>& steps, size_t& covered,
                      TConfinedError& error) {
  covered = steps.size();
  FolderPtr found;
  for (; covered > 0 && !(found = cache.Find(steps[covered - 1].key)); --covered) {
  }
  // Checked from the base down, so that a folder moved away is found
  // before anything below it is trusted.
  std::vector<const PosixFolder*> way;
  for (const PosixFolder* folder = found.get(); folder && folder->parent;
       folder = folder->parent.get()) {
    way.insert(way.begin(), folder);
  }
  for (size_t level = 0; level < way.size(); ++level) {
    if (StillInPlace(*way[level])) continue;
    cache.Forget(steps[level].key);
    covered = level;
    found = way[level]->parent;
    break;
  }
  if (found) return found;
  return BaseFolder(cache, base, baseKey, error);
}

}  // namespace

Descriptor::~Descriptor() {
  if (fd_ < 0) return;
  const int savedError = errno;  // callers report the failed call's error
  ::close(fd_);
  errno = savedError;
}

bool FailConfined(TConfinedError& error, TConfinedFailure failure, std::u16string reason) {
  error.Failure = failure;
  error.Reason = std::move(reason);
  return false;
}

bool FailConfinedSystem(TConfinedError& error, TConfinedFailure failure, int systemError) {
  error.SystemError = systemError;
  return FailConfined(error, failure, SystemErrorText(systemError));
}

std::shared_ptr<const PosixFolder> OpenPosixFolder(PosixFolderCache& cache,
                                                   const std::u16string& base,
                                                   std::string_view path, bool create,
                                                   TConfinedError& error) {
  const std::string baseKey = PosixFolderCache::BaseKey(ToSystemPath(base));
  if (!path.empty()) {
    const FolderPtr baseFolder = BaseFolder(cache, base, baseKey, error);
    if (!baseFolder) return nullptr;
    if (FolderPtr folder = OpenBeneath(baseFolder, path)) return folder;
  }
  const std::vector<Step> steps =
      PosixFolderCache::StepsOf(baseKey, path, '/', [](std::string_view part) { return part; });
  size_t covered = 0;
  FolderPtr folder = DeepestKept(cache, base, baseKey, steps, covered, error);
  const bool holding = cache.Keeping();
  for (size_t i = covered; folder && i < steps.size(); ++i) {
    const std::string component(steps[i].name);
    const int fd = OpenChildFolder(folder->fd.Get(), component, create);
    if (fd < 0) {
      FailFolder(folder->fd.Get(), component, steps[i].shown, errno, error);
      return nullptr;
    }
    const bool keep = holding && i < PosixFolderCache::kMaxKeptDepth;
    folder = MakeFolder(fd, component, std::move(folder), keep);
    if (keep) cache.Keep(steps[i].key, folder);
  }
  return folder;
}

}  // namespace morvane
