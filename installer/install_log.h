// The installer's log for administrators. The installer shows nothing and
// goes on after every failure; the log is where an administrator reads what
// happened: one line per step with its result, every item of the kit that
// failed, the service's states while it started and how long that took, and
// the outcome.
//
// The log is "Morvane.log", a UTF-8 text file with a byte-order mark (so
// that Notepad on old Windows reads it as UTF-8) and CRLF line ends, which
// each run replaces: it tells of the last run. It lies beside the
// installer, or in the folder for temporary files when the installer's
// folder cannot take it (a read-only medium, a folder the account may not
// write); when neither can, the run goes on without a log. Every line
// starts with the local date and time to the millisecond; control
// characters (which a name from the kit may hold) are written as "\xNN", so
// that no text can begin a line of its own.
//
// Writing never disturbs the install sequence: no member throws, and a line
// that cannot be written is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "install_system.h"
#include "morvane/platform.h"

namespace morvane::installer {

class TInstallLog {
 public:
  // Opens the log and writes the run's first line. System gives the
  // installer's path, the folder for temporary files and the clock; Files
  // writes the log. Both must outlive the log.
  TInstallLog(InstallSystem& System, Platform& Files) noexcept;
  ~TInstallLog();
  TInstallLog(const TInstallLog&) = delete;
  TInstallLog& operator=(const TInstallLog&) = delete;

  // Writes "<Step>: <Text>".
  void Done(std::string_view Step, std::string_view Text) noexcept;
  // Writes the same line and counts Step as failed.
  void Failed(std::string_view Step, std::string_view Text) noexcept;
  // Writes the last line: every step succeeded, or the ones that failed.
  void Finish() noexcept;

  // "error <n> (<the system's text>)" for a system error code.
  std::string SystemError(uint32_t Error) noexcept;

  // The log's file; empty when no folder could take it.
  const std::u16string& FileName() const { return fileName_; }

 private:
  void Open(const std::u16string& Folder) noexcept;
  void Line(std::string_view Text) noexcept;

  InstallSystem& system_;
  Platform& files_;
  std::unique_ptr<PlatformFile> file_;
  std::u16string fileName_;
  std::vector<std::string> failedSteps_;
};

}  // namespace morvane::installer
