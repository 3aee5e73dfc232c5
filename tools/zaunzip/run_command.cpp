#include "run_command.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "console_events.h"
#include "display.h"
#include "listing.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/streams.h"
#include "morvane/za_except.h"
#include "system_reason.h"
#include "terminal.h"
#include "volume_prompts.h"

namespace morvane::zaunzip {
namespace {

// The engine knows only "\" between folders; users may type either.
std::u16string EnginePath(std::u16string path) {
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  return path;
}

TStringList EnginePaths(const std::vector<std::u16string>& paths) {
  TStringList result;
  for (const std::u16string& path : paths) result.push_back(EnginePath(path));
  return result;
}

void Warn(const std::string& line) { std::fprintf(stderr, "zaunzip: %s\n", line.c_str()); }

std::string Shown(const std::u16string& typedPath) {
  return TerminalText(ToUtf8Escaped(typedPath));
}

// Why the archive did not open. The engine calls a folder, or a file that
// cannot be read, "not found"; opening it as a file gives the system's
// reason instead.
std::string OpenFailureText(Platform& platform, const std::u16string& path,
                            const std::exception& error) {
  try {
    platform.OpenFile(path, fmOpenRead | fmShareDenyNone);
  } catch (const Exception& cannotOpen) {
    return DisplayMessage(cannotOpen.Message());
  }
  return DisplayMessage(FromUtf8(error.what()));
}

// Returns false when the archive could not be opened (already reported).
bool Open(TZipArchiver& archiver, const CommandLine& commandLine) {
  archiver.SetFileName(EnginePath(commandLine.archive));
  archiver.Options().NameCharset = commandLine.nameCharset;
  try {
    // Read-only: opening without a mode would create a missing archive.
    archiver.OpenArchive(fmOpenRead | fmShareDenyNone);
    return true;
  } catch (const std::exception& error) {
    Warn("cannot open " + Shown(commandLine.archive) + ": " +
         OpenFailureText(archiver.GetPlatform(), archiver.FileName(), error));
    return false;
  }
}

// Makes the destination and checks that files can be made in it, so that
// a destination that cannot take them is one error rather than one per
// item. False when it cannot (reported).
bool PrepareDestination(Platform& platform, const CommandLine& commandLine) {
  const std::u16string folder =
      commandLine.destination.empty() ? platform.CurrentDir() : EnginePath(commandLine.destination);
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

// The selected items in processing order.
std::vector<TZAArchiveItem> SelectedItems(TZipArchiver& archiver) {
  std::vector<TZAArchiveItem> items;
  TZAArchiveItem found;
  for (bool more = archiver.FindFirst(found); more; more = archiver.FindNext(found)) {
    items.push_back(found);
  }
  return items;
}

std::vector<int64_t> SelectedSizes(TZipArchiver& archiver) {
  std::vector<int64_t> sizes;
  for (const TZAArchiveItem& item : SelectedItems(archiver)) {
    sizes.push_back(item.UncompressedSize);
  }
  return sizes;
}

ExitStatus List(TZipArchiver& archiver, const CommandLine& commandLine) {
  if (commandLine.json) {
    WriteJson(archiver, ToUtf8Escaped(commandLine.archive), stdout);
  } else {
    WriteTable(archiver, stdout);
  }
  return kExitDone;
}

void SetPassword(TZipArchiver& archiver, const CommandLine& commandLine) {
  if (commandLine.hasPassword) {
    archiver.SetPassword(archiver.GetPlatform().Utf16ToAnsi(commandLine.password));
  }
}

// Tests or extracts the selected items; returns whether all were done.
ExitStatus ProcessItems(TZipArchiver& archiver, const CommandLine& commandLine) {
  bool extract = commandLine.command == Command::kExtract;
  SetPassword(archiver, commandLine);
  if (extract) {
    if (!PrepareDestination(archiver.GetPlatform(), commandLine)) return kExitUnusable;
    // Every existing file goes to ConsoleEvents, which replaces it, keeps
    // it or asks, and reports what it kept.
    archiver.Options().OverwriteMode =
        commandLine.overwritePolicy == OverwritePolicy::kReplace ? omAlways : omPrompt;
    archiver.SetBaseDir(EnginePath(commandLine.destination));
    archiver.Options().RestoreSymLinks = RestoresSymLinks();
  }
  std::unique_ptr<ProgressBar> progressBar;
  if (IsStderrTerminal() && !commandLine.quiet) {
    progressBar = std::make_unique<ProgressBar>(SelectedSizes(archiver), StderrColumns());
  }
  ConsoleEvents events(archiver, commandLine, std::move(progressBar));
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
    events.Report(Shown(commandLine.archive) + ": " + DisplayMessage(FromUtf8(error.what())));
    ended = true;
  }
  events.ClearProgress();
  if (!commandLine.quiet || ended) {
    const int started = events.StartedItems();
    const int done = started - events.FailedItems() - events.SkippedItems();
    std::printf("%d item%s: %d %s, %d skipped, %d failed%s\n", started, started == 1 ? "" : "s",
                done, extract ? "extracted" : "intact", events.SkippedItems(), events.FailedItems(),
                ended ? ", stopped early" : "");
  }
  bool done = !ended && events.FailedItems() == 0 && events.UnrequestedSkips() == 0;
  return done ? kExitDone : kExitIncomplete;
}

// Standard output as a stream for the engine to decode into.
class StdoutStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    const size_t written = std::fwrite(buffer, 1, static_cast<size_t>(count), stdout);
    position_ += static_cast<int64_t>(written);
    return static_cast<int64_t>(written);
  }
  // Only the position can be asked for; standard output does not seek.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    return offset == 0 && origin == TSeekOrigin::soCurrent ? position_ : -1;
  }
  void SetSize(int64_t) override {}

 private:
  int64_t position_ = 0;
};

// Writes the data of the selected items to standard output.
ExitStatus Cat(TZipArchiver& archiver, const CommandLine& commandLine) {
  SetPassword(archiver, commandLine);
  SetStdoutBinary();
  ConsoleEvents events(archiver, commandLine, nullptr);
  bool writeFailed = false;
  archiver.SetOnDiskFull([&](TZABaseArchiver&, int32_t, const std::u16string&, bool& cancel) {
    writeFailed = true;
    cancel = true;
  });
  StdoutStream output;
  for (const TZAArchiveItem& item : SelectedItems(archiver)) {
    if (item.Folder) continue;
    try {
      archiver.ExtractToStream(item.StoredName, output);
    } catch (const EZAException& error) {
      events.ReportFailure(EnginePath(item.StoredName), error.NativeError, error.Message());
    }
    if (writeFailed) break;
  }
  archiver.SetOnDiskFull(nullptr);
  if (std::fflush(stdout) != 0 || writeFailed) {
    Warn("cannot write to standard output");
    return kExitIncomplete;
  }
  bool done = events.FailedItems() == 0 && events.UnrequestedSkips() == 0;
  return done ? kExitDone : kExitIncomplete;
}

}  // namespace

ExitStatus RunCommand(const CommandLine& commandLine) {
  TZipArchiver archiver(nullptr);
  VolumePrompts volumePrompts(archiver);
  if (!Open(archiver, commandLine)) return kExitUnusable;
  bool incomplete = false;
  if (archiver.DirectoryRebuilt()) {
    Warn("warning: " + Shown(commandLine.archive) +
         " is damaged; its directory was rebuilt from the local headers and "
         "items may be missing");
    incomplete = true;
  }
  if (archiver.DirectoryCountMismatch()) {
    Warn("warning: " + Shown(commandLine.archive) +
         ": its end record counts another number of items than its directory holds; the items "
         "the directory holds are read");
    incomplete = true;
  }
  archiver.SetExclusionMasks(EnginePaths(commandLine.exclusions));
  // Only masks the user typed can fail to match: an empty archive is not
  // worth a warning.
  if (commandLine.masks.empty()) {
    archiver.SetFileMasks({u"*.*"});
  } else {
    archiver.SetFileMasks(EnginePaths(commandLine.masks));
    if (ReportUnmatchedMasks(archiver)) incomplete = true;
  }
  ExitStatus status = kExitDone;
  switch (commandLine.command) {
    case Command::kList:
      status = List(archiver, commandLine);
      break;
    case Command::kCat:
      status = Cat(archiver, commandLine);
      break;
    default:
      status = ProcessItems(archiver, commandLine);
  }
  return incomplete && status == kExitDone ? kExitIncomplete : status;
}

}  // namespace morvane::zaunzip
