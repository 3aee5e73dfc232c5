// TZADecodeAhead: decodes the items of a batch on worker threads, ahead of
// the batch's own thread, which takes each item's outcome (and, for an
// extraction, its bytes) at the item's turn. The batch still decides and
// writes every output, and fires every event, on its own thread and in the
// items' order; only the decoding moves.
//
// Each worker reads through a handle on the archive of its own, with its
// own decompressors and key cache: no lock is taken on reads. What the
// workers share is the loaded directory, which nothing writes once loaded
// (the batch's state is the batch's). An encrypted item is decoded with the
// password in force when a worker takes it; whatever would need an answer
// (no password, or one that fails) is left for the batch's thread, which
// decodes the item as it would without workers, and so is an item decoded
// with a password that is no longer in force at its turn. An extraction's
// items are held in memory until their turn: only compressed or encrypted
// items of up to kMaxItemBytes, whose decoding outweighs the copy, go to
// workers, and the workers stop taking items while kBytesPerWorker per
// worker wait for their turn; the rooms taken are reused, which spares page
// faults. An archive that one handle has to read (a caller's stream, a
// multi-volume set) gets no workers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/decode/item_decoder.h"
#include "morvane/za_types.h"

namespace morvane {

class TMemoryStream;
class TZAArchiveReader;
class TZASelection;
struct TZADirectory;

class TZADecodeAhead {
 public:
  static constexpr int64_t kMaxItemBytes = 4 << 20;
  static constexpr int64_t kBytesPerWorker = 8 << 20;

  // What a worker made of an item.
  struct TDecoded {
    TDecodeOutcome Outcome;
    // Extraction: room for the item's bytes, and how many of them decoded.
    std::unique_ptr<TMemoryStream> Data;
    int64_t Size = 0;
  };

  // Starts up to Threads workers (0: one per core) over Reader's Items, for
  // Operation (poTest or poExtract); fewer than two would only wait for
  // each other, so then none. Password is the one in force.
  // REQUIRES: Reader has an archive open, and it stays open until this is
  // destroyed.
  TZADecodeAhead(TZAArchiveReader& Reader, TZAProcessOperation Operation, const TZASelection& Items,
                 unsigned Threads, const std::string& Password);
  // Stops the workers and waits for them.
  ~TZADecodeAhead();
  TZADecodeAhead(const TZADecodeAhead&) = delete;
  TZADecodeAhead& operator=(const TZADecodeAhead&) = delete;

  // Whether a worker decodes item ItemNo.
  bool Takes(int32_t ItemNo) const;
  // Waits for item ItemNo's result, and raises what its decoding raised;
  // nothing when the batch's thread must decode the item itself, Password
  // being the one in force now. The items before ItemNo that were not
  // taken are dropped. REQUIRES: Takes(ItemNo), items in increasing order.
  std::optional<TDecoded> Take(int32_t ItemNo, const std::string& Password);
  // The password in force changed: items taken from now on use it.
  void UsePassword(const std::string& Password);
  // Gives back the room of a result taken, for a worker to decode into:
  // memory already in use costs no page faults.
  void Recycle(std::unique_ptr<TMemoryStream> Data);

 private:
  // A million items hold a million results: kept small.
  struct TResult {
    TDecoded Decoded;
    std::exception_ptr Error;
    // An encrypted item: the index in passwords_ of the password it was
    // decoded with; kNoPassword for a plain item.
    uint32_t Password = kNoPassword;
  };
  static constexpr uint32_t kNoPassword = UINT32_MAX;
  class TWorker;

  // Stops the workers and waits for them.
  void Stop();
  // Cuts items_ into the runs that a worker takes at once.
  void MakeChunks();
  // Index of ItemNo in items_, or items_.size().
  std::size_t IndexOf(int32_t ItemNo) const;
  std::size_t ChunkOf(std::size_t Index) const;
  // The next run for a worker, once there is room for it; none when all
  // are taken or the workers stop.
  std::optional<std::size_t> NextChunk();
  // Room for Bytes of an item: a recycled one, or new.
  std::unique_ptr<TMemoryStream> Room(int64_t Bytes);
  // Marks a run done, counts its bytes and wakes the batch's thread.
  void Finish(std::size_t Chunk);
  // An extraction's result Index, once its run (Done) is done, with the
  // bytes held counted and the results before it that nobody took dropped.
  TResult TakeHeld(std::size_t Index, const std::atomic<bool>& Done);
  // Drops the results before Index that nobody took. REQUIRES: mutex_.
  void DropBefore(std::size_t Index);
  // The password in force and its index in passwords_.
  uint32_t PasswordInForce(std::string& Password);

  const TZADirectory& dir_;
  const bool extract_;
  // The items the workers take, in directory order, and their results,
  // each written by its worker before its run is marked done.
  std::vector<int32_t> items_;
  std::vector<TResult> results_;
  // Runs of items taken at once: one wake-up per run rather than per item,
  // which for a million empty items would cost more than their tests.
  std::vector<std::size_t> chunkStarts_;  // and items_.size() at the end
  std::unique_ptr<std::atomic<bool>[]> chunkDone_;
  std::size_t nextChunk_ = 0;
  std::atomic<bool> stop_{false};

  std::mutex mutex_;
  std::condition_variable finished_;  // a run was done
  std::condition_variable room_;      // bytes were taken or dropped
  int64_t heldBytes_ = 0;             // of the results not yet taken
  int64_t mostHeldBytes_ = 0;
  std::size_t dropped_ = 0;  // results before this are gone
  // Rooms given back, for workers to reuse.
  std::vector<std::unique_ptr<TMemoryStream>> spare_;
  // Every password put in force, the last one in force now.
  std::vector<std::string> passwords_;

  std::vector<std::unique_ptr<TWorker>> workers_;
  // Joined before the workers go.
  std::vector<std::thread> threads_;
};

}  // namespace morvane
