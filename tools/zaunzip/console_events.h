// Answers the reader's questions from the console, so that every decision
// of an extraction or test is the user's or the command line's: a missing
// password is asked on the terminal (or the item is skipped), an existing
// file is replaced or kept as the overwrite policy and the user decide,
// failures are reported as they happen, and progress goes to an optional
// progress bar. Counts what was done and what was not, for the summary and
// the exit status.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "command_line.h"
#include "morvane/zip.h"
#include "overwrite_question.h"
#include "progress_bar.h"

namespace morvane::zaunzip {

class ConsoleEvents {
 public:
  // The command line gives the password (a failing given one skips the item
  // instead of asking), the overwrite policy, the destination and quiet.
  // progressBar may be null.
  ConsoleEvents(const CommandLine& commandLine, std::unique_ptr<ProgressBar> progressBar);
  ConsoleEvents(const ConsoleEvents&) = delete;
  ConsoleEvents& operator=(const ConsoleEvents&) = delete;

  // Options whose callbacks answer from here; this must outlive their use.
  zip::Options MakeOptions();

  int FinishedItems() const { return doneItems_ + skippedItems_ + failedItems_; }
  int DoneItems() const { return doneItems_; }
  int FailedItems() const { return failedItems_; }
  int SkippedItems() const { return skippedItems_; }
  // Skips the user did not ask for: no password, or no terminal to ask
  // whether a file may be replaced.
  int UnrequestedSkips() const { return unrequestedSkips_; }

  // Counts how the entry ended and reports a failure.
  void Finished(const zip::Entry& entry, const zip::Problem* problem);
  // Prints a line on stderr without tearing the progress bar.
  void Report(const std::string& line);
  // Erases the progress bar before other output.
  void ClearProgress();

 private:
  std::optional<std::string> OnPassword(const zip::Entry& entry);
  zip::Overwrite OnOverwrite(const zip::Entry& entry, const std::filesystem::path& file);
  // The name typed for an entry renamed at the overwrite question.
  std::optional<std::string> OnNewName(const zip::Entry& entry);
  // Reports a failure of the entry: its native number and a text that
  // names what really failed.
  void ReportFailure(const zip::Entry& entry, const zip::Problem& problem);
  // The engine's text, with the system's reason where a file or folder could
  // not be made, or else the method the engine cannot decode.
  std::string FailureText(const zip::Entry& entry, const zip::Problem& problem) const;
  // ": reason" for a file or folder that could not be made, or "" when the
  // engine's message gives it.
  std::string CreationFailureReason(const zip::Problem& problem) const;

  const CommandLine& commandLine_;
  OverwriteQuestion overwriteQuestion_;
  std::unique_ptr<ProgressBar> progressBar_;
  int doneItems_ = 0;
  int failedItems_ = 0;
  int skippedItems_ = 0;
  int unrequestedSkips_ = 0;
  // The entry last asked for a password (asked again for it, the answer
  // was wrong), and the password last handed out, which is the one in force.
  std::string lastAsked_;
  std::optional<std::string> lastAnswer_;
};

}  // namespace morvane::zaunzip
