// TReaderEvents: the reader's answers to what an extraction reports and
// asks. Every decision comes from the caller's Options; outcomes go into a
// Report; nothing prompts, nothing touches a terminal or a window.
#pragma once

#include <cstdint>
#include <string>

#include "archive/extract/extract_events.h"
#include "archive/zip/entry_index.h"
#include "morvane/zip.h"

namespace morvane::zip {

class TReaderEvents final : public TZAExtractEvents {
 public:
  // Entries must outlive the events.
  explicit TReaderEvents(const TEntryIndex& Entries) : entries_(Entries) {}

  // Starts an operation over Total bytes with Options (kept by reference:
  // it must outlive the operation); a batch records its entries in Outcome.
  void Start(const Options& AOptions, std::uint64_t Total, Report* Outcome);
  // The entry that a single read decodes.
  void StartEntry(const Entry& AEntry);
  // Why AEntry was skipped for want of a password.
  std::string PasswordSkipText(const Entry& AEntry) const;

  // --- TZAExtractEvents ---
  void OverallProgress(double Progress, TZAProcessOperation Operation, TZAProgressPhase Phase,
                       bool& Cancel) override;
  void FileProgress(const std::u16string& FileName, double Progress, TZAProcessOperation Operation,
                    TZAProgressPhase Phase, bool& Cancel) override;
  void ConfirmProcessFile(const std::u16string&, TZAProcessOperation, bool&) override {}
  // Asked only when Options::ask_overwrite is set.
  void ConfirmOverwrite(const std::u16string& ItemName, std::u16string& DestFileName,
                        bool& Confirm) override;
  // Asked only when Options::ask_overwrite answered rename.
  bool RenameOutput(const std::u16string& ItemName, std::u16string& NewName) override;
  void ProcessFileFailure(const std::u16string& FileName, TZAProcessOperation Operation,
                          int32_t NativeError, int32_t ErrorCode,
                          const std::u16string& ErrorMessage, TZAAction& Action) override;
  void ExtractFile(std::u16string&, uint32_t&, const std::string&) override {}
  void Password(const std::u16string& FileName, std::string& NewPassword, bool& SkipFile) override;
  bool PasswordAnsweredByProgram() const override { return true; }
  // A destination that takes fewer bytes than written fails the item.
  void DiskFull(int32_t VolumeNumber, const std::u16string& VolumeFileName, bool& Cancel) override;
  void ItemStarting(int32_t ItemNo) override;
  void ItemFinished(int32_t ItemNo, TZAItemResult Result) override;

 private:
  // Tells Options.progress how far the work is; false: it cancels.
  bool Tell(std::uint64_t Done) const;
  void Record(const Entry& AEntry, std::error_code Error, std::string Message, bool Skipped);

  const TEntryIndex& entries_;
  const Options* options_ = nullptr;
  Report* report_ = nullptr;
  std::uint64_t total_ = 0;
  // Bytes of the entries finished, and the size of the one in progress.
  std::uint64_t done_ = 0;
  std::uint64_t currentSize_ = 0;
  const Entry* current_ = nullptr;
  // The batch's entry in progress, when the reader keeps no entries.
  Entry scratch_;
  // The callback gave a password for the entry in progress.
  bool passwordGiven_ = false;
  // The file that Options::ask_overwrite last answered rename for; empty
  // once it has been renamed.
  std::u16string renamedFile_;
  // The last failure reported, for the item that ends with it.
  std::error_code failure_;
  std::string failureText_;
};

}  // namespace morvane::zip
