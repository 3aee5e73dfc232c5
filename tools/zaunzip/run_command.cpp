#include "run_command.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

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
#include "volume_prompts.h"

namespace morvane::zaunzip {
namespace {

void Warn(const std::string& line) { std::fprintf(stderr, "zaunzip: %s\n", line.c_str()); }

std::string Shown(const std::u16string& typedPath) {
  return TerminalText(ToUtf8Escaped(typedPath));
}

// Why the archive did not open. The reader calls a folder, or a file that
// cannot be read, "not found"; opening it as a file gives the system's
// reason instead.
std::string OpenFailureText(const std::u16string& path, const std::exception& error) {
  try {
    Platform::Default().OpenFile(ZAToBackslashes(path), fmOpenRead | fmShareDenyNone);
  } catch (const Exception& cannotOpen) {
    return DisplayMessage(cannotOpen.Message());
  }
  return DisplayMessage(std::string_view(error.what()));
}

// The reader, or nothing when the archive could not be opened (reported).
std::optional<zip::Reader> Open(const CommandLine& commandLine) {
  zip::OpenOptions open;
  open.name_charset = ToUtf8(commandLine.nameCharset);
  open.insert_disk = AskForDisk;
  try {
    return zip::Reader(ToPath(commandLine.archive), std::move(open));
  } catch (const std::exception& error) {
    Warn("cannot open " + Shown(commandLine.archive) + ": " +
         OpenFailureText(commandLine.archive, error));
    return std::nullopt;
  }
}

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
bool ReportUnmatchedMasks(zip::Reader& reader, const zip::Options& options) {
  bool unmatched = false;
  zip::Options one;
  one.exclude = options.exclude;
  one.ignore_case = options.ignore_case;
  for (const std::string& mask : options.include) {
    one.include = {mask};
    if (reader.selected(one).empty()) {
      Warn(DisplayName(std::string_view(mask)) + ": no item matches");
      unmatched = true;
    }
  }
  return unmatched;
}

ExitStatus List(zip::Reader& reader, const zip::Options& options, const CommandLine& commandLine) {
  if (commandLine.json) {
    WriteJson(reader, options, ToUtf8Escaped(commandLine.archive), stdout);
  } else if (commandLine.namesOnly) {
    WriteNames(reader, options, stdout);
  } else {
    WriteTable(reader, options, stdout);
  }
  return kExitDone;
}

// Tests or extracts the selected items; returns whether all were done.
ExitStatus ProcessItems(zip::Reader& reader, ConsoleEvents& events, const zip::Options& options,
                        const CommandLine& commandLine) {
  const bool extract = commandLine.command == Command::kExtract;
  bool ended = false;
  try {
    if (extract) {
      reader.extract_all(ToPath(commandLine.destination), options);
    } else {
      reader.test_all(options);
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
ExitStatus Cat(zip::Reader& reader, ConsoleEvents& events, const zip::Options& options) {
  SetStdoutBinary();
  bool writeFailed = false;
  for (const zip::Entry* entry : reader.selected(options)) {
    if (entry->is_dir()) continue;
    try {
      reader.read_to(*entry, std::cout, options);
      events.Finished(*entry, nullptr);
    } catch (const zip::Error& error) {
      if (error.code() == std::errc::no_space_on_device) {
        writeFailed = true;
        break;
      }
      const bool skipped = error.code() == std::error_code(neInvalidPassword, zip::category());
      const zip::Problem problem{entry->name(), error.code(), error.what(), skipped};
      events.Finished(*entry, &problem);
    }
  }
  if (!std::cout.flush() || std::fflush(stdout) != 0 || writeFailed) {
    Warn("cannot write to standard output");
    return kExitIncomplete;
  }
  const bool done = events.FailedItems() == 0 && events.UnrequestedSkips() == 0;
  return done ? kExitDone : kExitIncomplete;
}

}  // namespace

ExitStatus RunCommand(const CommandLine& commandLine) {
  std::optional<zip::Reader> reader = Open(commandLine);
  if (!reader) return kExitUnusable;
  bool incomplete = false;
  if (reader->directory_rebuilt()) {
    Warn("warning: " + Shown(commandLine.archive) +
         " is damaged; its directory was rebuilt from the local headers and "
         "items may be missing");
    incomplete = true;
  }
  if (reader->directory_count_mismatch()) {
    Warn("warning: " + Shown(commandLine.archive) +
         ": its end record counts another number of items than its directory holds; the items "
         "the directory holds are read");
    incomplete = true;
  }
  const bool extract = commandLine.command == Command::kExtract;
  std::unique_ptr<ProgressBar> progressBar;
  const bool batch = extract || commandLine.command == Command::kTest;
  if (batch && IsStderrTerminal() && !commandLine.quiet)
    progressBar = std::make_unique<ProgressBar>(StderrColumns());
  ConsoleEvents events(commandLine, std::move(progressBar));
  const zip::Options options = WithSelection(events.MakeOptions(), commandLine);
  // Only masks the user typed can fail to match: an empty archive is not
  // worth a warning.
  const bool unmatched = ReportUnmatchedMasks(*reader, options);
  if (extract && !PrepareDestination(commandLine)) return kExitUnusable;
  ExitStatus status = kExitDone;
  switch (commandLine.command) {
    case Command::kList:
      status = List(*reader, options, commandLine);
      break;
    case Command::kCat:
      status = Cat(*reader, events, options);
      break;
    default:
      status = ProcessItems(*reader, events, options, commandLine);
  }
  if (status != kExitDone) return status;
  if (incomplete) return kExitIncomplete;
  return unmatched ? kExitNoMatch : kExitDone;
}

}  // namespace morvane::zaunzip
