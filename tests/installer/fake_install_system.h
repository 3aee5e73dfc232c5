// A scripted InstallSystem: answers from fields the test sets and records
// every call of the sequence, in order, as one line of text. The calls that
// only feed the install log (errors, clock, temporary folder) are not
// recorded. Its clock starts at 2011-09-20 14:30:00.000 and moves only with
// Sleep.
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

// Stands in for the operating system behind the InstallSystem interface, so an install sequence
// can run without touching the machine. The script fields decide what each call returns, and the
// record fields keep what was asked. State passes between calls in three places: ForceDirectories
// adds to the set DirectoryExists searches, Sleep advances the counter both clock calls read, and
// each status query moves an index on. With the defaults the calls succeed, except that status
// queries fail and no folder exists at first. Fill the script before running the code under test,
// then compare the record.
class FakeInstallSystem : public InstallSystem {
 public:
  // Both handles are nonzero because 0 is what a failed open returns. They differ so that the log
  // shows which one was used: "CloseServiceHandle 2" closes the service, "CloseServiceHandle 1"
  // the manager.
  static constexpr TServiceHandle kManager = 1;
  static constexpr TServiceHandle kService = 2;

  // --- Script ---
  TOsVersion version{6, 1, kVerNtWorkstation, 7601};
  bool versionKnown = true;  // GetVersionExW succeeds
  uint16_t nativeArchitecture = kProcessorArchitectureAmd64;
  bool nativeKnown = true;           // KnowsNativeSystemInfo
  std::set<std::u16string> folders;  // what DirectoryExists finds
  std::u16string moduleFileName = u"C:\\Setup\\Morvane.exe";
  bool managerOpens = true;
  bool serviceOpens = true;
  bool serviceStarts = true;
  bool launches = true;  // ShellExecuteW
  bool copies = true;    // CopyFileW
  // What GetLastError answers after any failed call.
  uint32_t lastError = 0;
  // Ends in a backslash, as Windows returns the temporary path.
  std::u16string tempPath = u"C:\\Temp\\";
  // The answer to the n-th status query (from 0); nullopt makes it fail.
  std::function<std::optional<TServiceStatus>(int)> status = [](int) { return std::nullopt; };

  // --- Record ---
  std::vector<std::string> calls;
  std::vector<uint32_t> sleeps;
  // Also the index passed to status. It counts failed queries too and carries on if a test
  // replaces status midway, so a new script does not start again at 0 unless this is reset.
  int queries = 0;
  uint32_t ticks = 0;

  bool GetVersionExW(TOsVersion& Version) override {
    calls.push_back("GetVersionExW");
    // Recorded before this check, so a failed call still shows in the log; Version is left
    // untouched.
    if (!versionKnown) return false;
    Version = version;
    return true;
  }
  uint16_t GetNativeSystemInfo() override {
    calls.push_back("GetNativeSystemInfo");
    return nativeArchitecture;
  }
  bool DirectoryExists(const std::u16string& Path) override {
    calls.push_back("DirectoryExists " + ToUtf8(Path));
    // An exact, case-sensitive match on the whole path: a parent of a listed folder is not found
    // unless it is listed itself.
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
  bool ShellExecuteW(TWindowHandle Owner, const std::u16string& File,
                     const std::u16string& Parameters, const std::u16string& Directory,
                     int32_t ShowCmd) override {
    // The owner is written as a number, 0 for a null window. An empty argument leaves two spaces
    // in a row, which an expected line must contain.
    calls.push_back("ShellExecuteW " + std::to_string(reinterpret_cast<uintptr_t>(Owner)) + " " +
                    ToUtf8(File) + " " + ToUtf8(Parameters) + " " + ToUtf8(Directory) + " " +
                    std::to_string(ShowCmd));
    return launches;
  }
  void Sleep(uint32_t Milliseconds) override {
    calls.push_back("Sleep " + std::to_string(Milliseconds));
    sleeps.push_back(Milliseconds);
    // Time passes without waiting, so a loop bounded by GetTickCount ends only if it sleeps
    // between its polls.
    ticks += Milliseconds;
  }
  bool CopyFileW(const std::u16string& ExistingFileName, const std::u16string& NewFileName,
                 bool FailIfExists) override {
    calls.push_back("CopyFileW " + ToUtf8(ExistingFileName) + " " + ToUtf8(NewFileName) + " " +
                    std::to_string(FailIfExists));
    return copies;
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
  uint32_t GetLastError() override { return lastError; }
  std::u16string FormatMessageW(uint32_t MessageId) override {
    return FromUtf8("text of error " + std::to_string(MessageId));
  }
  TLocalTime GetLocalTime() override {
    // Minutes carry into the hour: after sleeps of 1830500 ms, seconds is 1830, the minutes are 30
    // + 30 = 60, and the time reads 15:00:30.500. The date is constant, so sleeps must total less
    // than 9 h 30 min for the hour to stay below 24.
    const uint32_t seconds = ticks / 1000;
    return {2011,
            9,
            20,
            static_cast<uint16_t>(14 + (30 + seconds / 60) / 60),
            static_cast<uint16_t>((30 + seconds / 60) % 60),
            static_cast<uint16_t>(seconds % 60),
            static_cast<uint16_t>(ticks % 1000)};
  }
  uint32_t GetTickCount() override { return ticks; }
  std::u16string GetTempPathW() override { return tempPath; }
  bool KnowsNativeSystemInfo() override { return nativeKnown; }
};

// A status script that plays States in order and then fails.
inline std::function<std::optional<TServiceStatus>(int)> Statuses(
    std::vector<TServiceStatus> States) {
  // The list is captured by copy, so the script outlives the argument. With two states, queries 0
  // and 1 answer and query 2 fails; an empty list fails at once.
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
