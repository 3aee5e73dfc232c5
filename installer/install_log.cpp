/*
 * Writes a UTF-8 log of time-stamped lines and remembers which steps failed for the closing
 * summary. Done, Failed and Finish write through Line, which does nothing while file_ is null, so
 * callers need not check whether a log could be opened. The noexcept methods swallow exceptions,
 * because one that escaped would terminate the installer.
 */
#include "install_log.h"

#include <algorithm>
#include <cstdio>

#include "morvane/utf.h"
#include "morvane/za_str_func.h"

namespace morvane::installer {

namespace {

constexpr char16_t kLogName[] = u"Morvane.log";
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char kLineEnd[] = "\r\n";

// "2011-09-20 14:30:00.000  "
std::string Timestamp(const TLocalTime& t) {
  char text[64];  // room for every field at its widest
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u.%03u  ", t.wYear, t.wMonth,
                t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  return text;
}

// Keeps each message on one line: a line feed (0x0A) becomes the four characters \x0A. Bytes from
// 0x80 up pass unchanged, which preserves UTF-8 text; the unsigned cast keeps them from comparing
// as negative.
std::string WithoutControlCharacters(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown.push_back(c);
    } else {
      shown.append("\\x").push_back(kHex[byte >> 4]);
      shown.push_back(kHex[byte & 0xF]);
    }
  }
  return shown;
}

}  // namespace

TInstallLog::TInstallLog(InstallSystem& System, Platform& Files) noexcept
    : system_(System), files_(Files) {
  try {
    const std::u16string installer = system_.GetModuleFileNameW();
    Open(ExtractFilePath(installer));
    // The temporary folder is the fallback when the installer's own folder cannot be written to.
    if (!file_) Open(system_.GetTempPathW());
    if (!file_) return;
    // The size less one leaves out the string's terminating zero.
    file_->Write(kByteOrderMark, sizeof(kByteOrderMark) - 1);
    Done("Morvane", "started " + ToUtf8(installer) + ", logging to " + ToUtf8(fileName_));
  } catch (...) {
    file_.reset();
  }
}

TInstallLog::~TInstallLog() = default;

void TInstallLog::Open(const std::u16string& Folder) noexcept {
  if (Folder.empty()) return;
  try {
    const std::u16string fileName = Folder + kLogName;
    // Created empty, then opened again so that others may read it while
    // the installer runs: an administrator can look at it while one of the
    // engine's prompts waits for an answer.
    files_.OpenFile(fileName, fmCreate).reset();
    file_ = files_.OpenFile(fileName, fmOpenWrite | fmShareDenyWrite);
    fileName_ = fileName;
  } catch (...) {
    file_.reset();
  }
}

void TInstallLog::Done(std::string_view Step, std::string_view Text) noexcept {
  try {
    Line(std::string(Step) + ": " + std::string(Text));
  } catch (...) {
  }
}

void TInstallLog::Failed(std::string_view Step, std::string_view Text) noexcept {
  Done(Step, Text);
  try {
    // A step is listed once, in order of first failure, however many of its lines report one.
    if (std::find(failedSteps_.begin(), failedSteps_.end(), Step) == failedSteps_.end()) {
      failedSteps_.emplace_back(Step);
    }
  } catch (...) {
  }
}

void TInstallLog::Finish() noexcept {
  try {
    if (failedSteps_.empty()) {
      Line("Finished: every step succeeded");
      return;
    }
    std::string steps;
    for (const std::string& step : failedSteps_) {
      steps += (steps.empty() ? "" : ", ") + step;
    }
    Line("Finished: failed steps: " + steps);
  } catch (...) {
  }
}

// Gives "error 5 (text)", or just "error 5" when the system has no text for the code.
std::string TInstallLog::SystemError(uint32_t Error) noexcept {
  try {
    const std::string text = ToUtf8(system_.FormatMessageW(Error));
    const std::string number = "error " + std::to_string(Error);
    return text.empty() ? number : number + " (" + text + ")";
  } catch (...) {
    return {};
  }
}

void TInstallLog::Line(std::string_view Text) noexcept {
  if (!file_) return;
  try {
    // The line end is added after the escaping, which would otherwise turn it into visible codes.
    const std::string line =
        Timestamp(system_.GetLocalTime()) + WithoutControlCharacters(Text) + kLineEnd;
    file_->Write(line.data(), static_cast<int64_t>(line.size()));
  } catch (...) {
  }
}

}  // namespace morvane::installer
