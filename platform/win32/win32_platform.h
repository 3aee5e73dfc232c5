// The Win32 implementation of the platform interface. Internal to the
// platform library; the engine sees only platform/platform.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "morvane/platform.h"
#include "platform/win32/win32_folders.h"

namespace morvane {

class Win32Platform : public Platform {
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

  // Confined creation: win32_confined.cpp.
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

  // Code pages: win32_codepage.cpp.
  std::string OemToAnsi(std::string_view bytes) override;
  std::u16string OemToUtf16(std::string_view bytes) override;
  std::u16string AnsiToUtf16(std::string_view bytes) override;
  std::u16string Utf8ToUtf16(std::string_view bytes) override;
  std::string Utf16ToAnsi(std::u16string_view text) override;
  bool KnowsCharset(const std::u16string& charset) override;
  std::u16string CharsetToUtf16(const std::u16string& charset, std::string_view bytes) override;

  bool LocalToUtc(const TCalendarTime& local, int64_t& unixTimeUtc) override;
  bool UtcToLocal(int64_t unixTimeUtc, TCalendarTime& local) override;
};

// UTF-16 text as the wide Win32 calls take it, and back.
std::wstring ToWide(std::u16string_view text);
std::u16string FromWide(std::wstring_view text);

// The system's text for an error code of GetLastError.
std::u16string SystemErrorText(unsigned long error);

// Seconds since 1970-01-01 UTC and the 100-ns FILETIME count since 1601.
// False for a time before 1601 or too late for a FILETIME: times come from
// archives and may be anything.
bool UnixTimeToFileTime(int64_t unixTimeUtc, uint64_t& fileTime);
int64_t FileTimeToUnixTime(uint64_t fileTime);

// Sets the last-write time of an open file or folder handle (a HANDLE).
bool SetHandleLastWriteTime(void* handle, int64_t unixTimeUtc);

// The file attributes of a DOS attribute word that a file can take.
unsigned long SettableAttributes(uint32_t attr);

// Takes over an open file or folder handle (a HANDLE; win32_file.cpp).
std::unique_ptr<PlatformFile> MakeWin32File(void* handle);

// Opens a file with a file-mode word (win32_file.cpp); throws EFOpenError
// or EFCreateError.
std::unique_ptr<PlatformFile> OpenWin32File(const std::u16string& path, uint16_t mode);

}  // namespace morvane
