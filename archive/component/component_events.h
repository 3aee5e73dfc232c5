// TComponentEvents: the core's events and volume requests put to the
// component's dispatchers (which a derived class may override, and which
// fall back to the built-in prompts), in the component's terms: names with
// "\\" (or as stored, where the event takes them so), progress as
// percentages with the component's own counters, answers through bool&
// arguments, failures with the component's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/extract/batch_events.h"
#include "archive/volumes/volume_set.h"
#include "morvane/za_types.h"

namespace morvane {

class TZABaseArchiver;
struct TZAArchiverImpl;

class TComponentEvents final : public TZABatchEvents, public TZAVolumeRequests {
 public:
  TComponentEvents(TZABaseArchiver& Owner, TZAArchiverImpl& Impl) : owner_(Owner), impl_(Impl) {}

  // The progress bookkeeping the component's events report with: whether
  // decoding reports progress at all (every batch and the extraction into
  // a stream turn it on, those into a buffer or a string off), the items
  // finished of the items of the current or last batch, and the operation
  // each item took last.
  void EnableProgress(bool Value) { progressEnabled_ = Value; }
  void SetCounters(int32_t ItemsDone, int32_t ItemCount) {
    processedFileNo_ = ItemsDone;
    processedFileCount_ = ItemCount;
  }
  int32_t ItemCount() const { return processedFileCount_; }
  // An archive was opened or closed: no item has taken an operation.
  void ForgetItems() {
    operations_.clear();
    namedItem_ = -1;
  }

  // --- TZABatchEvents ---
  bool BatchStarting(const TZABatch& Batch) override;
  bool BatchEnding(const TZABatch& Batch, bool Cancelled) override;
  void TurnTo(int32_t ItemNo, const TZABatch& Batch) override;
  bool ConfirmItem(int32_t ItemNo, const TZABatch& Batch) override;
  bool ItemStarting(int32_t ItemNo, const TZABatch& Batch, bool Cancelled) override;
  bool ItemEnding(int32_t ItemNo, const TZABatch& Batch, bool Cancelled) override;
  TZAAction ItemFailed(int32_t ItemNo, const TZABatch& Batch, const TZAFailure& Failure) override;
  bool ItemProgress(const TZAProgress& Progress, const TZABatch& Batch, bool Cancelled) override;
  TZAOutputName ExtractFile(int32_t ItemNo, TZAOutputName Proposed) override;
  std::optional<std::u16string> ConfirmOverwrite(int32_t ItemNo, const std::u16string& OutputName,
                                                 const std::u16string& Existing) override;
  TZAPasswordAnswer Password(int32_t ItemNo, const TZABatch& Batch,
                             const std::string& Failed) override;
  bool PasswordAnsweredByProgram() const override;
  TZADiskFullAnswer DiskFull() override;

  // --- TZAVolumeRequests ---
  std::optional<std::u16string> RequestFirstVolume(std::u16string VolumeFileName) override;
  std::optional<std::u16string> RequestLastVolume(std::u16string VolumeFileName) override;
  std::optional<std::u16string> RequestMiddleVolume(int32_t VolumeNumber,
                                                    std::u16string VolumeFileName) override;

 private:
  // The item's name as stored ("/"), and as the component shows it ("\\"):
  // made once for the item the events are about.
  const std::u16string& StoredName(int32_t ItemNo);
  const std::u16string& ShownName(int32_t ItemNo);
  void Name(int32_t ItemNo);
  // The counters of Batch are the component's, unless it is a probe (a
  // password test), which leaves those of the last batch.
  void Count(const TZABatch& Batch);
  // A handler may have changed the options the core reads.
  void Dispatched();

  TZABaseArchiver& owner_;
  TZAArchiverImpl& impl_;
  bool progressEnabled_ = false;
  int32_t processedFileNo_ = 0;
  int32_t processedFileCount_ = 0;
  // By item number; an item no batch has taken yet took poAdd.
  std::vector<TZAProcessOperation> operations_;
  int32_t namedItem_ = -1;
  std::u16string storedName_;
  std::u16string shownName_;
};

}  // namespace morvane
