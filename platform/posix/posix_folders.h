// The folders of confined creation on POSIX: a base opened by its path and
// the folders below it opened one by one relative to their parent, never
// through a link, and kept open while the platform holds them.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "morvane/platform.h"
#include "platform/folder_cache.h"

namespace morvane {

// Owns a descriptor.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor();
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

// An open folder and where it was found: the entry name in its parent
// (none for a base or a folder opened from it at once) with its device and
// inode, to check that the entry still is this folder.
struct PosixFolder {
  Descriptor fd;
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  // device is known (a kept folder, a base, or one on the base's device).
  bool knowsDevice = false;
  std::shared_ptr<const PosixFolder> parent;
};

using PosixFolderCache = FolderCache<const PosixFolder, char, '/'>;

// The folder path ("/" separated system bytes) below base, making the
// missing folders when create. A folder that exists on the base's file
// system, with no link on the way, is opened from the base in one call
// where the kernel can (openat2, beneath the base, no link or mount point
// crossed); otherwise, and to make folders, from the deepest folder the
// cache keeps whose whole way still checks out, then one component at a
// time with O_NOFOLLOW. nullptr with the error (cfLink for a link on the
// way) when it cannot.
std::shared_ptr<const PosixFolder> OpenPosixFolder(PosixFolderCache& cache,
                                                   const std::u16string& base,
                                                   std::string_view path, bool create,
                                                   TConfinedError& error);

// Records the failure; returns false.
bool FailConfined(TConfinedError& error, TConfinedFailure failure, std::u16string reason);
// Records the failure the system reported as systemError, with its text.
bool FailConfinedSystem(TConfinedError& error, TConfinedFailure failure, int systemError);

}  // namespace morvane
