// TZAExtractEvents: what an extraction or test reports to, and asks of,
// whoever runs it. The component answers through its events and built-in
// prompts; the modern reader from its options. The arguments and their
// presets are those of the component's events.
#pragma once

#include <cstdint>
#include <string>

#include "morvane/za_types.h"

namespace morvane {

// How one item of a batch ended.
enum class TZAItemResult {
  irDone,             // extracted, or tested intact
  irPassedOver,       // not confirmed, or left alone by the overwrite rules
  irPasswordSkipped,  // encrypted, and no password that opens it was given
  irFailed,           // its failure was reported and not retried into success
  irCancelled,        // the work stopped on it: a progress event cancelled
};

class TZAExtractEvents {
 public:
  virtual void OverallProgress(double Progress, TZAProcessOperation Operation,
                               TZAProgressPhase Phase, bool& Cancel) = 0;
  // FileName as stored ("/" separators).
  virtual void FileProgress(const std::u16string& FileName, double Progress,
                            TZAProcessOperation Operation, TZAProgressPhase Phase,
                            bool& Cancel) = 0;
  virtual void ConfirmProcessFile(const std::u16string& FileName, TZAProcessOperation Operation,
                                  bool& Confirm) = 0;
  // Whether the existing file DestFileName gives way to SourceFileName;
  // the answer may name another destination.
  virtual void ConfirmOverwrite(const std::u16string& SourceFileName, std::u16string& DestFileName,
                                bool& Confirm) = 0;
  // Asked when ConfirmOverwrite declined: NewName, another name for the
  // output, below the base folder as a stored name is ("\" separators)
  // and checked as one, so that it stays there. False: none; the file is
  // left alone.
  virtual bool RenameOutput(const std::u16string& /*SourceFileName*/, std::u16string& /*NewName*/) {
    return false;
  }
  virtual void ProcessFileFailure(const std::u16string& FileName, TZAProcessOperation Operation,
                                  int32_t NativeError, int32_t ErrorCode,
                                  const std::u16string& ErrorMessage, TZAAction& Action) = 0;
  // May rename the output (FileName comes with "\" separators) and change
  // its attributes.
  virtual void ExtractFile(std::u16string& FileName, uint32_t& FileAttr,
                           const std::string& Comment) = 0;
  // Asks for a password for FileName (as stored); SkipFile skips the item.
  virtual void Password(const std::u16string& FileName, std::string& NewPassword,
                        bool& SkipFile) = 0;
  // A program, not a person, answers the password requests: handing back
  // the password that just failed then means skipping the item.
  virtual bool PasswordAnsweredByProgram() const = 0;
  // A destination took fewer bytes than written; Cancel gives up.
  virtual void DiskFull(int32_t VolumeNumber, const std::u16string& VolumeFileName,
                        bool& Cancel) = 0;
  // Item ItemNo of a batch starts, before any other event about it.
  virtual void ItemStarting(int32_t /*ItemNo*/) {}
  // Item ItemNo of a batch ended with Result (never irCancelled: a
  // cancelled item has not ended). Whoever needs only the counts of the
  // batch's outcome leaves it alone.
  virtual void ItemFinished(int32_t /*ItemNo*/, TZAItemResult /*Result*/) {}

 protected:
  ~TZAExtractEvents() = default;
};

}  // namespace morvane
