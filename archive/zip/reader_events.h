// TReaderEvents: the reader's answers to what the core reports and asks.
// Every decision comes from the caller's Options; outcomes go into a
// Report; nothing prompts, nothing touches a terminal or a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/extract/batch_events.h"
#include "archive/zip/entry_index.h"
#include "archive/zip/reader_passwords.h"
#include "morvane/zip.h"

namespace morvane::zip {

class TReaderEvents final : public TZABatchEvents {
 public:
  // Entries and Passwords must outlive the events.
  TReaderEvents(const TEntryIndex& Entries, const TReaderPasswords& Passwords)
      : entries_(Entries), passwords_(Passwords) {}

  // Starts an operation over Total bytes with Options (kept by reference:
  // it must outlive the operation); a batch records its entries in Outcome.
  void Start(const Options& AOptions, std::uint64_t Total, Report* Outcome);
  // The entry that a single read decodes, with Password in force; false
  // when Options.progress cancels before it starts.
  bool StartEntry(const Entry& AEntry, const std::string& Password);
  // Why AEntry was skipped for want of a password.
  std::string PasswordSkipText(const Entry& AEntry) const;
  // The name, below the base folder, that the entries extracted from now
  // on are written under; nothing: their own.
  void SetOutputName(std::optional<std::u16string> Name) { outputName_ = std::move(Name); }

  // --- TZABatchEvents ---
  bool BatchStarting(const TZABatch& Batch) override;
  bool BatchEnding(const TZABatch& Batch, bool Cancelled) override;
  void TurnTo(int32_t ItemNo, const TZABatch& Batch) override;
  bool ItemStarting(int32_t ItemNo, const TZABatch& Batch, bool Cancelled) override;
  bool ItemEnding(int32_t, const TZABatch&, bool Cancelled) override { return Cancelled; }
  // The rest goes on, also past a volume that cannot be found: entries on
  // the other volumes may still be read.
  TZAAction ItemFailed(int32_t, const TZABatch&, const TZAFailure&) override { return fxaIgnore; }
  void ItemFinished(int32_t ItemNo, TZAItemResult Result, const TZAFailure* Failure) override;
  bool ItemProgress(const TZAProgress& Progress, const TZABatch& Batch, bool Cancelled) override;
  bool WatchesProgress() const override { return options_ && options_->progress; }
  TZAOutputName ExtractFile(int32_t ItemNo, TZAOutputName Proposed) override;
  // ExtractFile may name an entry's file, never its attributes.
  bool SetsOutputAttributes() const override { return false; }
  // Asked only when Options::ask_overwrite is set.
  std::optional<std::u16string> ConfirmOverwrite(int32_t ItemNo, const std::u16string& OutputName,
                                                 const std::u16string& Existing) override;
  // Asked only when Options::ask_overwrite answered rename.
  std::optional<std::u16string> RenameOutput(int32_t ItemNo,
                                             const std::u16string& OutputName) override;
  TZAPasswordAnswer Password(int32_t ItemNo, const TZABatch& Batch,
                             const std::string& Failed) override;
  bool PasswordAnsweredByProgram() const override { return true; }
  // A destination that takes fewer bytes than written fails the item.
  TZADiskFullAnswer DiskFull() override { return TZADiskFullAnswer::kFail; }

 private:
  // Tells Options.progress how far the work is; false: it cancels.
  bool Tell(std::uint64_t Done) const;
  void Record(Problem AProblem);

  const TEntryIndex& entries_;
  const TReaderPasswords& passwords_;
  std::optional<std::u16string> outputName_;
  const Options* options_ = nullptr;
  Report* report_ = nullptr;
  std::uint64_t total_ = 0;
  // Bytes of the entries finished, and the size of the one in progress.
  std::uint64_t done_ = 0;
  std::uint64_t currentSize_ = 0;
  const Entry* current_ = nullptr;
  // The batch's entry in progress, when the reader keeps no entries.
  Entry scratch_;
  // A password was in force for the entry in progress, or a callback gave
  // one.
  bool passwordGiven_ = false;
  // The file that Options::ask_overwrite last answered rename for; empty
  // once it has been renamed.
  std::u16string renamedFile_;
};

}  // namespace morvane::zip
