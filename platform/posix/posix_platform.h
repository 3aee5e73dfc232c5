// The POSIX implementation of the platform interface. Internal to the
// platform library and its tests; the engine sees only platform/platform.h.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "morvane/platform.h"
#include "platform/posix/posix_folders.h"

namespace morvane {

class PosixPlatform : public Platform {
 public:
  std::unique_ptr<PlatformFile> OpenFile(const std::u16string& path, uint16_t mode) override;
  bool FileExists(const std::u16string& path) override;
  bool DirectoryExists(const std::u16string& path) override;
  bool CreateDir(const std::u16string& path) override;
  bool DeleteFile(const std::u16string& path) override;
  int64_t GetFileAttr(const std::u16string& path) override;
  bool SetFileAttr(const std::u16string& path, uint32_t attr) override;
  bool GetLastWriteTime(const std::u16string& path, int64_t& unixTimeUtc) override;
  bool SetLastWriteTime(const std::u16string& path, int64_t unixTimeUtc) override;
  bool CanCreateFilesIn(const std::u16string& path, std::u16string& reason) override;
  std::u16string CurrentDir() override;
  bool IsRemovableDrive(const std::u16string& drive) override;
  int64_t DiskFree(const std::u16string& path) override;
  bool NamesIgnoreCase() override;
  std::unique_ptr<PlatformFile> BorrowDescriptor(int descriptor) override;

  // Confined creation: posix_confined.cpp.
  bool CheckConfinedName(const std::u16string& base, const std::u16string& name,
                         TConfinedError& error) override;
  std::unique_ptr<PlatformFile> OpenConfinedFolder(ConfinedFolders* folders,
                                                   const std::u16string& base,
                                                   const std::u16string& name, bool create,
                                                   TConfinedError& error) override;
  std::unique_ptr<PlatformFile> CreateConfinedFile(ConfinedFolders* folders,
                                                   const std::u16string& base,
                                                   const std::u16string& name, bool replace,
                                                   TConfinedError& error) override;
  std::unique_ptr<PlatformFile> CreateConfinedTemporary(ConfinedFolders* folders,
                                                        const std::u16string& base,
                                                        TConfinedError& error) override;
  bool CreateConfinedLink(ConfinedFolders* folders, const std::u16string& base,
                          const std::u16string& name, const std::u16string& target, bool replace,
                          TConfinedError& error) override;
  bool DeleteConfinedFile(ConfinedFolders* folders, const std::u16string& base,
                          const std::u16string& name) override;
  std::unique_ptr<ConfinedFolders> KeepConfinedFolders() override;

  // Code pages: posix_codepage.cpp.
  std::string OemToAnsi(std::string_view bytes) override;
  std::u16string OemToUtf16(std::string_view bytes) override;
  std::u16string AnsiToUtf16(std::string_view bytes) override;
  std::u16string Utf8ToUtf16(std::string_view bytes) override;
  std::string Utf16ToAnsi(std::u16string_view text) override;
  bool KnowsCharset(const std::u16string& charset) override;
  std::u16string CharsetToUtf16(const std::u16string& charset, std::string_view bytes) override;

  bool LocalToUtc(const TCalendarTime& local, int64_t& unixTimeUtc) override;
  bool UtcToLocal(int64_t unixTimeUtc, TCalendarTime& local) override;

  // Replace the iconv character set that stands for the OEM or the ANSI
  // code page (defaults "CP437" and "UTF-8"). Returns false, and keeps the
  // previous set, when iconv cannot convert between it and UTF-16.
  bool SetOemCharset(const std::string& name);
  bool SetAnsiCharset(const std::string& name);

 private:
  std::string oemCharset_ = "CP437";
  std::string ansiCharset_ = "UTF-8";
};

// An engine path ("\" separators, UTF-16) as the system takes it ("/"
// separators, UTF-8 bytes; a lone surrogate U+DC80 to U+DCFF becomes the
// byte it stands for).
std::string ToSystemPath(const std::u16string& path);

// The access and modification times for futimens and utimensat that set
// the last-write time and leave the access time alone.
struct TLastWriteTimes {
  explicit TLastWriteTimes(int64_t unixTimeUtc);
  struct timespec times[2];
};

// The text the system gives for an errno value.
std::u16string SystemErrorText(int error);

// The permission bits current becomes under the DOS attribute word attr.
mode_t PermissionsForAttr(mode_t current, uint32_t attr);

// Takes over an open descriptor (posix_file.cpp).
std::unique_ptr<PlatformFile> MakePosixFile(int fd);

// Opens a file with a file-mode word (posix_file.cpp); throws EFOpenError
// or EFCreateError.
std::unique_ptr<PlatformFile> OpenPosixFile(const std::u16string& path, uint16_t mode);

}  // namespace morvane
