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

// Whether text holds a zero byte, where the system's calls end a name: what
// follows would be dropped, and "..\0x" would be "..".
bool HoldsZeroByte(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Whether name may be made below base: no zero byte, within the system's
// lengths, no "..", no temporary's name.
bool CheckName(const std::u16string& base, const std::u16string& name, TConfinedError& error) {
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

// Gives the entry temporary of folder the name leaf in leafFolder: in place
// of what stands there when replace (rename never follows a link there and
// fails on a folder), else only when nothing does. False with errno set.
bool Publish(int folder, const std::string& temporary, int leafFolder, const std::string& leaf,
             bool replace) {
  if (replace) return ::renameat(folder, temporary.c_str(), leafFolder, leaf.c_str()) == 0;
#ifdef RENAME_NOREPLACE
  if (::renameat2(folder, temporary.c_str(), leafFolder, leaf.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
#endif
  // A file system without the exclusive rename: a hard link fails when the
  // name is taken.
  if (::linkat(folder, temporary.c_str(), leafFolder, leaf.c_str(), 0) != 0) return false;
  ::unlinkat(folder, temporary.c_str(), 0);
  return true;
}

// The folders a batch keeps.
class PosixConfinedFolders final : public ConfinedFolders {
 public:
  PosixFolderCache cache{true};
};

// The cache of folders, or one that keeps nothing (none) for calls given
// no folders.
PosixFolderCache& CacheOf(ConfinedFolders* folders, PosixFolderCache& none) {
  return folders ? static_cast<PosixConfinedFolders*>(folders)->cache : none;
}

// A file under a temporary name in a folder (its destination's, or a base
// for a destination named later), which becomes its destination on Commit
// and is removed otherwise.
class ConfinedFile : public PlatformFileWrapper {
 public:
  ConfinedFile(int fd, std::u16string base, FolderPtr folder, std::string temporary)
      : PlatformFileWrapper(MakePosixFile(fd)),
        base_(std::move(base)),
        folder_(std::move(folder)),
        temporary_(std::move(temporary)),
        recorded_(EntryOf(folder_->fd.Get(), temporary_)) {}
  ~ConfinedFile() override {
    if (!removed_) Close();
  }

  void SetDestination(Leaf leaf, bool replace) {
    leaf_ = std::move(leaf);
    replace_ = replace;
  }

  bool Close() override {
    const bool closed = !open_ || target().Close();
    open_ = false;
    Remove();
    return closed;
  }

  bool FinishWriting(TConfinedError& error) override {
    open_ = false;
    if (target().Close()) return true;
    const int failure = errno;
    Remove();
    return FailConfinedSystem(error, TConfinedFailure::cfData, failure);
  }

  bool Place(ConfinedFolders* folders, const std::u16string& name, bool replace,
             TConfinedError& error) override {
    if (!CheckName(base_, name, error)) return false;
    PosixFolderCache none(false);
    Leaf leaf = OpenLeaf(CacheOf(folders, none), base_, name, true, error);
    if (!leaf.folder) return false;
    if (!SameFileSystem(*leaf.folder))
      return FailConfinedSystem(error, TConfinedFailure::cfElsewhere, EXDEV);
    SetDestination(std::move(leaf), replace);
    return true;
  }

  // Closed first: a close that reports lost data must not replace anything.
  bool Commit(TConfinedError& error) override {
    const bool closed = !open_ || target().Close();
    open_ = false;
    if (!closed || !leaf_.folder ||
        !Publish(folder_->fd.Get(), temporary_, leaf_.folder->fd.Get(), leaf_.name, replace_)) {
      const int failure = leaf_.folder ? errno : EINVAL;
      // A name taken leaves the file for another place.
      if (closed && !replace_ && failure == EEXIST)
        return FailConfinedSystem(error, TConfinedFailure::cfTaken, failure);
      Remove();
      return FailConfinedSystem(error, closed ? TConfinedFailure::cfFile : TConfinedFailure::cfData,
                                failure);
    }
    removed_ = true;
    recorded_.Forget();
    return true;
  }

 private:
  void Remove() {
    if (removed_) return;
    removed_ = true;
    ::unlinkat(folder_->fd.Get(), temporary_.c_str(), 0);
    recorded_.Forget();
  }

  // Whether a rename from the temporary's folder can reach folder: both on
  // one file system.
  bool SameFileSystem(const PosixFolder& folder) const {
    if (&folder == folder_.get()) return true;
    const auto deviceOf = [](const PosixFolder& of, dev_t& device) {
      struct stat info;
      if (of.knowsDevice) {
        device = of.device;
        return true;
      }
      if (::fstat(of.fd.Get(), &info) != 0) return false;
      device = info.st_dev;
      return true;
    };
    dev_t from = 0;
    dev_t to = 0;
    return deviceOf(*folder_, from) && deviceOf(folder, to) && from == to;
  }

  const std::u16string base_;
  const FolderPtr folder_;
  const std::string temporary_;
  Leaf leaf_;
  bool replace_ = false;
  bool open_ = true;
  bool removed_ = false;
  RecordedTemporary recorded_;
};

// A new file under a temporary name in folder; nullptr with the error.
std::unique_ptr<ConfinedFile> MakeConfinedFile(const std::u16string& base, FolderPtr folder,
                                               TConfinedError& error) {
  int fd = -1;
  const std::string temporary = MakeTemporary([&](const std::string& candidate) {
    return fd = ::openat(folder->fd.Get(), candidate.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  });
  if (temporary.empty()) {
    FailConfinedSystem(error, TConfinedFailure::cfFile, errno);
    return nullptr;
  }
  return std::make_unique<ConfinedFile>(fd, base, std::move(folder), temporary);
}

}  // namespace

bool PosixPlatform::CheckConfinedName(const std::u16string& base, const std::u16string& name,
                                      TConfinedError& error) {
  return CheckName(base, name, error);
}

std::unique_ptr<PlatformFile> PosixPlatform::OpenConfinedFolder(ConfinedFolders* folders,
                                                                const std::u16string& base,
                                                                const std::u16string& name,
                                                                bool create,
                                                                TConfinedError& error) {
  if (!CheckConfinedName(base, name, error)) return nullptr;
  PosixFolderCache none(false);
  const FolderPtr folder =
      OpenPosixFolder(CacheOf(folders, none), base, ToSystemPath(name), create, error);
  if (!folder) return nullptr;
  // The caller's own descriptor: the cache may close its one at any time.
  const int fd = ::fcntl(folder->fd.Get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    FailConfinedSystem(error, TConfinedFailure::cfFolder, errno);
    return nullptr;
  }
  return MakePosixFile(fd);
}

std::unique_ptr<PlatformFile> PosixPlatform::CreateConfinedFile(ConfinedFolders* folders,
                                                                const std::u16string& base,
                                                                const std::u16string& name,
                                                                bool replace,
                                                                TConfinedError& error) {
  if (!CheckConfinedName(base, name, error)) return nullptr;
  PosixFolderCache none(false);
  Leaf leaf = OpenLeaf(CacheOf(folders, none), base, name, true, error);
  if (!leaf.folder) return nullptr;
  std::unique_ptr<ConfinedFile> file = MakeConfinedFile(base, leaf.folder, error);
  if (file) file->SetDestination(std::move(leaf), replace);
  return file;
}

std::unique_ptr<PlatformFile> PosixPlatform::CreateConfinedTemporary(ConfinedFolders* folders,
                                                                     const std::u16string& base,
                                                                     TConfinedError& error) {
  PosixFolderCache none(false);
  FolderPtr folder = OpenPosixFolder(CacheOf(folders, none), base, {}, false, error);
  if (!folder) return nullptr;
  return MakeConfinedFile(base, std::move(folder), error);
}

bool PosixPlatform::CreateConfinedLink(ConfinedFolders* folders, const std::u16string& base,
                                       const std::u16string& name, const std::u16string& target,
                                       bool replace, TConfinedError& error) {
  if (!CheckConfinedName(base, name, error)) return false;
  PosixFolderCache none(false);
  const Leaf leaf = OpenLeaf(CacheOf(folders, none), base, name, true, error);
  if (!leaf.folder) return false;
  const int folder = leaf.folder->fd.Get();
  const std::string text = ToSystemPath(target);
  if (HoldsZeroByte(text))
    return FailConfined(error, TConfinedFailure::cfBadName,
                        u"A link's target cannot hold a zero byte");
  const std::string temporary = MakeTemporary([&](const std::string& candidate) {
    return ::symlinkat(text.c_str(), folder, candidate.c_str());
  });
  if (temporary.empty() || !Publish(folder, temporary, folder, leaf.name, replace)) {
    const int failure = errno;
    if (!temporary.empty()) ::unlinkat(folder, temporary.c_str(), 0);
    return FailConfinedSystem(error, TConfinedFailure::cfFile, failure);
  }
  return true;
}

bool PosixPlatform::DeleteConfinedFile(ConfinedFolders* folders, const std::u16string& base,
                                       const std::u16string& name) {
  TConfinedError error;
  if (!CheckConfinedName(base, name, error)) return false;
  PosixFolderCache none(false);
  const Leaf leaf = OpenLeaf(CacheOf(folders, none), base, name, false, error);
  return leaf.folder && ::unlinkat(leaf.folder->fd.Get(), leaf.name.c_str(), 0) == 0;
}

std::unique_ptr<ConfinedFolders> PosixPlatform::KeepConfinedFolders() {
  return std::make_unique<PosixConfinedFolders>();
}

}  // namespace morvane
