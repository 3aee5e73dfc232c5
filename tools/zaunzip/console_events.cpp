#include "console_events.h"

#include <cstdio>

#include "display.h"
#include "methods.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/za_const.h"
#include "system_reason.h"
#include "terminal.h"

namespace morvane::zaunzip {

ConsoleEvents::ConsoleEvents(TZABaseArchiver& archiver, const CommandLine& commandLine,
                             std::unique_ptr<ProgressBar> progressBar)
    : archiver_(archiver),
      passwordGiven_(commandLine.hasPassword),
      quiet_(commandLine.quiet),
      overwriteQuestion_(commandLine.overwritePolicy),
      progressBar_(std::move(progressBar)) {
  archiver_.SetOnProcessFileFailure([this](TZABaseArchiver&, const std::u16string& fileName,
                                           TZAProcessOperation, int32_t nativeError, int32_t,
                                           const std::u16string& message, TZAAction& action) {
    ReportFailure(fileName, nativeError, message);
    action = fxaIgnore;
  });
  archiver_.SetOnPassword(
      [this](TZABaseArchiver& sender, const std::u16string& fileName, std::string& newPassword,
             bool& skipFile) { OnPassword(sender, fileName, newPassword, skipFile); });
  archiver_.SetOnConfirmOverwrite(
      [this](TZABaseArchiver&, const std::u16string& sourceFileName, std::u16string& destFileName,
             bool& confirm) { OnConfirmOverwrite(sourceFileName, destFileName, confirm); });
  archiver_.SetOnFileProgress([this](TZABaseArchiver&, const std::u16string&, double progress,
                                     TZAProcessOperation, TZAProgressPhase phase,
                                     bool&) { OnFileProgress(progress, phase); });
}

ConsoleEvents::~ConsoleEvents() {
  archiver_.SetOnProcessFileFailure(nullptr);
  archiver_.SetOnPassword(nullptr);
  archiver_.SetOnConfirmOverwrite(nullptr);
  archiver_.SetOnFileProgress(nullptr);
}

void ConsoleEvents::ClearProgress() {
  if (progressBar_) progressBar_->Clear();
}

void ConsoleEvents::Report(const std::string& line) {
  ClearProgress();
  std::fprintf(stderr, "zaunzip: %s\n", line.c_str());
}

void ConsoleEvents::ReportFailure(const std::u16string& fileName, int32_t nativeError,
                                  const std::u16string& message) {
  // Names and paths from an archive can be 64 KB long.
  constexpr size_t kShownBytes = 400;
  ++failedItems_;
  Report(Shortened(DisplayName(fileName), kShownBytes) + ": error " + std::to_string(nativeError) +
         ": " + Shortened(FailureText(fileName, nativeError, message), kShownBytes));
}

// A checksum failure names what really failed where the item tells: a
// method the engine cannot decode, or for an encrypted item its password
// (classic, whose one-byte check lets a wrong password through now and then)
// or its data (AES, whose password was verified).
std::string ConsoleEvents::FailureText(const std::u16string& fileName, int32_t nativeError,
                                       const std::u16string& message) {
  if (nativeError == neCannotCreateFile || nativeError == neCannotCreateDir)
    return DisplayMessage(message) + CreationFailureReason(fileName, nativeError, message);
  TZAArchiveItem found;
  if (nativeError != neInvalidCheckSum ||
      !archiver_.FindFirst(fileName, found, DefaultSearchAttr, u"")) {
    return DisplayMessage(message);
  }
  if (!IsDecodableMethod(found.CompressionMethod)) {
    return "compression method " + MethodText(found.CompressionMethod) + " (" +
           std::to_string(found.CompressionMethod) + ") is not supported";
  }
  if (!found.Encrypted) return DisplayMessage(message);
  if (found.EncryptionAlgorithm == caPkzipClassic)
    return "wrong password (or damaged encrypted data)";
  return "authentication failed: the encrypted data was altered";
}

std::string ConsoleEvents::CreationFailureReason(const std::u16string& fileName,
                                                 int32_t nativeError,
                                                 const std::u16string& message) const {
  Platform& platform = archiver_.GetPlatform();
  const std::u16string base = GetSlashedDir(archiver_.BaseDir(), platform.CurrentDir());
  // A name refused as unsafe the engine shows as stored, not as a path
  // below the destination, and gives the reason itself.
  if (message.find(base) == std::u16string::npos) return "";
  const std::u16string path = base + fileName;
  const std::u16string reason = nativeError == neCannotCreateFile
                                    ? FileFailureReason(platform, path)
                                    : FolderFailureReason(platform, path);
  return reason.empty() ? "" : ": " + DisplayMessage(reason);
}

// Asked again for the same item: the last answer was wrong. The engine
// keeps an answer that works, so items sharing it are not asked about.
void ConsoleEvents::OnPassword(TZABaseArchiver& sender, const std::u16string& fileName,
                               std::string& newPassword, bool& skipFile) {
  std::string name = DisplayName(fileName);
  const bool again = fileName == lastAsked_;
  lastAsked_ = fileName;
  if (!passwordGiven_) {
    ClearProgress();
    if (again) Report(name + ": wrong password");
    std::u16string typed;
    while (AskOnTerminal(FromUtf8(name + " is encrypted (empty to skip)\nEnter password: "), false,
                         typed) &&
           !typed.empty()) {
      std::string answer = sender.GetPlatform().Utf16ToAnsi(typed);
      // The engine takes an unchanged password for a skip.
      if (answer != newPassword) {
        newPassword = answer;
        skipFile = false;
        return;
      }
      Report(name + ": wrong password");
    }
  }
  ++skippedItems_;
  ++unrequestedSkips_;
  Report(name + ": skipped, " + (passwordGiven_ || again ? "wrong password" : "no password"));
  skipFile = true;
}

void ConsoleEvents::OnConfirmOverwrite(const std::u16string& sourceFileName,
                                       const std::u16string& destFileName, bool& confirm) {
  ClearProgress();
  const OverwriteAnswer answer = overwriteQuestion_.Decide(DisplayMessage(destFileName));
  confirm = answer == OverwriteAnswer::kReplace;
  if (confirm) return;
  ++skippedItems_;
  const std::string name = DisplayName(sourceFileName);
  if (answer == OverwriteAnswer::kKeepUnasked) {
    ++unrequestedSkips_;
    Report(name +
           ": skipped, the file exists and there is no terminal to "
           "ask (-o replaces, -n keeps)");
  } else if (!quiet_) {
    Report(name + ": skipped, the file exists");
  }
}

void ConsoleEvents::OnFileProgress(double progress, TZAProgressPhase phase) {
  if (phase == ppStart) ++startedItems_;
  if (!progressBar_) return;
  if (phase == ppStart) {
    progressBar_->ItemStarted();
  } else {
    progressBar_->ItemProgress(progress);
  }
}

}  // namespace morvane::zaunzip
