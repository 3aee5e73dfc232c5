// Answers the archiver's events from the console so that the engine never
// falls back to its modal prompts: failures are reported and the item is
// skipped, a missing password is asked on the terminal (or the item is
// skipped), and progress goes to an optional progress bar. Counts what was
// not done, for the exit status.
#pragma once

#include <memory>
#include <string>

#include "morvane/zip_archiver.h"
#include "tools/zaunzip/progress_bar.h"

namespace morvane::zaunzip {

class ConsoleEvents {
 public:
  // Wires itself into archiver, which must not outlive it.
  // passwordGiven: a password came with the command, so a failing one skips
  // the item instead of asking. progressBar may be null.
  ConsoleEvents(TZABaseArchiver& archiver, bool passwordGiven,
                std::unique_ptr<ProgressBar> progressBar);
  ~ConsoleEvents();
  ConsoleEvents(const ConsoleEvents&) = delete;
  ConsoleEvents& operator=(const ConsoleEvents&) = delete;

  int StartedItems() const { return startedItems_; }
  int FailedItems() const { return failedItems_; }
  int SkippedItems() const { return skippedItems_; }

  // Prints a line on stderr without tearing the progress bar.
  void Report(const std::string& line);
  // Erases the progress bar before other output.
  void ClearProgress();

 private:
  void OnFailure(const std::u16string& fileName, int32_t nativeError,
                 const std::u16string& message, TZAAction& action);
  std::string EncryptedFailure(const std::u16string& fileName);
  void OnPassword(TZABaseArchiver& sender, const std::u16string& fileName,
                  std::string& newPassword, bool& skipFile);
  void OnFileProgress(double progress, TZAProgressPhase phase);

  TZABaseArchiver& archiver_;
  bool passwordGiven_;
  std::unique_ptr<ProgressBar> progressBar_;
  int startedItems_ = 0;
  int failedItems_ = 0;
  int skippedItems_ = 0;
  std::u16string lastAsked_;
};

// An engine name ("\" separators) as the archive stores it ("/").
std::string DisplayName(const std::u16string& engineName);
// A path as the user typed it, with either separator, as the engine takes
// it ("\" separators).
std::u16string EnginePath(std::u16string path);

}  // namespace morvane::zaunzip
