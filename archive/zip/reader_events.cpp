#include "archive/zip/reader_events.h"

#include <utility>

#include "archive/zip/path_text.h"
#include "archive/zip/zip_error.h"
#include "morvane/exception.h"
#include "morvane/file_helpers.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane::zip {

void TReaderEvents::Start(const Options& AOptions, std::uint64_t Total, Report* Outcome) {
  options_ = &AOptions;
  report_ = Outcome;
  total_ = Total;
  done_ = 0;
  currentSize_ = 0;
  current_ = nullptr;
  passwordGiven_ = false;
}

void TReaderEvents::StartEntry(const Entry& AEntry) {
  currentSize_ = AEntry.size();
  current_ = &AEntry;
  passwordGiven_ = false;
}

std::string TReaderEvents::PasswordSkipText(const Entry& AEntry) const {
  return passwordGiven_ ? "the password given does not open \"" + AEntry.name() + "\""
                        : "\"" + AEntry.name() + "\" is encrypted and no password was given";
}

bool TReaderEvents::Tell(std::uint64_t Done) const {
  return !options_->progress || options_->progress(Done, total_);
}

void TReaderEvents::OverallProgress(double, TZAProcessOperation, TZAProgressPhase Phase,
                                    bool& Cancel) {
  if (Phase == ppStart && !Tell(0)) Cancel = true;
  // The work is over: a cancel now would only mark finished work cancelled.
  if (Phase == ppEnd) Tell(done_);
}

void TReaderEvents::FileProgress(const std::u16string&, double Progress, TZAProcessOperation,
                                 TZAProgressPhase Phase, bool& Cancel) {
  if (Phase == ppStart) {
    if (!Tell(done_)) Cancel = true;
  } else if (Phase == ppProcess) {
    const auto current = static_cast<std::uint64_t>(Progress / 100.0 * currentSize_);
    if (!Tell(done_ + current)) Cancel = true;
  }
}

// The extractor asks about the file only once the entry has started.
void TReaderEvents::ConfirmOverwrite(const std::u16string&, std::u16string& DestFileName,
                                     bool& Confirm) {
  const Overwrite answer = current_ && options_->ask_overwrite
                               ? options_->ask_overwrite(*current_, PathOfText(DestFileName))
                               : Overwrite::skip;
  Confirm = answer == Overwrite::replace;
  renamedFile_ = answer == Overwrite::rename ? DestFileName : std::u16string();
}

bool TReaderEvents::RenameOutput(const std::u16string&, std::u16string& NewName) {
  const std::u16string file = std::exchange(renamedFile_, std::u16string());
  if (file.empty() || !options_->new_name) return false;
  const std::optional<std::string> name = options_->new_name(*current_, PathOfText(file));
  if (!name || name->empty()) return false;
  NewName = ZAToBackslashes(NameText(*name));
  return true;
}

void TReaderEvents::ProcessFileFailure(const std::u16string&, TZAProcessOperation,
                                       int32_t NativeError, int32_t, const std::u16string& Message,
                                       TZAAction& Action) {
  failure_ = NativeCode(NativeError);
  failureText_ = ToUtf8(Message);
  // The rest goes on, also past a volume that cannot be found: entries on
  // the other volumes may still be read.
  Action = fxaIgnore;
}

void TReaderEvents::Password(const std::u16string&, std::string& NewPassword, bool& SkipFile) {
  std::optional<std::string> answer;
  if (current_ && options_->password) answer = options_->password(*current_);
  SkipFile = !answer;
  if (!answer) return;
  passwordGiven_ = true;
  NewPassword = std::move(*answer);
}

void TReaderEvents::DiskFull(int32_t, const std::u16string&, bool&) {
  throw EZAException(neDiskFull, nullptr);
}

void TReaderEvents::ItemStarting(int32_t ItemNo) {
  StartEntry(entries_.At(static_cast<std::size_t>(ItemNo), scratch_));
}

// The item that started last.
void TReaderEvents::ItemFinished(int32_t, TZAItemResult Result) {
  const Entry& entry = *current_;
  done_ += entry.size();
  switch (Result) {
    case TZAItemResult::irDone:
      ++report_->extracted;
      if (options_->finished) options_->finished(entry, nullptr);
      break;
    case TZAItemResult::irPassedOver:
      ++report_->skipped;
      Record(entry, std::make_error_code(std::errc::file_exists),
             "left alone: a file of that name exists", true);
      break;
    case TZAItemResult::irPasswordSkipped:
      ++report_->skipped;
      Record(entry, NativeCode(neInvalidPassword), PasswordSkipText(entry), true);
      break;
    case TZAItemResult::irFailed:
      ++report_->failed;
      Record(entry, failure_, failureText_, false);
      break;
    case TZAItemResult::irCancelled:
      break;
  }
}

void TReaderEvents::Record(const Entry& AEntry, std::error_code Error, std::string Message,
                           bool Skipped) {
  report_->problems.push_back({AEntry.name(), Error, std::move(Message), Skipped});
  if (options_->finished) options_->finished(AEntry, &report_->problems.back());
}

}  // namespace morvane::zip
