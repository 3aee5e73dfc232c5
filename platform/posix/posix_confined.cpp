// Creation below a base folder that never follows a link: every folder on
// the way is opened relative to its parent with O_NOFOLLOW, and the file is
// made with O_EXCL | O_NOFOLLOW, so a link planted in the destination (or
// swapped in while extracting) cannot redirect a write.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "morvane/utf.h"
#include "platform/posix/posix_platform.h"

namespace morvane {

namespace {

constexpr size_t kMaxComponent = NAME_MAX;
constexpr size_t kMaxPath = PATH_MAX;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Owns a descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ < 0) return;
    const int savedError = errno;  // callers report the failed call's error
    ::close(fd_);
    errno = savedError;
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }

  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool Fail(TConfinedError& error, TConfinedFailure failure, std::u16string reason) {
  error.Failure = failure;
  error.Reason = std::move(reason);
  return false;
}

// Calls visit(component, end) for each component of a "/" separated path,
// end being the offset just past it; empty components and "." are passed
// over. Stops and returns false when visit does.
template <typename Visit>
bool ForEachComponent(std::string_view path, Visit visit) {
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != "." && !visit(component, end)) return false;
    start = end + 1;
  }
  return true;
}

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
    return Fail(error, TConfinedFailure::cfLink, std::move(reason));
  }
  return Fail(error, TConfinedFailure::cfFolder, SystemErrorText(openError));
}

// Opens base, then each folder of path below it in turn.
Descriptor OpenFolderChain(const std::u16string& base, std::string_view path, bool create,
                           TConfinedError& error) {
  Descriptor dir(::open(ToSystemPath(base).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) {
    Fail(error, TConfinedFailure::cfFolder, SystemErrorText(errno));
    return Descriptor();
  }
  const bool opened = ForEachComponent(path, [&](std::string_view part, size_t end) {
    const std::string component(part);
    Descriptor next(OpenChildFolder(dir.Get(), component, create));
    if (!next) return FailFolder(dir.Get(), component, path.substr(0, end), errno, error);
    dir = std::move(next);
    return true;
  });
  return opened ? std::move(dir) : Descriptor();
}

// The open folder that holds the file name below base, and the file's own
// component.
struct LeafFolder {
  Descriptor folder;
  std::string leaf;
};

LeafFolder OpenLeafFolder(const std::u16string& base, const std::u16string& name,
                          TConfinedError& error) {
  const std::string path = ToSystemPath(name);
  const size_t slash = path.rfind('/');
  const size_t folderEnd = slash == std::string::npos ? 0 : slash;
  LeafFolder result{
      OpenFolderChain(base, std::string_view(path).substr(0, folderEnd), false, error),
      path.substr(slash == std::string::npos ? 0 : slash + 1)};
  if (result.folder && (result.leaf.empty() || result.leaf == ".")) {
    Fail(error, TConfinedFailure::cfFile, SystemErrorText(EISDIR));
    result.folder = Descriptor();
  }
  return result;
}

// The folder that holds name below base, its entry of that name removed
// when replace: unlinkat removes a link itself, and a folder in the way
// stays and fails the call.
LeafFolder PrepareLeaf(PosixPlatform& platform, const std::u16string& base,
                       const std::u16string& name, bool replace, TConfinedError& error) {
  if (!platform.CheckConfinedName(base, name, error)) return LeafFolder();
  LeafFolder target = OpenLeafFolder(base, name, error);
  if (target.folder && replace && ::unlinkat(target.folder.Get(), target.leaf.c_str(), 0) != 0 &&
      errno != ENOENT) {
    Fail(error, TConfinedFailure::cfFile, SystemErrorText(errno));
    target.folder = Descriptor();
  }
  return target;
}

}  // namespace

bool PosixPlatform::CheckConfinedName(const std::u16string& base, const std::u16string& name,
                                      TConfinedError& error) {
  const std::string path = ToSystemPath(name);
  // One byte for the separator after base, one for the terminating zero.
  if (ToSystemPath(base).size() + path.size() + 2 > kMaxPath)
    return Fail(error, TConfinedFailure::cfBadName, SystemErrorText(ENAMETOOLONG));
  return ForEachComponent(path, [&](std::string_view component, size_t) {
    if (component.size() > kMaxComponent)
      return Fail(error, TConfinedFailure::cfBadName, SystemErrorText(ENAMETOOLONG));
    if (component == "..")
      return Fail(error, TConfinedFailure::cfBadName, u"\"..\" would leave the folder");
    return true;
  });
}

std::unique_ptr<PlatformFile> PosixPlatform::OpenConfinedFolder(const std::u16string& base,
                                                                const std::u16string& name,
                                                                bool create,
                                                                TConfinedError& error) {
  if (!CheckConfinedName(base, name, error)) return nullptr;
  Descriptor folder = OpenFolderChain(base, ToSystemPath(name), create, error);
  if (!folder) return nullptr;
  return MakePosixFile(folder.Release());
}

std::unique_ptr<PlatformFile> PosixPlatform::CreateConfinedFile(const std::u16string& base,
                                                                const std::u16string& name,
                                                                bool replace,
                                                                TConfinedError& error) {
  LeafFolder target = PrepareLeaf(*this, base, name, replace, error);
  if (!target.folder) return nullptr;
  const int fd = ::openat(target.folder.Get(), target.leaf.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    Fail(error, TConfinedFailure::cfFile, SystemErrorText(errno));
    return nullptr;
  }
  return MakePosixFile(fd);
}

bool PosixPlatform::CreateConfinedLink(const std::u16string& base, const std::u16string& name,
                                       const std::u16string& target, bool replace,
                                       TConfinedError& error) {
  LeafFolder leaf = PrepareLeaf(*this, base, name, replace, error);
  if (!leaf.folder) return false;
  if (::symlinkat(ToSystemPath(target).c_str(), leaf.folder.Get(), leaf.leaf.c_str()) != 0)
    return Fail(error, TConfinedFailure::cfFile, SystemErrorText(errno));
  return true;
}

bool PosixPlatform::DeleteConfinedFile(const std::u16string& base, const std::u16string& name) {
  TConfinedError error;
  LeafFolder target = OpenLeafFolder(base, name, error);
  return target.folder && ::unlinkat(target.folder.Get(), target.leaf.c_str(), 0) == 0;
}

}  // namespace morvane
