#include "console_events.h"

#include <cstdio>

#include "display.h"
#include "methods.h"
#include "morvane/file_helpers.h"
#include "morvane/platform.h"
#include "morvane/utf.h"
#include "morvane/za_const.h"
#include "morvane/za_methods.h"
#include "system_reason.h"
#include "terminal.h"

namespace morvane::zaunzip {

ConsoleEvents::ConsoleEvents(const CommandLine& commandLine,
                             std::unique_ptr<ProgressBar> progressBar)
    : commandLine_(commandLine),
      overwriteQuestion_(commandLine.overwritePolicy, commandLine.updateRule),
      progressBar_(std::move(progressBar)) {}

zip::Options ConsoleEvents::MakeOptions() {
  zip::Options options;
  for (const std::u16string& mask : commandLine_.masks)
    options.include.push_back(ToUtf8Escaped(mask));
  for (const std::u16string& mask : commandLine_.exclusions)
    options.exclude.push_back(ToUtf8Escaped(mask));
  options.password = [this](const zip::Entry& entry) { return OnPassword(entry); };
  // -o alone needs nobody's answer; otherwise every existing file is
  // decided here, which replaces it, keeps it or asks, and reports what it
  // kept.
  if (commandLine_.overwritePolicy == OverwritePolicy::kReplace &&
      commandLine_.updateRule == UpdateRule::kAll) {
    options.overwrite = zip::Overwrite::replace;
  } else {
    options.ask_overwrite = [this](const zip::Entry& entry, const std::filesystem::path& file) {
      return OnOverwrite(entry, file);
    };
    options.new_name = [this](const zip::Entry& entry, const std::filesystem::path&) {
      return OnNewName(entry);
    };
  }
  if (progressBar_) {
    options.progress = [this](uint64_t done, uint64_t total) {
      progressBar_->Progress(done, total);
      return true;
    };
  }
  options.finished = [this](const zip::Entry& entry, const zip::Problem* problem) {
    Finished(entry, problem);
  };
  options.restore_symlinks = RestoresSymLinks();
  options.threads = commandLine_.threads;
  return options;
}

void ConsoleEvents::ClearProgress() {
  if (progressBar_) progressBar_->Clear();
}

void ConsoleEvents::Report(const std::string& line) {
  ClearProgress();
  std::fprintf(stderr, "zaunzip: %s\n", line.c_str());
}

void ConsoleEvents::Finished(const zip::Entry& entry, const zip::Problem* problem) {
  if (!problem) {
    ++doneItems_;
  } else if (!problem->skipped) {
    ReportFailure(entry, *problem);
  } else {
    ++skippedItems_;
    // Files kept were counted when they were decided.
    if (problem->error == std::error_code(neInvalidPassword, zip::category())) ++unrequestedSkips_;
  }
}

void ConsoleEvents::ReportFailure(const zip::Entry& entry, const zip::Problem& problem) {
  // Names and paths from an archive can be 64 KB long.
  constexpr size_t kShownBytes = 400;
  ++failedItems_;
  const int nativeError = problem.error.value();
  Report(Shortened(DisplayName(entry.name()), kShownBytes) + ": error " +
         std::to_string(nativeError) + ": " + Shortened(FailureText(entry, problem), kShownBytes));
}

// A checksum failure names what really failed where the item tells: a
// method the engine cannot decode, or for an encrypted item its password
// (classic, whose one-byte check lets a wrong password through now and then)
// or its data (AES, whose password was verified).
std::string ConsoleEvents::FailureText(const zip::Entry& entry, const zip::Problem& problem) const {
  const int nativeError = problem.error.value();
  if (nativeError == neCannotCreateFile || nativeError == neCannotCreateDir)
    return DisplayMessage(problem.message) + CreationFailureReason(problem);
  if (nativeError != neInvalidCheckSum) return DisplayMessage(problem.message);
  if (!ZADecodesMethod(entry.method())) {
    return "compression method " + MethodText(entry.method()) + " (" +
           std::to_string(entry.method()) + ") is not supported";
  }
  switch (entry.encryption()) {
    case zip::Encryption::none:
      return DisplayMessage(problem.message);
    case zip::Encryption::classic:
      return "wrong password (or damaged encrypted data)";
    default:
      return "authentication failed: the encrypted data was altered";
  }
}

// The system's error tells only what failed at the last step; the reason
// shown is what stands in the way on the path, which the user can fix.
std::string ConsoleEvents::CreationFailureReason(const zip::Problem& problem) const {
  // A name refused as unsafe concerns no path: the engine's message gives
  // the rule it breaks.
  if (problem.path.empty()) return "";
  Platform& platform = Platform::Default();
  const std::u16string path = EnginePath(problem.path);
  std::u16string reason = problem.error.value() == neCannotCreateFile
                              ? FileFailureReason(platform, path)
                              : FolderFailureReason(platform, path);
  if (reason.empty() && problem.system_error) reason = FromUtf8(problem.system_error.message());
  return reason.empty() ? "" : ": " + DisplayMessage(reason);
}

// Asked again for the same item: the last answer was wrong. The reader
// keeps an answer that works, so items sharing it are not asked about.
std::optional<std::string> ConsoleEvents::OnPassword(const zip::Entry& entry) {
  const std::string name = DisplayName(entry.name());
  const bool again = entry.name() == lastAsked_;
  lastAsked_ = entry.name();
  if (commandLine_.hasPassword && !again) {
    lastAnswer_ = Platform::Default().Utf16ToAnsi(commandLine_.password);
    return lastAnswer_;
  }
  if (!commandLine_.hasPassword) {
    ClearProgress();
    if (again) Report(name + ": wrong password");
    std::u16string typed;
    while (AskOnTerminal(FromUtf8(name + " is encrypted (empty to skip)\nEnter password: "), false,
                         typed) &&
           !typed.empty()) {
      std::string answer = Platform::Default().Utf16ToAnsi(typed);
      // The password in force again would skip the item: it failed.
      if (answer != lastAnswer_) {
        lastAnswer_ = answer;
        return answer;
      }
      Report(name + ": wrong password");
    }
  }
  Report(name + ": skipped, " +
         (commandLine_.hasPassword || again ? "wrong password" : "no password"));
  return std::nullopt;
}

zip::Overwrite ConsoleEvents::OnOverwrite(const zip::Entry& entry,
                                          const std::filesystem::path& file) {
  ClearProgress();
  const OverwriteAnswer answer = overwriteQuestion_.Decide(entry, file, DisplayPath(file));
  if (answer == OverwriteAnswer::kReplace) return zip::Overwrite::replace;
  if (answer == OverwriteAnswer::kRename) return zip::Overwrite::rename;
  // Keeping what is not older is what -u and -f are for.
  if (answer == OverwriteAnswer::kKeepNewer) return zip::Overwrite::skip;
  const std::string name = DisplayName(entry.name());
  if (answer == OverwriteAnswer::kKeepUnasked) {
    ++unrequestedSkips_;
    Report(name +
           ": skipped, the file exists and there is no terminal to "
           "ask (-o replaces, -n keeps)");
  } else if (!commandLine_.quiet) {
    Report(name + ": skipped, the file exists");
  }
  return zip::Overwrite::skip;
}

std::optional<std::string> ConsoleEvents::OnNewName(const zip::Entry& entry) {
  std::optional<std::string> name = overwriteQuestion_.AskNewName();
  if (!name) {
    ++unrequestedSkips_;
    Report(DisplayName(entry.name()) + ": skipped, no new name given");
  }
  return name;
}

}  // namespace morvane::zaunzip
