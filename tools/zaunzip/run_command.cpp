#include "tools/zaunzip/run_command.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "morvane/exception.h"
#include "tools/zaunzip/console_events.h"
#include "tools/zaunzip/listing.h"
#include "tools/zaunzip/terminal.h"
#include "tools/zaunzip/volume_prompts.h"

namespace morvane::zaunzip {
namespace {

TStringList EnginePaths(const std::vector<std::u16string>& paths) {
  TStringList result;
  for (const std::u16string& path : paths) result.push_back(EnginePath(path));
  return result;
}

void Warn(const std::string& line) {
  std::fprintf(stderr, "zaunzip: %s\n", line.c_str());
}

// Returns false when the archive could not be opened (already reported).
bool Open(TZipArchiver& archiver, const CommandLine& commandLine) {
  archiver.SetFileName(EnginePath(commandLine.archive));
  try {
    // Read-only: opening without a mode would create a missing archive.
    archiver.OpenArchive(fmOpenRead | fmShareDenyNone);
    return true;
  } catch (const std::exception& error) {
    Warn("cannot open " + ToUtf8(commandLine.archive) + ": " + error.what());
    return false;
  }
}

// Warns about each mask that selects nothing; true when one did.
bool ReportUnmatchedMasks(TZipArchiver& archiver) {
  TStringList masks = archiver.FileMasks();
  bool unmatched = false;
  TZAArchiveItem found;
  for (const std::u16string& mask : masks) {
    archiver.SetFileMasks({mask});
    if (!archiver.FindFirst(found)) {
      Warn(DisplayName(mask) + ": no item matches");
      unmatched = true;
    }
  }
  archiver.SetFileMasks(masks);
  return unmatched;
}

// The sizes of the selected items in processing order, for the progress bar.
std::vector<int64_t> SelectedSizes(TZipArchiver& archiver) {
  std::vector<int64_t> sizes;
  TZAArchiveItem found;
  for (bool more = archiver.FindFirst(found); more;
       more = archiver.FindNext(found)) {
    sizes.push_back(found.UncompressedSize);
  }
  return sizes;
}

ExitStatus List(TZipArchiver& archiver, const CommandLine& commandLine) {
  if (commandLine.json) {
    WriteJson(archiver, ToUtf8(commandLine.archive), stdout);
  } else {
    WriteTable(archiver, stdout);
  }
  return kExitDone;
}

// Tests or extracts the selected items; returns whether all were done.
ExitStatus ProcessItems(TZipArchiver& archiver,
                        const CommandLine& commandLine) {
  bool extract = commandLine.command == Command::kExtract;
  if (commandLine.hasPassword) {
    archiver.SetPassword(
        archiver.GetPlatform().Utf16ToAnsi(commandLine.password));
  }
  if (extract) {
    archiver.Options().OverwriteMode = commandLine.overwriteMode;
    archiver.SetBaseDir(EnginePath(commandLine.destination));
  }
  std::unique_ptr<ProgressBar> progressBar;
  if (IsStderrTerminal()) {
    progressBar = std::make_unique<ProgressBar>(SelectedSizes(archiver));
  }
  ConsoleEvents events(archiver, commandLine.hasPassword,
                       std::move(progressBar));
  bool ended = false;
  try {
    if (extract) {
      archiver.ExtractFiles();
    } else {
      archiver.TestFiles();
    }
  } catch (const std::exception& error) {
    // Errors outside the item loop's care (a truncated archive, memory)
    // end the whole operation.
    events.Report(ToUtf8(commandLine.archive) + ": " + error.what());
    ended = true;
  }
  events.ClearProgress();
  std::printf("%s %d item%s: %d failed, %d skipped%s\n",
              extract ? "extracted" : "tested", events.StartedItems(),
              events.StartedItems() == 1 ? "" : "s",
              events.FailedItems(), events.SkippedItems(),
              ended ? ", stopped early" : "");
  bool done = !ended && events.FailedItems() == 0 && events.SkippedItems() == 0;
  return done ? kExitDone : kExitIncomplete;
}

}  // namespace

ExitStatus RunCommand(const CommandLine& commandLine) {
  TZipArchiver archiver(nullptr);
  VolumePrompts volumePrompts(archiver);
  if (!Open(archiver, commandLine)) return kExitUnusable;
  bool incomplete = false;
  if (archiver.DirectoryRebuilt()) {
    Warn("warning: " + ToUtf8(commandLine.archive) +
         " is damaged; its directory was rebuilt from the local headers and "
         "items may be missing");
    incomplete = true;
  }
  archiver.SetFileMasks(EnginePaths(commandLine.masks));
  archiver.SetExclusionMasks(EnginePaths(commandLine.exclusions));
  if (ReportUnmatchedMasks(archiver)) incomplete = true;
  ExitStatus status = commandLine.command == Command::kList
                          ? List(archiver, commandLine)
                          : ProcessItems(archiver, commandLine);
  return incomplete && status == kExitDone ? kExitIncomplete : status;
}

}  // namespace morvane::zaunzip
