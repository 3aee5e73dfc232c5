/*
 * Answers the questions of one operation at a time from the caller's Options, and tracks its bytes
 * and outcomes. Start must come first, since the other calls use the Options it stores. Then
 * TurnTo, in a batch, or StartEntry, in a single read, sets the current entry that the progress,
 * overwrite and password answers work from. ItemFinished closes an entry by adding its size to the
 * running total and writing its outcome to the Report.
 */
#include "archive/zip/reader_events.h"

#include <utility>

#include "archive/zip/path_text.h"
#include "archive/zip/zip_error.h"
#include "morvane/file_helpers.h"
#include "morvane/utf.h"
#include "morvane/za_const.h"

namespace morvane::zip {

// outputName_ is deliberately not reset: Reader::Impl::Extract sets it before RunBatch calls
// Start, and clearing it here would lose the caller's file name.
void TReaderEvents::Start(const Options& AOptions, std::uint64_t Total, Report* Outcome) {
  options_ = &AOptions;
  report_ = Outcome;
  total_ = Total;
  done_ = 0;
  currentSize_ = 0;
  // The last operation's entry may be gone by now, so its pointer must not survive.
  current_ = nullptr;
  passwordGiven_ = false;
}

bool TReaderEvents::StartEntry(const Entry& AEntry) {
  currentSize_ = AEntry.size();
  // Kept by address: the entry must stay alive until its decoding is over.
  current_ = &AEntry;
  passwordGiven_ = false;
  return Tell(0);
}

std::string TReaderEvents::PasswordSkipText(const Entry& AEntry) const {
  return passwordGiven_ ? "the password given does not open \"" + AEntry.name() + "\""
                        : "\"" + AEntry.name() + "\" is encrypted and no password was given";
}

// Without a callback the work goes on.
bool TReaderEvents::Tell(std::uint64_t Done) const {
  return !options_->progress || options_->progress(Done, total_);
}

// Tell returns true to go on, while the batch expects true for a cancel; hence the negation here
// and in the calls below.
bool TReaderEvents::BatchStarting(const TZABatch&) { return !Tell(0); }

// The work is over: a cancel now would only mark finished work cancelled.
bool TReaderEvents::BatchEnding(const TZABatch&, bool Cancelled) {
  Tell(done_);
  return Cancelled;
}

void TReaderEvents::TurnTo(int32_t ItemNo, const TZABatch&) {
  // The result may be scratch_ itself, which the next TurnTo overwrites, so callbacks may use the
  // entry they are given only during the call.
  const Entry& entry = entries_.At(static_cast<std::size_t>(ItemNo), scratch_);
  currentSize_ = entry.size();
  current_ = &entry;
  passwordGiven_ = false;
}

bool TReaderEvents::ItemStarting(int32_t, const TZABatch&, bool Cancelled) {
  // Tell stands on the left so that progress is reported even when the batch is already cancelled;
  // an earlier cancel is not undone.
  return !Tell(done_) || Cancelled;
}

// An empty entry's progress counts nothing of its own.
bool TReaderEvents::ItemProgress(const TZAProgress& Progress, const TZABatch&, bool Cancelled) {
  // With 300 bytes in total, 100 finished and 40 done of this entry, the callback gets 140 and
  // 300.
  const std::uint64_t current = currentSize_ == 0 ? 0 : static_cast<std::uint64_t>(Progress.Done);
  return !Tell(done_ + current) || Cancelled;
}

// The extractor asks about the file only once the entry has started.
std::optional<std::u16string> TReaderEvents::ConfirmOverwrite(int32_t, const std::u16string&,
                                                              const std::u16string& Existing) {
  const Overwrite answer = current_ && options_->ask_overwrite
                               ? options_->ask_overwrite(*current_, PathOfText(Existing))
                               : Overwrite::skip;
  // Rename takes two steps: this call declines the existing file and remembers it, then
  // RenameOutput asks for the new name. Any other answer clears the memory, so an old rename
  // cannot linger.
  renamedFile_ = answer == Overwrite::rename ? Existing : std::u16string();
  if (answer == Overwrite::replace) return Existing;
  return std::nullopt;
}

std::optional<std::u16string> TReaderEvents::RenameOutput(int32_t, const std::u16string&) {
  // Taken out and emptied at once, so one rename answer serves for one question.
  const std::u16string file = std::exchange(renamedFile_, std::u16string());
  if (file.empty() || !options_->new_name) return std::nullopt;
  const std::optional<std::string> name = options_->new_name(*current_, PathOfText(file));
  if (!name || name->empty()) return std::nullopt;
  return ZAToBackslashes(NameText(*name));
}

TZAPasswordAnswer TReaderEvents::Password(int32_t, const TZABatch&, const std::string& Failed) {
  std::optional<std::string> answer;
  if (current_ && options_->password) answer = options_->password(*current_);
  // Only a missing answer counts as none; an empty string is still passed on as a password.
  if (!answer) return {Failed, true};
  passwordGiven_ = true;
  return {std::move(*answer), false};
}

// The entry the batch turned to last.
void TReaderEvents::ItemFinished(int32_t, TZAItemResult Result, const TZAFailure* Failure) {
  const Entry& entry = *current_;
  // Added whatever the result, so that failed and skipped entries do not hold progress back: with
  // sizes 100 and 200, a failure of the first still brings it to 100, and the end to 300.
  done_ += entry.size();
  switch (Result) {
    case TZAItemResult::irDone:
      ++report_->extracted;
      if (options_->finished) options_->finished(entry, nullptr);
      break;
    case TZAItemResult::irPassedOver:
      ++report_->skipped;
      // Reader::Impl::Extract recognises this file_exists and returns false for it instead of
      // throwing.
      Record({entry.name(), std::make_error_code(std::errc::file_exists),
              "left alone: a file of that name exists", true});
      break;
    case TZAItemResult::irPasswordSkipped:
      ++report_->skipped;
      Record({entry.name(), NativeCode(neInvalidPassword), PasswordSkipText(entry), true});
      break;
    // Failure is dereferenced here, so this result must come with one.
    case TZAItemResult::irFailed: {
      ++report_->failed;
      Problem problem{entry.name(), NativeCode(Failure->NativeError), ToUtf8(Failure->Message)};
      if (!Failure->Path.empty()) problem.path = PathOfText(Failure->Path);
      problem.system_error = Failure->SystemError;
      Record(std::move(problem));
      break;
    }
    // Neither counted nor recorded, and the finished callback is not called; RunBatch sets the
    // Report's cancelled flag.
    case TZAItemResult::irCancelled:
      break;
  }
}

void TReaderEvents::Record(Problem AProblem) {
  report_->problems.push_back(std::move(AProblem));
  // Points at the stored copy. The next push_back may move the vector's elements, so the callback
  // must not keep the pointer.
  if (options_->finished) options_->finished(*current_, &report_->problems.back());
}

}  // namespace morvane::zip
