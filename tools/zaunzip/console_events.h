// Answers the archiver's events from the console so that the engine never
// falls back to its modal prompts: failures are reported and the item is
// skipped, a missing password is asked on the terminal (or the item is
// skipped), an existing file is replaced or kept as the overwrite policy and
// the user decide, and progress goes to an optional progress bar. Counts
// what was not done, for the exit status.
#pragma once

#include <memory>
#include <string>

#include "command_line.h"
#include "morvane/zip_archiver.h"
#include "overwrite_question.h"
#include "progress_bar.h"

namespace morvane::zaunzip {

class ConsoleEvents {
 public:
  // Wires itself into archiver, which must not outlive it. The command line
  // gives the password (a failing given one skips the item instead of
  // asking), the overwrite policy and quiet. progressBar may be null.
  ConsoleEvents(TZABaseArchiver& archiver, const CommandLine& commandLine,
                std::unique_ptr<ProgressBar> progressBar);
  ~ConsoleEvents();
  ConsoleEvents(const ConsoleEvents&) = delete;
  ConsoleEvents& operator=(const ConsoleEvents&) = delete;

  int StartedItems() const { return startedItems_; }
  int FailedItems() const { return failedItems_; }
  int SkippedItems() const { return skippedItems_; }
  // Skips the user did not ask for: no password, or no terminal to ask
  // whether a file may be replaced.
  int UnrequestedSkips() const { return unrequestedSkips_; }

  // Reports an engine error of the item and counts it as failed; an
  // unsupported compression method is named instead of the engine's
  // checksum text.
  void ReportFailure(const std::u16string& fileName, int32_t nativeError,
                     const std::u16string& message);
  // Prints a line on stderr without tearing the progress bar.
  void Report(const std::string& line);
  // Erases the progress bar before other output.
  void ClearProgress();

 private:
  void OnPassword(TZABaseArchiver& sender, const std::u16string& fileName, std::string& newPassword,
                  bool& skipFile);
  void OnConfirmOverwrite(const std::u16string& sourceFileName, const std::u16string& destFileName,
                          bool& confirm);
  void OnFileProgress(double progress, TZAProgressPhase phase);
  // The engine's text, with the system's reason where a file or folder could
  // not be made, or else the method the engine cannot decode.
  std::string FailureText(const std::u16string& fileName, int32_t nativeError,
                          const std::u16string& message);
  // ": reason" for an item whose file or folder could not be made, or ""
  // when the engine's message gives it.
  std::string CreationFailureReason(const std::u16string& fileName, int32_t nativeError,
                                    const std::u16string& message) const;

  TZABaseArchiver& archiver_;
  bool passwordGiven_;
  bool quiet_;
  OverwriteQuestion overwriteQuestion_;
  std::unique_ptr<ProgressBar> progressBar_;
  int startedItems_ = 0;
  int failedItems_ = 0;
  int skippedItems_ = 0;
  std::u16string lastAsked_;
  int unrequestedSkips_ = 0;
};

}  // namespace morvane::zaunzip
