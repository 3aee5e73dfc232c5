// TZATestAhead: tests the items of a batch on worker threads, ahead of the
// batch's own thread, which takes each item's outcome at its turn. The batch
// still fires every event on its own thread and in the items' order; only
// the decoding moves.
//
// Each worker reads through a handle on the archive of its own, with its
// own decompressors: no lock is taken on reads. What the workers share is
// the loaded directory, which nothing writes while a batch runs. They take
// only the items that need nobody's answer: an encrypted item, whose
// password the batch negotiates, stays with the batch's thread, which
// decodes it as without workers. An archive that one handle has to read
// (a caller's stream, a multi-volume set) gets no workers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "archive/decode/item_decoder.h"

namespace morvane {

class TComponent;
class TZAArchiveReader;
class TZADirManager;

class TZATestAhead {
 public:
  // Starts up to Threads workers (0: one per core) over Reader's tagged
  // items; fewer than two would only wait for each other, so then none.
  // Reporter, when given, names itself in the errors, as the batch's.
  // REQUIRES: Reader has an archive open, and its directory stays as it is,
  // items tagged, until this is destroyed.
  TZATestAhead(TZAArchiveReader& Reader, unsigned Threads, const TComponent* Reporter);
  // Stops the workers and waits for them.
  ~TZATestAhead();
  TZATestAhead(const TZATestAhead&) = delete;
  TZATestAhead& operator=(const TZATestAhead&) = delete;

  // Whether a worker tests item ItemNo.
  bool Takes(int32_t ItemNo) const;
  // Waits for item ItemNo's outcome, and raises what its decoding raised.
  // REQUIRES: Takes(ItemNo), once per item.
  TDecodeOutcome Take(int32_t ItemNo);

 private:
  struct TResult {
    TDecodeOutcome Outcome;
    std::exception_ptr Error;
  };
  class TWorker;

  // Cuts items_ into the runs that a worker takes at once.
  void MakeChunks();
  // Index of ItemNo in items_, or items_.size().
  std::size_t IndexOf(int32_t ItemNo) const;
  // Marks a run done and wakes the batch's thread.
  void Finish(std::size_t Chunk);

  const TZADirManager& dir_;
  const TComponent* reporter_;
  // The items the workers take, in directory order, and their results,
  // each written by its worker before its run is marked done.
  std::vector<int32_t> items_;
  std::vector<TResult> results_;
  // Runs of items taken at once: one wake-up per run rather than per item,
  // which for a million empty items would cost more than their tests.
  std::vector<std::size_t> chunkStarts_;  // and items_.size() at the end
  std::unique_ptr<std::atomic<bool>[]> chunkDone_;
  // The next run nobody has taken.
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<std::unique_ptr<TWorker>> workers_;
  // Joined before the workers go.
  std::vector<std::thread> threads_;
};

}  // namespace morvane
