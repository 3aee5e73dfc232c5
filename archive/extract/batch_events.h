// TZABatchEvents: what the core reports to, and asks of, whoever runs a
// batch or decodes an item, in the core's own terms: items by number (the
// directory gives their names, "/" as stored), progress in bytes, answers as
// return values, failures as records. Each face turns them into its own:
// the component into its events and built-in prompts, morvane::zip into
// its callbacks and its report.
//
// The events run on the batch's thread, in the items' order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/decode/decoder_events.h"
#include "archive/extract/failure.h"
#include "morvane/za_types.h"

namespace morvane {

class TZABatch;

// How one item of a batch ended.
enum class TZAItemResult {
  irDone,             // extracted, or tested intact
  irPassedOver,       // not confirmed, or left alone by the overwrite rules
  irPasswordSkipped,  // encrypted, and no password that opens it was given
  irFailed,           // its failure was reported and not retried into success
  irCancelled,        // the work stopped on it: a progress event cancelled
};

// How far an item's decoding is, in bytes: Done of Total (the item's size,
// or the range asked for; 2 for an empty item, so that it is never 0).
struct TZAProgress {
  int32_t ItemNo = 0;
  int64_t Done = 0;
  int64_t Total = 0;
};

// What an extracted item becomes: its name below the base folder ("\\"
// between folders) and its attributes.
struct TZAOutputName {
  std::u16string Name;
  uint32_t Attributes = 0;
  // Name is one below the base folder whatever characters it holds: a
  // name given with ":" or "\\" is otherwise a complete destination.
  bool BelowBase = false;
};

struct TZAPasswordAnswer {
  std::string Password;  // the password in force from now on
  bool Skip = false;     // the item is skipped
};

class TZABatchEvents {
 public:
  // --- The batch (TZAExtractor::Run) ---
  // Answers whether to cancel before any item.
  virtual bool BatchStarting(const TZABatch& Batch) = 0;
  // After the last item, cancelled or not (not when BatchStarting
  // cancelled); answers whether the batch counts as cancelled.
  virtual bool BatchEnding(const TZABatch& Batch, bool Cancelled) = 0;
  // The batch turns to item ItemNo, before any other event about it.
  virtual void TurnTo(int32_t /*ItemNo*/, const TZABatch& /*Batch*/) {}
  // Whether to process the item at all.
  virtual bool ConfirmItem(int32_t /*ItemNo*/, const TZABatch& /*Batch*/) { return true; }
  // The item starts, and ends (it ended without a failure, or with one
  // that ignore answered); each answers whether to cancel, Cancelled
  // telling whether the batch is cancelled now.
  virtual bool ItemStarting(int32_t ItemNo, const TZABatch& Batch, bool Cancelled) = 0;
  virtual bool ItemEnding(int32_t ItemNo, const TZABatch& Batch, bool Cancelled) = 0;
  // The item failed: retry, ignore (go on with the next) or abort.
  virtual TZAAction ItemFailed(int32_t ItemNo, const TZABatch& Batch,
                               const TZAFailure& Failure) = 0;
  // The item ended with Result (never irCancelled: a cancelled item has
  // not ended); with irFailed, Failure is the last failure reported.
  virtual void ItemFinished(int32_t /*ItemNo*/, TZAItemResult /*Result*/,
                            const TZAFailure* /*Failure*/) {}

  // --- Every decoding ---
  // Answers whether to cancel, Cancelled telling whether it is cancelled
  // now (an answer of false takes a cancel back).
  virtual bool ItemProgress(const TZAProgress& Progress, const TZABatch& Batch, bool Cancelled) = 0;
  // Whether ItemProgress is worth calling: while it is not, the workers
  // that decode ahead keep no record of progress.
  virtual bool WatchesProgress() const { return true; }
  // What the extracted item becomes; Proposed is the item's own.
  virtual TZAOutputName ExtractFile(int32_t /*ItemNo*/, TZAOutputName Proposed) { return Proposed; }
  // Whether ExtractFile may answer other attributes than it is proposed:
  // while it does not, the workers that decode ahead give outputs their
  // items' own time and attributes before their turn.
  virtual bool SetsOutputAttributes() const { return true; }
  // Whether the existing file Existing gives way to item ItemNo, which is
  // to be written as OutputName: the destination to write (Existing, or
  // another), or nothing to leave it.
  virtual std::optional<std::u16string> ConfirmOverwrite(int32_t ItemNo,
                                                         const std::u16string& OutputName,
                                                         const std::u16string& Existing) = 0;
  // Asked when ConfirmOverwrite left the file: another name for the
  // output, below the base folder as a stored name is ("\\" between
  // folders) and checked as one, so that it stays there; nothing leaves
  // the file alone.
  virtual std::optional<std::u16string> RenameOutput(int32_t /*ItemNo*/,
                                                     const std::u16string& /*OutputName*/) {
    return std::nullopt;
  }
  // Another password for item ItemNo, which Failed (possibly empty) does
  // not open.
  virtual TZAPasswordAnswer Password(int32_t ItemNo, const TZABatch& Batch,
                                     const std::string& Failed) = 0;
  // A program, not a person, answers the password requests: handing back
  // the password that just failed then means skipping the item.
  virtual bool PasswordAnsweredByProgram() const = 0;
  // A destination took fewer bytes than written.
  virtual TZADiskFullAnswer DiskFull() = 0;

 protected:
  ~TZABatchEvents() = default;
};

}  // namespace morvane
