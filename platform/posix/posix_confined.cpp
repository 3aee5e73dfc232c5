// Creation below a base folder that never follows a link: every folder on
// the way is opened relative to its parent with O_NOFOLLOW, a file is made
// with O_EXCL | O_NOFOLLOW under a temporary name in its folder and renamed
// to its own name only when complete, so a link planted in the destination
// (or swapped in while extracting) cannot redirect a write, and an existing
// file stays whole until its replacement is.
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/posix/posix_folders.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_temporaries.h"
#include "platform/temporary_name.h"

namespace morvane {

namespace {

constexpr size_t kMaxComponent = NAME_MAX;
constexpr size_t kMaxPath = PATH_MAX;
// Temporary names are drawn afresh after a clash, this many times.
constexpr int kNameAttempts = 100;

using FolderPtr = std::shared_ptr<const PosixFolder>;

// The open folder that holds the entry name below base, and the entry's
// own component.
struct Leaf {
  FolderPtr folder;
  std::string name;
};

Leaf OpenLeaf(PosixFolderCache& cache, const std::u16string& base, const std::u16string& name,
              bool create, TConfinedError& error) {
  const std::string path = ToSystemPath(name);
  const size_t slash = path.rfind('/');
  const size_t folderEnd = slash == std::string::npos ? 0 : slash;
  Leaf leaf{
      OpenPosixFolder(cache, base, std::string_view(path).substr(0, folderEnd), create, error),
      path.substr(slash == std::string::npos ? 0 : slash + 1)};
  if (leaf.folder && (leaf.name.empty() || leaf.name == ".")) {
    FailConfinedSystem(error, TConfinedFailure::cfFile, EISDIR);
    leaf.folder = nullptr;
  }
  return leaf;
}

// Makes a temporary entry in folder with make(name), which returns -1 with
// errno set when it fails; a name already taken is drawn again. The name,
// or empty with errno set.
template <typename Make>
std::string MakeTemporary(Make make) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = NewTemporaryName();
    if (make(name) >= 0) return name;
    if (errno != EEXIST) break;
  }
  return std::string();
}

// Gives the entry temporary of folder the name leaf: in place of what
// stands there when replace (rename never follows a link there and fails
// on a folder), else only when nothing does. False with errno set.
bool Publish(int folder, const std::string& temporary, const std::string& leaf, bool replace) {
  if (replace) return ::renameat(folder, temporary.c_str(), folder, leaf.c_str()) == 0;
#ifdef RENAME_NOREPLACE
  if (::renameat2(folder, temporary.c_str(), folder, leaf.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // A file system without the exclusive rename: a hard link fails when the
  // name is taken.
  if (::linkat(folder, temporary.c_str(), folder, leaf.c_str(), 0) != 0) return false;
  ::unlinkat(folder, temporary.c_str(), 0);
  return true;
}

// A file under a temporary name that becomes its destination on Commit, and
// is removed otherwise.
class ConfinedFile : public PlatformFileWrapper {
 public:
  ConfinedFile(int fd, Leaf leaf, std::string temporary, bool replace)
      : PlatformFileWrapper(MakePosixFile(fd)),
        leaf_(std::move(leaf)),
        temporary_(std::move(temporary)),
        replace_(replace),
        recorded_(EntryOf(leaf_.folder->fd.Get(), temporary_)) {}
  ~ConfinedFile() override {
    if (open_) Close();
  }

  bool Close() override {
    open_ = false;
    const bool closed = target().Close();
    Remove();
    return closed;
  }

  // Closed first: a close that reports lost data must not replace anything.
  bool Commit(TConfinedError& error) override {
    open_ = false;
    const bool closed = target().Close();
    if (!closed || !Publish(leaf_.folder->fd.Get(), temporary_, leaf_.name, replace_)) {
      const int failure = errno;
      Remove();
      return FailConfinedSystem(error, closed ? TConfinedFailure::cfFile : TConfinedFailure::cfData,
                                failure);
    }
    recorded_.Forget();
    return true;
  }

 private:
  void Remove() {
    ::unlinkat(leaf_.folder->fd.Get(), temporary_.c_str(), 0);
    recorded_.Forget();
  }

  Leaf leaf_;
  std::string temporary_;
  bool replace_;
  bool open_ = true;
  RecordedTemporary recorded_;
};

}  // namespace

namespace {

// Whether text holds a zero byte, where the system's calls end a name: what
// follows would be dropped, and "..\0x" would be "..".
bool HoldsZeroByte(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

bool PosixPlatform::CheckConfinedName(const std::u16string& base, const std::u16string& name,
                                      TConfinedError& error) {
  const std::string path = ToSystemPath(name);
  if (HoldsZeroByte(path))
    return FailConfined(error, TConfinedFailure::cfBadName, u"A name cannot hold a zero byte");
  // One byte for the separator after base, one for the terminating zero.
  if (ToSystemPath(base).size() + path.size() + 2 > kMaxPath)
    return FailConfinedSystem(error, TConfinedFailure::cfBadName, ENAMETOOLONG);
  return ForEachComponent(std::string_view(path), '/', [&](std::string_view component, size_t) {
    if (component.size() > kMaxComponent)
      return FailConfinedSystem(error, TConfinedFailure::cfBadName, ENAMETOOLONG);
    if (component == "..")
      return FailConfined(error, TConfinedFailure::cfBadName, u"\"..\" would leave the folder");
    if (IsTemporaryName(component))
      return FailConfined(error, TConfinedFailure::cfBadName, std::u16string(kTemporaryNameReason));
    return true;
  });
}

std::unique_ptr<PlatformFile> PosixPlatform::OpenConfinedFolder(const std::u16string& base,
                                                                const std::u16string& name,
                                                                bool create,
                                                                TConfinedError& error) {
  if (!CheckConfinedName(base, name, error)) return nullptr;
  const FolderPtr folder = OpenPosixFolder(folders_, base, ToSystemPath(name), create, error);
  if (!folder) return nullptr;
  // The caller's own descriptor: the cache may close its one at any time.
  const int fd = ::fcntl(folder->fd.Get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    FailConfinedSystem(error, TConfinedFailure::cfFolder, errno);
    return nullptr;
  }
  return MakePosixFile(fd);
}

std::unique_ptr<PlatformFile> PosixPlatform::CreateConfinedFile(const std::u16string& base,
                                                                const std::u16string& name,
                                                                bool replace,
                                                                TConfinedError& error) {
  if (!CheckConfinedName(base, name, error)) return nullptr;
  Leaf leaf = OpenLeaf(folders_, base, name, true, error);
  if (!leaf.folder) return nullptr;
  int fd = -1;
  const std::string temporary = MakeTemporary([&](const std::string& candidate) {
    return fd = ::openat(leaf.folder->fd.Get(), candidate.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  });
  if (temporary.empty()) {
    FailConfinedSystem(error, TConfinedFailure::cfFile, errno);
    return nullptr;
  }
  return std::make_unique<ConfinedFile>(fd, std::move(leaf), temporary, replace);
}

bool PosixPlatform::CreateConfinedLink(const std::u16string& base, const std::u16string& name,
                                       const std::u16string& target, bool replace,
                                       TConfinedError& error) {
  if (!CheckConfinedName(base, name, error)) return false;
  const Leaf leaf = OpenLeaf(folders_, base, name, true, error);
  if (!leaf.folder) return false;
  const int folder = leaf.folder->fd.Get();
  const std::string text = ToSystemPath(target);
  if (HoldsZeroByte(text))
    return FailConfined(error, TConfinedFailure::cfBadName,
                        u"A link's target cannot hold a zero byte");
  const std::string temporary = MakeTemporary([&](const std::string& candidate) {
    return ::symlinkat(text.c_str(), folder, candidate.c_str());
  });
  if (temporary.empty() || !Publish(folder, temporary, leaf.name, replace)) {
    const int failure = errno;
    if (!temporary.empty()) ::unlinkat(folder, temporary.c_str(), 0);
    return FailConfinedSystem(error, TConfinedFailure::cfFile, failure);
  }
  return true;
}

bool PosixPlatform::DeleteConfinedFile(const std::u16string& base, const std::u16string& name) {
  TConfinedError error;
  if (!CheckConfinedName(base, name, error)) return false;
  const Leaf leaf = OpenLeaf(folders_, base, name, false, error);
  return leaf.folder && ::unlinkat(leaf.folder->fd.Get(), leaf.name.c_str(), 0) == 0;
}

void PosixPlatform::HoldConfinedFolders() { folders_.Hold(); }

void PosixPlatform::ReleaseConfinedFolders() { folders_.Release(); }

}  // namespace morvane
