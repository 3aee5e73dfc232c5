#include "run_command.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "archive_source.h"
#include "console_events.h"
#include "display.h"
#include "listing.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/platform.h"
#include "morvane/utf.h"
#include "morvane/za_const.h"
#include "morvane/zip.h"
#include "system_reason.h"
#include "terminal.h"
#include "update_rule.h"

namespace morvane::zaunzip {
namespace {

// Makes the destination and checks that files can be made in it, so that
// a destination that cannot take them is one error rather than one per
// item. False when it cannot (reported).
bool PrepareDestination(const CommandLine& commandLine) {
  Platform& platform = Platform::Default();
  const std::u16string folder = commandLine.destination.empty()
                                    ? platform.CurrentDir()
                                    : ZAToBackslashes(commandLine.destination);
  bool made = false;
  try {
    made = ZAForceDirectories(platform, folder);
  } catch (const Exception&) {
  }
  std::u16string reason;
  if (!made) {
    reason = FolderFailureReason(platform, folder);
    if (reason.empty()) reason = u"it cannot be made";
  } else if (platform.CanCreateFilesIn(folder, reason)) {
    return true;
  }
  Warn("cannot extract to " + DisplayMessage(folder) + ": " + DisplayMessage(reason));
  return false;
}

// The options' selection and placing as the command line asks: -C, -j,
// and -f, which leaves out the items without a file.
zip::Options WithSelection(zip::Options options, const CommandLine& commandLine) {
  options.ignore_case = commandLine.ignoreCase;
  options.junk_paths = commandLine.junkPaths;
  if (commandLine.updateRule == UpdateRule::kExisting) {
    options.filter = [&commandLine](const zip::Entry& entry) {
      std::error_code error;
      return std::filesystem::exists(
          FileOfEntry(entry, commandLine.destination, commandLine.junkPaths), error);
    };
  }
  return options;
}

// Warns about each mask that selects nothing; true when one did.
bool ReportUnmatchedMasks(ArchiveSource& archive, const zip::Options& options) {
  const std::vector<std::string> unmatched = archive.UnmatchedMasks(options);
  for (const std::string& mask : unmatched)
    Warn(DisplayName(std::string_view(mask)) + ": no item matches");
  return !unmatched.empty();
}

// Warns about what the reading could not confirm; true when there was any.
bool ReportNotices(const ArchiveSource& archive, const CommandLine& commandLine) {
  const std::vector<zip::Notice> notices = archive.Notices();
  for (const zip::Notice& notice : notices)
    Warn("warning: " + Shown(commandLine.archive) + ": " +
         (notice.name.empty() ? "" : DisplayName(std::string_view(notice.name)) + ": ") +
         DisplayMessage(std::string_view(notice.message)));
  return !notices.empty();
}

ExitStatus List(ArchiveSource& archive, const zip::Options& options,
                const CommandLine& commandLine) {
  if (commandLine.json) {
    WriteJson(archive, options, ToUtf8Escaped(commandLine.archive), stdout);
  } else if (commandLine.namesOnly) {
    WriteNames(archive, options, stdout);
  } else {
    WriteTable(archive, options, stdout);
  }
  return kExitDone;
}

// Tests or extracts the selected items; returns whether all were done.
ExitStatus ProcessItems(ArchiveSource& archive, ConsoleEvents& events, const zip::Options& options,
                        const CommandLine& commandLine) {
  const bool extract = commandLine.command == Command::kExtract;
  bool ended = false;
  try {
    if (extract) {
      archive.ExtractAll(ToPath(commandLine.destination), options);
    } else {
      archive.TestAll(options);
    }
  } catch (const std::exception& error) {
    // Errors outside the item loop's care (a truncated archive, memory)
    // end the whole operation.
    events.Report(Shown(commandLine.archive) + ": " +
                  DisplayMessage(std::string_view(error.what())));
    ended = true;
  }
  events.ClearProgress();
  if (!commandLine.quiet || ended) {
    const int finished = events.FinishedItems();
    std::printf("%d item%s: %d %s, %d skipped, %d failed%s\n", finished, finished == 1 ? "" : "s",
                events.DoneItems(), extract ? "extracted" : "intact", events.SkippedItems(),
                events.FailedItems(), ended ? ", stopped early" : "");
  }
  const bool done = !ended && events.FailedItems() == 0 && events.UnrequestedSkips() == 0;
  return done ? kExitDone : kExitIncomplete;
}

// Writes the data of the selected items to standard output.
ExitStatus Cat(ArchiveSource& archive, ConsoleEvents& events, const zip::Options& options) {
  SetStdoutBinary();
  bool writeFailed = false;
  try {
    archive.ReadSelected(options, [&](const zip::Entry& entry,
                                      const std::function<void(std::ostream&)>& read) {
      if (entry.is_dir() || writeFailed) return;
      try {
        read(std::cout);
        events.Finished(entry, nullptr);
      } catch (const zip::Error& error) {
        if (error.code() == std::errc::no_space_on_device) {
          writeFailed = true;
          return;
        }
        const bool skipped = error.code() == std::error_code(neInvalidPassword, zip::category());
        const zip::Problem problem{entry.name(), error.code(), error.what(), skipped};
        events.Finished(entry, &problem);
      }
    });
  } catch (const std::exception& error) {
    events.Report(DisplayMessage(std::string_view(error.what())));
    return kExitIncomplete;
  }
  if (!std::cout.flush() || std::fflush(stdout) != 0 || writeFailed) {
    Warn("cannot write to standard output");
    return kExitIncomplete;
  }
  const bool done = events.FailedItems() == 0 && events.UnrequestedSkips() == 0;
  return done ? kExitDone : kExitIncomplete;
}

// Warns about a damaged directory; true when it was.
bool ReportDirectory(const ArchiveSource& archive, const CommandLine& commandLine) {
  bool damaged = false;
  if (archive.DirectoryRebuilt()) {
    Warn("warning: " + Shown(commandLine.archive) +
         " is damaged; its directory was rebuilt from the local headers and "
         "items may be missing");
    damaged = true;
  }
  if (archive.DirectoryCountMismatch()) {
    Warn("warning: " + Shown(commandLine.archive) +
         ": its end record counts another number of items than its directory holds; the items "
         "the directory holds are read");
    damaged = true;
  }
  return damaged;
}

}  // namespace

ExitStatus RunCommand(const CommandLine& commandLine) {
  const std::unique_ptr<ArchiveSource> archive = OpenArchive(commandLine);
  if (!archive) return kExitUnusable;
  bool incomplete = ReportDirectory(*archive, commandLine);
  const bool extract = commandLine.command == Command::kExtract;
  std::unique_ptr<ProgressBar> progressBar;
  const bool batch = extract || commandLine.command == Command::kTest;
  // Read forward, the work's total is not known.
  if (batch && archive->EntriesKnownAhead() && IsStderrTerminal() && !commandLine.quiet)
    progressBar = std::make_unique<ProgressBar>(StderrColumns());
  ConsoleEvents events(commandLine, std::move(progressBar));
  const zip::Options options = WithSelection(events.MakeOptions(), commandLine);
  // Only masks the user typed can fail to match: an empty archive is not
  // worth a warning. Read forward, that is known once the entries are
  // through.
  bool unmatched = archive->EntriesKnownAhead() && ReportUnmatchedMasks(*archive, options);
  if (extract && !PrepareDestination(commandLine)) return kExitUnusable;
  ExitStatus status = kExitDone;
  switch (commandLine.command) {
    case Command::kList:
      status = List(*archive, options, commandLine);
      break;
    case Command::kCat:
      status = Cat(*archive, events, options);
      break;
    default:
      status = ProcessItems(*archive, events, options, commandLine);
  }
  if (!archive->EntriesKnownAhead()) unmatched = ReportUnmatchedMasks(*archive, options);
  if (ReportNotices(*archive, commandLine)) incomplete = true;
  if (status != kExitDone) return status;
  if (incomplete) return kExitIncomplete;
  return unmatched ? kExitNoMatch : kExitDone;
}

}  // namespace morvane::zaunzip
