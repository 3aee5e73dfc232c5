#include "tools/zaunzip/console_events.h"

#include <cstdio>

#include "morvane/exception.h"
#include "tools/zaunzip/terminal.h"

namespace morvane::zaunzip {

std::string DisplayName(const std::u16string& engineName) {
  std::string name = ToUtf8(engineName);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

std::u16string EnginePath(std::u16string path) {
  for (char16_t& c : path) {
    if (c == u'/') c = u'\\';
  }
  return path;
}

ConsoleEvents::ConsoleEvents(TZABaseArchiver& archiver, bool passwordGiven,
                             std::unique_ptr<ProgressBar> progressBar)
    : archiver_(archiver),
      passwordGiven_(passwordGiven),
      progressBar_(std::move(progressBar)) {
  archiver_.SetOnProcessFileFailure(
      [this](TZABaseArchiver&, const std::u16string& fileName,
             TZAProcessOperation, int32_t nativeError, int32_t,
             const std::u16string& message, TZAAction& action) {
        OnFailure(fileName, nativeError, message, action);
      });
  archiver_.SetOnPassword([this](TZABaseArchiver& sender,
                                 const std::u16string& fileName,
                                 std::string& newPassword, bool& skipFile) {
    OnPassword(sender, fileName, newPassword, skipFile);
  });
  archiver_.SetOnFileProgress(
      [this](TZABaseArchiver&, const std::u16string&, double progress,
             TZAProcessOperation, TZAProgressPhase phase, bool&) {
        OnFileProgress(progress, phase);
      });
}

ConsoleEvents::~ConsoleEvents() {
  archiver_.SetOnProcessFileFailure(nullptr);
  archiver_.SetOnPassword(nullptr);
  archiver_.SetOnFileProgress(nullptr);
}

void ConsoleEvents::ClearProgress() {
  if (progressBar_) progressBar_->Clear();
}

void ConsoleEvents::Report(const std::string& line) {
  ClearProgress();
  std::fprintf(stderr, "zaunzip: %s\n", line.c_str());
}

void ConsoleEvents::OnFailure(const std::u16string& fileName,
                              int32_t nativeError,
                              const std::u16string& message,
                              TZAAction& action) {
  ++failedItems_;
  Report(DisplayName(fileName) + ": error " + std::to_string(nativeError) +
         ": " + ToUtf8(message));
  action = fxaIgnore;
}

void ConsoleEvents::OnPassword(TZABaseArchiver& sender,
                               const std::u16string& fileName,
                               std::string& newPassword, bool& skipFile) {
  std::string name = DisplayName(fileName);
  if (!passwordGiven_) {
    ClearProgress();
    std::u16string typed;
    if (ReadPasswordFromTerminal(
            FromUtf8(name + " is encrypted. Password (empty to skip): "),
            typed) &&
        !typed.empty()) {
      newPassword = sender.GetPlatform().Utf16ToAnsi(typed);
      skipFile = false;
      return;
    }
  }
  ++skippedItems_;
  Report(name + ": skipped, " +
         (passwordGiven_ ? "wrong password" : "no password"));
  skipFile = true;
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
