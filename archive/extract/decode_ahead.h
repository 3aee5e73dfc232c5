// TZADecodeAhead: workers that decode a batch's items ahead of the batch's
// own thread: into nothing for a test, into staged outputs (temporaries in
// the base folder, file_system_sink.h) for an extraction. Every decision,
// event and answer stays on the batch's thread, in the items' order: at an
// item's turn the batch claims the item, places its staged output where it
// decided, hears what the worker met while decoding it (its progress, a
// password that failed, a full disk) as if it were decoding the item itself,
// answers, and commits. A worker that needs an answer waits for its item's
// turn while the other workers go on; one that found no password in force,
// or one that failed, also tries each password put in force meanwhile. An
// item that a worker has not started by its turn, or decoded with a password
// that is not the one in force at its turn, the batch decodes itself.
//
// Each worker reads through a handle on the archive of its own, with its own
// decompressors and key cache: no lock is taken on reads. What the workers
// share with the batch is the loaded directory, which nothing writes once
// loaded, the slots of the items in progress (each handed from its worker to
// the batch through its state) and what mutex_ guards. The workers stay
// within kTestWindow (test) or kExtractWindow (extraction: temporaries in
// the destination) items of the batch. An archive that one handle has to
// read (a caller's stream, a multi-volume set) gets no workers.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/decode/item_decoder.h"
#include "base/mutex.h"
#include "morvane/za_types.h"

namespace morvane {

class TZAArchiveReader;
class TZAFileSystemSink;
class TZAStagedOutput;
struct TDirItem;
struct TZADirectory;

struct TZAAheadOptions {
  // Workers; 0: one per processor the process may use. Fewer than two would
  // only wait for each other: then none.
  unsigned Threads = 0;
  // The batch hears each item's progress.
  bool ReportProgress = true;
  // An extraction: the sink whose staged outputs the workers write.
  TZAFileSystemSink* Sink = nullptr;
  // Nothing the batch decides later changes an output's time and
  // attributes: the workers finish the staged outputs (FinishStaged), with
  // the items' attributes when SetAttributes.
  bool FinishStaged = false;
  bool SetAttributes = false;
};

class TZADecodeAhead {
 public:
  static constexpr std::size_t kTestWindow = 4096;
  static constexpr std::size_t kExtractWindow = 128;

  // The batch's hold on an item that a worker took: at most one at a time.
  class TClaim {
   public:
    TClaim(TClaim&& Other) noexcept;
    TClaim& operator=(TClaim&&) = delete;
    // Gives the item up: a worker still at it stops, its output goes.
    ~TClaim();

    // The item's staged output (an extraction), there from the claim on.
    TZAStagedOutput& Staged();
    // Reports what the worker met, through Batch as the decoder would, in
    // the order the decoder would, until the item is decoded; raises what
    // its decoding raised. Nothing when the batch must decode the item
    // itself (decoded with another password than the one in force), which
    // it learns before any progress is reported.
    std::optional<TDecodeOutcome> Hear(TZADecoderEvents& Batch);
    // The staged output, for its commit. REQUIRES: Hear returned an outcome.
    std::unique_ptr<TZAStagedOutput> TakeStaged();
    // The worker is done with the item, and decoded it intact with
    // Password (an encrypted item) after reporting nothing the batch must
    // hear: the batch may commit it before any other event of the item.
    bool DecodedIntactWith(const std::string& Password);

   private:
    friend class TZADecodeAhead;
    TClaim(TZADecodeAhead& Owner, std::size_t Index) : owner_(&Owner), index_(Index) {}

    TZADecodeAhead* owner_;
    std::size_t index_;
  };

  // Starts the workers over Items of Reader's archive (item numbers in
  // directory order, the ones worth decoding ahead) for Operation (poTest,
  // or poExtract with Options.Sink), Password being the one in force.
  // REQUIRES: Reader has an archive open, and it and the sink outlive this.
  TZADecodeAhead(TZAArchiveReader& Reader, TZAProcessOperation Operation,
                 std::vector<int32_t> Items, const std::string& Password,
                 const TZAAheadOptions& Options);
  // Stops the workers and waits for them; their outputs go.
  ~TZADecodeAhead();
  TZADecodeAhead(const TZADecodeAhead&) = delete;
  TZADecodeAhead& operator=(const TZADecodeAhead&) = delete;

  // Whether workers may decode item ItemNo.
  bool Takes(int32_t ItemNo) const;
  // An extraction's base folder exists: the workers may stage outputs in
  // it. The first base given holds for the batch.
  void StageIn(const std::u16string& Base) EXCLUDES(mutex_);
  // The item at its turn: a claim on it when a worker took it, nothing when
  // the batch decodes it itself. The items before it that the batch did not
  // claim are given up. REQUIRES: items in increasing order, no other claim
  // held.
  std::optional<TClaim> Claim(int32_t ItemNo) EXCLUDES(mutex_);
  // The password in force changed: workers try it.
  void UsePassword(const std::string& Password) EXCLUDES(mutex_);

 private:
  class TWorker;
  // Where an item is: free, decoded by a worker, or given to the batch.
  enum TState : uint8_t {
    kFree,       // nobody has started it
    kWorking,    // a worker decodes it
    kDone,       // decoded: the batch's from now on
    kAbandoned,  // the batch gave it up while a worker decoded it
    kBatch,      // the batch took it (decodes it itself, or passed it)
    kDeclined,   // the worker could not stage its output: the batch's
  };
  // What a worker met while decoding an item.
  struct TReport {
    enum TKind : uint8_t { kNegotiated, kProgress, kPassword, kDiskFull } Kind = kProgress;
    int64_t Done = 0;
    int64_t Total = 0;
    std::string Password = {};  // the one that passed, or that failed
  };
  // The batch's answer to a report that waits for one.
  struct TAnswer {
    std::optional<std::string> Password = {};  // to try next; nothing: skip
    TZADiskFullAnswer DiskFull = TZADiskFullAnswer::kCancel;
  };
  // An item in progress: what its worker hands to the batch through State
  // (written by the worker while kWorking, read by the batch once kDone).
  struct TSlot {
    // The item's index (the slot takes item after item) and its TState, so
    // that a worker late for an item the batch passed cannot take the slot
    // from the item after it.
    std::atomic<uint64_t> State{0};
    // Stop decoding: the batch cancelled or gave up the item.
    std::atomic<bool> Cancel{false};
    // The staged output is made (or, for a test, the decoding started).
    std::atomic<bool> Begun{false};
    TDecodeOutcome Outcome;
    std::exception_ptr Error;
    // An encrypted item: the password it was decoded with.
    std::string DecodedWith;
    std::unique_ptr<TZAStagedOutput> Staged;
  };
  // The reports and answers of a slot.
  struct TTalk {
    std::vector<TReport> Reports;
    std::size_t Heard = 0;
    std::optional<TAnswer> Answer;
    // The batch hears the item: its worker waits for the batch's answers.
    bool Turn = false;
    // The slot may take the item kWindow further on.
    bool Released = false;
  };

  TSlot& SlotOf(std::size_t Index) { return slots_[Index % window_]; }
  static uint64_t Tagged(std::size_t Index, TState State) {
    return (static_cast<uint64_t>(Index) << 8) | State;
  }
  // Moves item Index from state From to To; false (and nothing changes)
  // when it is not in From.
  bool Move(std::size_t Index, TState From, TState To) {
    uint64_t expected = Tagged(Index, From);
    return SlotOf(Index).State.compare_exchange_strong(expected, Tagged(Index, To));
  }
  // REQUIRES: the slot holds item Index.
  TState StateOf(std::size_t Index) {
    return static_cast<TState>(SlotOf(Index).State.load() & 0xFF);
  }
  // The items workers may start before the window is full.
  std::size_t Room() const REQUIRES(mutex_) { return released_ + window_ - next_; }
  // The room a worker waits for: a run's worth, not an item.
  std::size_t Resume() const { return window_ / 4; }
  // Stops the workers and waits for them.
  void Stop() EXCLUDES(mutex_);
  void MakeChunks();
  std::size_t IndexOf(int32_t ItemNo) const;

  // Items [First, Last) for a worker, and where their outputs are staged.
  struct TRun {
    std::size_t First = 0;
    std::size_t Last = 0;
    std::u16string Base;
  };

  // --- The workers' side ---
  // The next run for a worker once the window has room (and, for an
  // extraction, there is a base to stage in); nothing when none is left or
  // the workers stop.
  std::optional<TRun> NextRun() EXCLUDES(mutex_);
  // Marks item Index done (or declined), or releases it when the batch
  // gave it up meanwhile; wakes the batch when it waits for it.
  void Finish(std::size_t Index, TState Outcome) EXCLUDES(mutex_);
  // Adds Report to item Index's, and for a report that waits, the answer.
  std::optional<TAnswer> Report(std::size_t Index, TReport Report, bool Waits) EXCLUDES(mutex_);
  std::string PasswordInForce() EXCLUDES(mutex_);
  // Wakes the batch when it waits for item Index.
  void WakeBatchFor(std::size_t Index) EXCLUDES(mutex_);

  // --- The batch's side ---
  // Gives up the items before Index that the batch did not claim.
  void PassTo(std::size_t Index) REQUIRES(mutex_);
  // Item Index's slot may take another item.
  void Release(std::size_t Index) REQUIRES(mutex_);
  // TClaim::Hear for item Index.
  std::optional<TDecodeOutcome> Hear(std::size_t Index, TZADecoderEvents& Batch) EXCLUDES(mutex_);
  bool DecodedIntactWith(std::size_t Index, const std::string& Password) EXCLUDES(mutex_);
  void Give(std::size_t Index, const TAnswer& Answer) EXCLUDES(mutex_);
  // Gives up a claim: the worker stops, or the slot is released.
  void Drop(std::size_t Index) EXCLUDES(mutex_);

  const TZADirectory& dir_;
  const TZAAheadOptions options_;
  const bool extract_;
  const std::size_t window_;
  // The items workers take, in directory order.
  std::vector<int32_t> items_;
  // Runs of items taken at once: one wake-up per run rather than per item.
  std::vector<std::size_t> chunkEnds_;
  std::unique_ptr<TSlot[]> slots_;
  std::atomic<bool> stop_{false};
  // The item the batch waits for, or items_.size().
  std::atomic<std::size_t> waitingFor_;

  TMutex mutex_;
  TCondVar batchWakes_;   // a slot the batch waits for moved on
  TCondVar workerWakes_;  // room in the window, an answer, a password, a base
  std::vector<TTalk> talk_ GUARDED_BY(mutex_);
  std::size_t next_ GUARDED_BY(mutex_) = 0;      // the next item for a worker
  std::size_t released_ GUARDED_BY(mutex_) = 0;  // items before it are released
  std::size_t batchAt_ GUARDED_BY(mutex_) = 0;   // the next item for the batch
  // Every password put in force, the last one in force now.
  std::vector<std::string> passwords_ GUARDED_BY(mutex_);
  std::optional<std::u16string> stagingBase_ GUARDED_BY(mutex_);

  std::vector<std::unique_ptr<TWorker>> workers_;
  // Joined before the workers go.
  std::vector<std::thread> threads_;
};

}  // namespace morvane
