// The folders of confined creation on Windows: a base opened by its path
// and the folders below it opened one by one relative to their parent's
// handle, never through a reparse point. While the platform holds them,
// kept folders are open without delete sharing, so that nobody can rename
// or remove them (or replace them with a link) until they are let go.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "morvane/platform.h"
#include "platform/folder_cache.h"

namespace morvane {

// Owns a HANDLE.
class HandleOwner {
 public:
  explicit HandleOwner(void* handle = nullptr) : handle_(handle) {}
  ~HandleOwner();
  HandleOwner(HandleOwner&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  HandleOwner& operator=(HandleOwner&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }

  void* Get() const { return handle_; }

 private:
  void* handle_;
};

struct Win32Folder {
  HandleOwner handle;
  // The folder above, open as long as this one is kept.
  std::shared_ptr<const Win32Folder> parent;
};

using Win32FolderCache = FolderCache<const Win32Folder, wchar_t, L'\\'>;

// The folder name ("\" separated) below base, making the missing folders
// when create. nullptr with the error (cfLink for a reparse point on the
// way) when it cannot.
std::shared_ptr<const Win32Folder> OpenWin32Folder(Win32FolderCache& cache,
                                                   const std::u16string& base,
                                                   std::u16string_view name, bool create,
                                                   TConfinedError& error);

// Opens (or makes, by disposition) the entry name of folder itself, never
// what a reparse point there leads to: NtCreateFile relative to the folder's
// handle. The handle, or nullptr with the Win32 error in lastError.
void* OpenInFolder(void* folder, std::u16string_view name, unsigned long access,
                   unsigned long share, unsigned long disposition, unsigned long options,
                   unsigned long& lastError);

// The long-path form of the folder base, without a trailing separator.
std::wstring LongPath(const std::u16string& base);

// Records the failure; returns false.
bool FailConfined(TConfinedError& error, TConfinedFailure failure, std::u16string reason);
// Records the failure the system reported as systemError, with its text.
bool FailConfinedSystem(TConfinedError& error, TConfinedFailure failure, unsigned long systemError);

// Text in double quotes.
std::u16string Quoted(std::u16string text);

}  // namespace morvane
