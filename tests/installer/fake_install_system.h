// A scripted InstallSystem: answers from fields the test sets and records
// every call, in order, as one line of text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "installer/install_system.h"
#include "morvane/exception.h"

namespace morvane::installer {

class FakeInstallSystem : public InstallSystem {
 public:
  static constexpr TServiceHandle kManager = 1;
  static constexpr TServiceHandle kService = 2;

  // --- Script ---
  TOsVersion version{6, 1, kVerNtWorkstation};
  uint16_t nativeArchitecture = kProcessorArchitectureAmd64;
  std::set<std::u16string> folders;  // what DirectoryExists finds
  std::u16string moduleFileName = u"C:\\Setup\\Morvane.exe";
  bool managerOpens = true;
  bool serviceOpens = true;
  bool serviceStarts = true;
  // The answer to the n-th status query (from 0); nullopt makes it fail.
  std::function<std::optional<TServiceStatus>(int)> status = [](int) { return std::nullopt; };

  // --- Record ---
  std::vector<std::string> calls;
  std::vector<uint32_t> sleeps;
  int queries = 0;

  bool GetVersionExW(TOsVersion& Version) override {
    calls.push_back("GetVersionExW");
    Version = version;
    return true;
  }
  uint16_t GetNativeSystemInfo() override {
    calls.push_back("GetNativeSystemInfo");
    return nativeArchitecture;
  }
  bool DirectoryExists(const std::u16string& Path) override {
    calls.push_back("DirectoryExists " + ToUtf8(Path));
    return folders.count(Path) != 0;
  }
  bool ForceDirectories(const std::u16string& Path) override {
    calls.push_back("ForceDirectories " + ToUtf8(Path));
    folders.insert(Path);
    return true;
  }
  std::u16string GetModuleFileNameW() override {
    calls.push_back("GetModuleFileNameW");
    return moduleFileName;
  }
  void ShellExecuteW(TWindowHandle Owner, const std::u16string& File,
                     const std::u16string& Parameters, const std::u16string& Directory,
                     int32_t ShowCmd) override {
    calls.push_back("ShellExecuteW " + std::to_string(reinterpret_cast<uintptr_t>(Owner)) + " " +
                    ToUtf8(File) + " " + ToUtf8(Parameters) + " " + ToUtf8(Directory) + " " +
                    std::to_string(ShowCmd));
  }
  void Sleep(uint32_t Milliseconds) override {
    calls.push_back("Sleep " + std::to_string(Milliseconds));
    sleeps.push_back(Milliseconds);
  }
  bool CopyFileW(const std::u16string& ExistingFileName, const std::u16string& NewFileName,
                 bool FailIfExists) override {
    calls.push_back("CopyFileW " + ToUtf8(ExistingFileName) + " " + ToUtf8(NewFileName) + " " +
                    std::to_string(FailIfExists));
    return true;
  }
  TServiceHandle OpenSCManagerW(const std::u16string& MachineName,
                                const std::u16string& DatabaseName,
                                uint32_t DesiredAccess) override {
    calls.push_back("OpenSCManagerW " + ToUtf8(MachineName) + " " + ToUtf8(DatabaseName) + " " +
                    std::to_string(DesiredAccess));
    return managerOpens ? kManager : 0;
  }
  TServiceHandle OpenServiceW(TServiceHandle SCManager, const std::u16string& ServiceName,
                              uint32_t DesiredAccess) override {
    calls.push_back("OpenServiceW " + std::to_string(SCManager) + " " + ToUtf8(ServiceName) + " " +
                    std::to_string(DesiredAccess));
    return serviceOpens ? kService : 0;
  }
  bool StartServiceW(TServiceHandle Service) override {
    calls.push_back("StartServiceW " + std::to_string(Service));
    return serviceStarts;
  }
  bool QueryServiceStatus(TServiceHandle /*Service*/, TServiceStatus& Status) override {
    // Not logged: a bounded wait may poll many times.
    std::optional<TServiceStatus> answer = status(queries++);
    if (!answer) return false;
    Status = *answer;
    return true;
  }
  void CloseServiceHandle(TServiceHandle Handle) override {
    calls.push_back("CloseServiceHandle " + std::to_string(Handle));
  }
};

// A status script that plays States in order and then fails.
inline std::function<std::optional<TServiceStatus>(int)> Statuses(
    std::vector<TServiceStatus> States) {
  return [States](int n) -> std::optional<TServiceStatus> {
    if (n >= static_cast<int>(States.size())) return std::nullopt;
    return States[n];
  };
}

inline TServiceStatus State(uint32_t CurrentState, uint32_t CheckPoint = 0, uint32_t WaitHint = 0) {
  TServiceStatus s;
  s.dwCurrentState = CurrentState;
  s.dwCheckPoint = CheckPoint;
  s.dwWaitHint = WaitHint;
  return s;
}

}  // namespace morvane::installer
