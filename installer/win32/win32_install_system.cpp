// The install sequence's Windows services, called through their wide (W)
// entry points.
#include <windows.h>
#include <shellapi.h>
#include <winsvc.h>

#include <memory>
#include <string>

#include "install_system.h"
#include "morvane/platform.h"

namespace morvane::installer {

namespace {

// The pointer is valid only while text lives and stays unchanged.
const wchar_t* Wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

SC_HANDLE ToScHandle(TServiceHandle handle) { return reinterpret_cast<SC_HANDLE>(handle); }

TServiceHandle FromScHandle(SC_HANDLE handle) { return reinterpret_cast<TServiceHandle>(handle); }

// Frees what FormatMessageW allocated.
struct LocalDeleter {
  // The buffer comes from LocalAlloc, so delete would not match it.
  void operator()(wchar_t* memory) const { ::LocalFree(memory); }
};

// Removes the whole run of backslashes: "C:\" becomes "C:", and a path of backslashes alone
// becomes empty.
std::u16string WithoutTrailingBackslash(std::u16string path) {
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  return path;
}

using NativeSystemInfoCall = void(WINAPI*)(SYSTEM_INFO*);

// GetNativeSystemInfo came with Windows XP: looked up, so that the installer
// loads on Windows 2000.
NativeSystemInfoCall LookUpNativeSystemInfo() {
  const FARPROC found =
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetNativeSystemInfo");
  // Through the one function type that converts to any other unwarned.
  return reinterpret_cast<NativeSystemInfoCall>(reinterpret_cast<void (*)()>(found));
}

class Win32InstallSystem final : public InstallSystem {
 public:
  explicit Win32InstallSystem(TLaterCalls LaterCalls)
      : nativeSystemInfo_(LaterCalls == TLaterCalls::lcWhereThere ? LookUpNativeSystemInfo()
                                                                  : nullptr) {}

  bool GetVersionExW(TOsVersion& Version) override {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) {
      return false;
    }
    Version.dwMajorVersion = info.dwMajorVersion;
    Version.dwMinorVersion = info.dwMinorVersion;
    Version.wProductType = info.wProductType;
    Version.dwBuildNumber = info.dwBuildNumber;
    return true;
  }

  uint16_t GetNativeSystemInfo() override {
    SYSTEM_INFO info{};
    if (nativeSystemInfo_) {
      nativeSystemInfo_(&info);
    } else {
      ::GetSystemInfo(&info);
    }
    return info.wProcessorArchitecture;
  }

  bool KnowsNativeSystemInfo() override { return nativeSystemInfo_ != nullptr; }

  bool DirectoryExists(const std::u16string& Path) override {
    return Platform::Default().DirectoryExists(Path);
  }

  // Works from the deepest folder upwards until one exists, then creates on the way back. For
  // "C:\A\B" with only the drive present, it recurses to "C:\A", finds "C:", creates "C:\A" and
  // then "C:\A\B".
  bool ForceDirectories(const std::u16string& Path) override {
    const std::u16string dir = WithoutTrailingBackslash(Path);
    // An empty path gives false, an existing folder true.
    if (dir.empty() || DirectoryExists(dir)) return !dir.empty();
    // Keeps the text up to the last separator. With no separator, npos + 1 wraps to 0 and the
    // parent is empty, which ends the recursion, as does "C:", its own parent.
    const std::u16string parent =
        WithoutTrailingBackslash(dir.substr(0, dir.find_last_of(u"\\:") + 1));
    // A drive or share root that does not exist cannot be created.
    if (parent.empty() || parent == dir || !ForceDirectories(parent)) {
      return false;
    }
    // The second check accepts a folder that something else created in the meantime.
    return ::CreateDirectoryW(Wide(dir), nullptr) != 0 || DirectoryExists(dir);
  }

  std::u16string GetModuleFileNameW() override {
    std::u16string path(MAX_PATH, u'\0');
    for (;;) {
      const DWORD size = static_cast<DWORD>(path.size());
      const DWORD length =
          ::GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()), size);
      // A complete path is shorter than the buffer, since the length leaves out the null. A length
      // equal to the size means it was cut off, so the buffer doubles: 260, 520, 1040. A failure
      // returns 0 and gives an empty path.
      if (length < size) {
        path.resize(length);
        return path;
      }
      path.resize(path.size() * 2);
    }
  }

  bool ShellExecuteW(TWindowHandle Owner, const std::u16string& File,
                     const std::u16string& Parameters, const std::u16string& Directory,
                     int32_t ShowCmd) override {
    // Any value above 32 means the program was launched.
    const HINSTANCE result = ::ShellExecuteW(static_cast<HWND>(Owner), nullptr, Wide(File),
                                             Wide(Parameters), Wide(Directory), ShowCmd);
    // The result is a number in the guise of a handle, so it is compared as an integer.
    return reinterpret_cast<INT_PTR>(result) > 32;
  }

  void Sleep(uint32_t Milliseconds) override { ::Sleep(Milliseconds); }

  bool CopyFileW(const std::u16string& ExistingFileName, const std::u16string& NewFileName,
                 bool FailIfExists) override {
    return ::CopyFileW(Wide(ExistingFileName), Wide(NewFileName), FailIfExists) != 0;
  }

  TServiceHandle OpenSCManagerW(const std::u16string& MachineName,
                                const std::u16string& DatabaseName,
                                uint32_t DesiredAccess) override {
    // A null handle becomes 0, which callers test for failure.
    return FromScHandle(::OpenSCManagerW(Wide(MachineName), Wide(DatabaseName), DesiredAccess));
  }

  TServiceHandle OpenServiceW(TServiceHandle SCManager, const std::u16string& ServiceName,
                              uint32_t DesiredAccess) override {
    return FromScHandle(::OpenServiceW(ToScHandle(SCManager), Wide(ServiceName), DesiredAccess));
  }

  bool StartServiceW(TServiceHandle Service) override {
    // Success means the start was accepted, not that the service runs; ServiceStart polls for
    // that.
    return ::StartServiceW(ToScHandle(Service), 0, nullptr) != 0;
  }

  bool QueryServiceStatus(TServiceHandle Service, TServiceStatus& Status) override {
    // Read into a local first, so a failed query leaves the caller's last status intact;
    // ServiceStart judges the outcome by it.
    SERVICE_STATUS ss{};
    if (!::QueryServiceStatus(ToScHandle(Service), &ss)) return false;
    Status.dwServiceType = ss.dwServiceType;
    Status.dwCurrentState = ss.dwCurrentState;
    Status.dwControlsAccepted = ss.dwControlsAccepted;
    Status.dwWin32ExitCode = ss.dwWin32ExitCode;
    Status.dwServiceSpecificExitCode = ss.dwServiceSpecificExitCode;
    Status.dwCheckPoint = ss.dwCheckPoint;
    Status.dwWaitHint = ss.dwWaitHint;
    return true;
  }

  void CloseServiceHandle(TServiceHandle Handle) override {
    ::CloseServiceHandle(ToScHandle(Handle));
  }

  uint32_t GetLastError() override { return ::GetLastError(); }

  std::u16string FormatMessageW(uint32_t MessageId) override {
    // With ALLOCATE_BUFFER the system stores a new buffer's address here, hence the cast of a
    // pointer to the pointer. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments
    // are given.
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, MessageId, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Takes ownership before the early return; null is fine when nothing was allocated.
    const std::unique_ptr<wchar_t, LocalDeleter> owned(text);
    if (length == 0) return {};
    std::u16string message(reinterpret_cast<const char16_t*>(text), length);
    // System texts usually end in CRLF, which would break the log's one line per step.
    while (!message.empty() &&
           (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' ')) {
      message.pop_back();
    }
    return message;
  }

  TLocalTime GetLocalTime() override {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    // Filled by position, so the order must match TLocalTime; the day of the week is left out.
    return {now.wYear,   now.wMonth,  now.wDay,         now.wHour,
            now.wMinute, now.wSecond, now.wMilliseconds};
  }

  // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
  uint32_t GetTickCount() override { return ::GetTickCount(); }

  std::u16string GetTempPathW() override {
    std::u16string path(MAX_PATH + 1, u'\0');
    const DWORD length =
        ::GetTempPathW(static_cast<DWORD>(path.size()), reinterpret_cast<wchar_t*>(path.data()));
    // When the buffer is too small the result is the size needed, not a length, so it counts as a
    // failure like 0.
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    return path;
  }

 private:
  const NativeSystemInfoCall nativeSystemInfo_;
};

}  // namespace

std::unique_ptr<InstallSystem> CreatePlatformInstallSystem(TLaterCalls LaterCalls) {
  return std::make_unique<Win32InstallSystem>(LaterCalls);
}

}  // namespace morvane::installer
