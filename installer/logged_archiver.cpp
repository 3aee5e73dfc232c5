/*
 * Puts the engine's handling of a failed item between two log lines: the failure first, then the
 * answer that the base class left in Action.
 */
#include "logged_archiver.h"

#include "morvane/utf.h"

namespace morvane::installer {

namespace {

// Abort shares the return after the switch, so a value outside the three cases also reads as an
// abort.
const char* Answer(TZAAction Action) {
  switch (Action) {
    case fxaRetry:
      return "retried";
    case fxaIgnore:
      return "skipped, extraction goes on";
    case fxaAbort:
      break;
  }
  return "extraction aborted";
}

}  // namespace

TLoggedArchiver::TLoggedArchiver(TInstallLog& Log, Platform& APlatform, Prompts& APrompts)
    : TZipArchiver(nullptr, APlatform, APrompts), log_(Log) {}

void TLoggedArchiver::DoOnProcessFileFailure(const std::u16string& FileName,
                                             TZAProcessOperation Operation, int32_t NativeError,
                                             int32_t ErrorCode, const std::u16string& ErrorMessage,
                                             TZAAction& Action) {
  // Written before the engine reacts: its prompt may wait for a long time.
  log_.Failed(kKitStep, "item \"" + ToUtf8(FileName) + "\" failed, native error " +
                            std::to_string(NativeError) + ", error code " +
                            std::to_string(ErrorCode) + ": " + ToUtf8(ErrorMessage));
  TZipArchiver::DoOnProcessFileFailure(FileName, Operation, NativeError, ErrorCode, ErrorMessage,
                                       Action);
  log_.Done(kKitStep, "item \"" + ToUtf8(FileName) + "\" " + Answer(Action));
  // An item retried twice and then ignored passes here three times, writing three failures to the
  // log but adding 1 to the count.
  if (Action != fxaRetry) ++failedItems_;
  // Stays set once an abort was seen.
  aborted_ = aborted_ || Action == fxaAbort;
}

}  // namespace morvane::installer
