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

// A decrypted item that fails its final check says nothing about a
// checksum to the user: its password (classic, whose one-byte check lets a
// wrong password through now and then) or its data (AES, whose password was
// verified) is what failed.
std::string ConsoleEvents::EncryptedFailure(const std::u16string& fileName) {
  TZAArchiveItem found;
  if (!archiver_.FindFirst(fileName, found, DefaultSearchAttr, u"") ||
      !found.Encrypted)
    return {};
  if (found.EncryptionAlgorithm == caPkzipClassic)
    return "wrong password (or damaged encrypted data)";
  return "authentication failed: the encrypted data was altered";
}

void ConsoleEvents::OnFailure(const std::u16string& fileName,
                              int32_t nativeError,
                              const std::u16string& message,
                              TZAAction& action) {
  constexpr int32_t kNativeInvalidCheckSum = 8;
  ++failedItems_;
  std::string text = nativeError == kNativeInvalidCheckSum
                         ? EncryptedFailure(fileName)
                         : std::string();
  if (text.empty()) text = ToUtf8(message);
  Report(DisplayName(fileName) + ": error " + std::to_string(nativeError) +
         ": " + text);
  action = fxaIgnore;
}

// Asked again for the same item: the last answer was wrong. The engine
// keeps an answer that works, so items sharing it are not asked about.
void ConsoleEvents::OnPassword(TZABaseArchiver& sender,
                               const std::u16string& fileName,
                               std::string& newPassword, bool& skipFile) {
  std::string name = DisplayName(fileName);
  const bool again = fileName == lastAsked_;
  lastAsked_ = fileName;
  if (!passwordGiven_) {
    ClearProgress();
    if (again) Report(name + ": wrong password");
    std::u16string typed;
    while (ReadPasswordFromTerminal(
               FromUtf8(name + " is encrypted. Password (empty to skip): "),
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
  Report(name + ": skipped, " +
         (passwordGiven_ || again ? "wrong password" : "no password"));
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
