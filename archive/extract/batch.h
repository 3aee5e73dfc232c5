// TZABatch: one run of the core over items of an archive: what it works on
// and what it has done. It owns the selection (the items, in directory
// order, each taking the batch's operation), the counters, the password in
// force, and what an extraction has written: the outputs (so that no item
// replaces another's), the folder items' times and the base folder it made.
// The loaded directory holds none of this, so that threads may share it.
//
// Lives on the batch's thread: the workers that decode ahead see none of it.
#pragma once

#include <cstdint>
#include <string>

#include "archive/extract/folder_times.h"
#include "archive/extract/written_outputs.h"
#include "archive/select/selection.h"
#include "morvane/za_types.h"

namespace morvane {

class TZABatch {
 public:
  // Password is the one in force when the batch starts. A probe (a
  // password test) asks nobody for a password and takes no item that fails
  // its checks for done, whatever the settings say of damaged items.
  TZABatch(TZAProcessOperation Operation, TZASelection Items, std::string Password,
           bool Probe = false);
  TZABatch(const TZABatch&) = delete;
  TZABatch& operator=(const TZABatch&) = delete;

  TZAProcessOperation Operation() const { return operation_; }
  const TZASelection& Items() const { return items_; }
  bool Probe() const { return probe_; }

  // --- Counters ---
  int32_t ItemCount() const { return items_.Count(); }
  // The items behind the batch (done, skipped or failed).
  int32_t ItemsDone() const { return itemsDone_; }
  void ItemDone() { ++itemsDone_; }
  // A progress event or a full disk cancelled the batch (an event may
  // take the cancel back while an item still decodes).
  bool Cancelled() const { return cancelled_; }
  void SetCancelled(bool Value) { cancelled_ = Value; }

  // The password in force; the answers to the password event replace it.
  std::string& Password() { return password_; }
  const std::string& Password() const { return password_; }

  // --- What an extraction wrote ---
  TWrittenOutputs& Outputs() { return outputs_; }
  TFolderTimes& FolderTimes() { return folderTimes_; }
  // The base folder made, once per batch.
  const std::u16string& MadeBase() const { return madeBase_; }
  void SetMadeBase(const std::u16string& Value) { madeBase_ = Value; }

 private:
  const TZAProcessOperation operation_;
  const TZASelection items_;
  const bool probe_;
  int32_t itemsDone_ = 0;
  bool cancelled_ = false;
  std::string password_;
  TWrittenOutputs outputs_;
  TFolderTimes folderTimes_;
  std::u16string madeBase_;
};

}  // namespace morvane
