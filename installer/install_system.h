// The Windows services the install sequence needs, behind an interface of
// the installer's own so that the sequence runs against a scripted fake in
// the tests. The members carry the names of the system calls they stand
// for; CreatePlatformInstallSystem returns the real system (Windows only).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace morvane::installer {

// An opaque window handle (HWND); nullptr for none.
using TWindowHandle = void*;
// An opaque service-control handle (SC_HANDLE); 0 for none.
using TServiceHandle = uintptr_t;

// Show command of a launched program: SW_SHOW.
constexpr int32_t kSwShow = 5;

// Product type of a workstation: VER_NT_WORKSTATION.
constexpr uint8_t kVerNtWorkstation = 1;
// Processor architecture: PROCESSOR_ARCHITECTURE_AMD64.
constexpr uint16_t kProcessorArchitectureAmd64 = 9;

// Access rights: SC_MANAGER_CONNECT, SERVICE_START, SERVICE_QUERY_STATUS.
constexpr uint32_t kScManagerConnect = 0x0001;
constexpr uint32_t kServiceStart = 0x0010;
constexpr uint32_t kServiceQueryStatus = 0x0004;

// Service states: SERVICE_STOPPED, SERVICE_START_PENDING, SERVICE_RUNNING.
constexpr uint32_t kServiceStopped = 1;
constexpr uint32_t kServiceStartPending = 2;
constexpr uint32_t kServiceRunning = 4;

// The fields of GetVersionExW's OSVERSIONINFOEXW that the sequence reads,
// and the build number, which only the install log shows.
struct TOsVersion {
  uint32_t dwMajorVersion = 0;
  uint32_t dwMinorVersion = 0;
  uint8_t wProductType = 0;
  uint32_t dwBuildNumber = 0;
};

// The fields of GetLocalTime's SYSTEMTIME that the install log shows.
struct TLocalTime {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

// SERVICE_STATUS.
struct TServiceStatus {
  uint32_t dwServiceType = 0;
  uint32_t dwCurrentState = 0;
  uint32_t dwControlsAccepted = 0;
  uint32_t dwWin32ExitCode = 0;
  uint32_t dwServiceSpecificExitCode = 0;
  uint32_t dwCheckPoint = 0;
  uint32_t dwWaitHint = 0;
};

class InstallSystem {
 public:
  virtual ~InstallSystem();

  // False when the version cannot be read; Version is then untouched.
  virtual bool GetVersionExW(TOsVersion& Version) = 0;
  // wProcessorArchitecture of GetNativeSystemInfo. Windows 2000 lacks that
  // call: there GetSystemInfo answers, which is as good on a 32-bit system
  // (the only kind that version ran on).
  virtual uint16_t GetNativeSystemInfo() = 0;

  // An existing folder, following links.
  virtual bool DirectoryExists(const std::u16string& Path) = 0;
  // Creates Path with every missing parent; true when it exists afterwards.
  virtual bool ForceDirectories(const std::u16string& Path) = 0;
  // The full path of the running executable.
  virtual std::u16string GetModuleFileNameW() = 0;

  // Launches File with the default verb and returns at once; the launched
  // program is not waited for. True when it was launched.
  virtual bool ShellExecuteW(TWindowHandle Owner, const std::u16string& File,
                             const std::u16string& Parameters, const std::u16string& Directory,
                             int32_t ShowCmd) = 0;
  virtual void Sleep(uint32_t Milliseconds) = 0;
  virtual bool CopyFileW(const std::u16string& ExistingFileName, const std::u16string& NewFileName,
                         bool FailIfExists) = 0;

  // Service control. Every handle returned (not 0) is released with
  // CloseServiceHandle by the caller.
  virtual TServiceHandle OpenSCManagerW(const std::u16string& MachineName,
                                        const std::u16string& DatabaseName,
                                        uint32_t DesiredAccess) = 0;
  virtual TServiceHandle OpenServiceW(TServiceHandle SCManager, const std::u16string& ServiceName,
                                      uint32_t DesiredAccess) = 0;
  // Starts the service with no arguments.
  virtual bool StartServiceW(TServiceHandle Service) = 0;
  // Status is written only when the query succeeds.
  virtual bool QueryServiceStatus(TServiceHandle Service, TServiceStatus& Status) = 0;
  virtual void CloseServiceHandle(TServiceHandle Handle) = 0;

  // For the install log only; the sequence never acts on them.
  //
  // The error code of the call that failed last on this thread; read it
  // right after the failed call, before any other.
  virtual uint32_t GetLastError() = 0;
  // The system's text for an error code, without its line end; empty when
  // the system has none.
  virtual std::u16string FormatMessageW(uint32_t MessageId) = 0;
  virtual TLocalTime GetLocalTime() = 0;
  // Milliseconds since the system started, wrapping after 49.7 days: the
  // difference of two readings is a duration. (Windows XP has no 64-bit
  // count.)
  virtual uint32_t GetTickCount() = 0;
  // The folder for temporary files with its trailing backslash; empty when
  // the system cannot tell.
  virtual std::u16string GetTempPathW() = 0;
  // False when GetNativeSystemInfo answers from GetSystemInfo, the view of
  // this program, because the system lacks the call.
  virtual bool KnowsNativeSystemInfo() = 0;
};

// Which of the calls that Windows versions after 2000 added the real system
// uses where the system has them: all, or none, as on Windows 2000, so that
// the tests can run the fallbacks.
enum class TLaterCalls { lcWhereThere, lcNone };

// The real Windows system; defined by the Win32 implementation only.
std::unique_ptr<InstallSystem> CreatePlatformInstallSystem(
    TLaterCalls LaterCalls = TLaterCalls::lcWhereThere);

}  // namespace morvane::installer
