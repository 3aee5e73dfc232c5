// The archiver that unpacks the kit. It is a plain TZipArchiver with no
// event handlers, so that the engine's own reactions and built-in prompts
// decide every failure; it only watches: each item failure goes to the
// install log before the engine decides, and the decision after it.
#pragma once

#include <cstdint>
#include <string>

#include "install_log.h"
#include "morvane/zip_archiver.h"

namespace morvane::installer {

// The step of the install log that unpacking writes under.
constexpr char kKitStep[] = "Kit";

class TLoggedArchiver final : public TZipArchiver {
 public:
  // Log must outlive the archiver.
  TLoggedArchiver(TInstallLog& Log, Platform& APlatform, Prompts& APrompts);

  // Logs the item's name, native number, error code and message, runs the
  // engine's own reaction and logs its answer.
  void DoOnProcessFileFailure(const std::u16string& FileName, TZAProcessOperation Operation,
                              int32_t NativeError, int32_t ErrorCode,
                              const std::u16string& ErrorMessage, TZAAction& Action) override;

  // Items that failed for good (ignored or aborted; a retry that then
  // succeeds does not count).
  int32_t FailedItems() const { return failedItems_; }
  // The answer to a failure ended the extraction.
  bool Aborted() const { return aborted_; }

 private:
  TInstallLog& log_;
  int32_t failedItems_ = 0;
  bool aborted_ = false;
};

}  // namespace morvane::installer
