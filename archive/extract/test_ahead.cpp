/*
 * Spreads the test decoding of a batch over threads. The constructor picks the tagged, unencrypted
 * items, cuts them into runs and starts the workers, which claim runs through one atomic counter
 * and leave an outcome or an exception in results_. Finish marks a run done; the batch's thread
 * asks Takes and then Take, which waits for that mark. With fewer than two workers the item list
 * is emptied, so Takes answers false and the batch keeps the decoding.
 */
#include "archive/extract/test_ahead.h"

#include <algorithm>
#include <string>
#include <utility>

#include "archive/crypto/aes_keys.h"
#include "archive/decode/decoder_events.h"
#include "archive/decode/method_decompressors.h"
#include "archive/directory/dir_manager.h"
#include "archive/directory/zip_records.h"
#include "archive/extract/indexed_decode.h"
#include "archive/reader/archive_reader.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

// One worker: its own handle on the archive, given to the decoder as the
// archive's source, and the answers to the decoder's events for items that
// need nobody's.
class TZATestAhead::TWorker final : public TZAArchiveSource, private TZADecoderEvents {
 public:
  TWorker(TZATestAhead& Owner, Platform& APlatform, const TNameSettings& Names,
          std::unique_ptr<TStream> Stream)
      : owner_(Owner), platform_(APlatform), names_(Names), stream_(std::move(Stream)) {}

  // Tests the next run nobody has taken until none is left.
  void Run() {
    for (;;) {
      // The atomic increment gives each run to one worker only, without a lock.
      const std::size_t chunk = owner_.next_.fetch_add(1);
      // The last entry of chunkStarts_ is an end mark, not a run: with starts 0, 64 and 100, runs
      // 0 and 1 exist and 2 ends the worker.
      if (chunk + 1 >= owner_.chunkStarts_.size() || owner_.stop_) return;
      for (std::size_t i = owner_.chunkStarts_[chunk]; i < owner_.chunkStarts_[chunk + 1]; ++i)
        Test(i);
      owner_.Finish(chunk);
    }
  }

  // --- TZAArchiveSource ---
  Platform& GetPlatform() override { return platform_; }
  const TNameSettings& NameSettings() const override { return names_; }
  bool OpenCorruptedArchives() const override { return false; }
  TZASpanningMode SpanningMode() const override { return smNone; }
  TStream* CurrentVolume() override { return stream_.get(); }
  // The items of a single file are all in it.
  void OpenVolume(const TZAVolumeNumberInfo&) override {
    // Not reached through DecodeIndexedItem, which skips OpenVolume because SpanningMode answers
    // smNone.
    throw EZAException(neVolumeRequestCancelled, owner_.reporter_);
  }

 private:
  // --- TZADecoderEvents ---
  void ItemProgress(const TDirItem&, double, bool& Cancel) override { Cancel = owner_.stop_; }
  bool WriteWithDiskFull(TStream& Dest, const void* Data, int64_t Count) override {
    return Dest.Write(Data, Count) == Count;
  }
  std::string& Password() override { return password_; }
  bool PasswordEventSuppressed() const override { return true; }
  bool AskPassword(const TDirItem&) override { return false; }
  TAesKeyCache& AesKeyCache() override { return keys_; }

  void Test(std::size_t Index) {
    TNullStream discard;
    TResult& result = owner_.results_[Index];
    try {
      result.Outcome = DecodeIndexedItem(*this, owner_.dir_, owner_.items_[Index], discard,
                                         decompressors_, *this, 0, 0, owner_.reporter_);
    } catch (...) {
      // An exception that left the thread's function would end the process, so it is kept here for
      // Take to raise on the batch's thread.
      result.Error = std::current_exception();
    }
  }

  TZATestAhead& owner_;
  Platform& platform_;
  const TNameSettings& names_;
  std::unique_ptr<TStream> stream_;
  TMethodDecompressors decompressors_;
  std::string password_;
  TAesKeyCache keys_;
};

TZATestAhead::TZATestAhead(TZAArchiveReader& Reader, unsigned Threads, const TComponent* Reporter)
    : dir_(*Reader.Directory()), reporter_(Reporter) {
  // Walking the directory upwards leaves items_ sorted, which the binary search in IndexOf relies
  // on.
  for (int32_t i = 0; i < dir_.CDir.Count(); ++i) {
    const TDirItem& item = dir_.CDir.GetItemPtr(i);
    if (item.Tagged && !item.IsFolder() && (item.CentralDir.genPurposeFlag & kFlagEncrypted) == 0)
      items_.push_back(i);
  }
  // hardware_concurrency may return 0 when the count is unknown; one thread is assumed then, which
  // gives no workers.
  if (Threads == 0) Threads = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = std::min<std::size_t>(Threads, items_.size());
  for (std::size_t w = 0; wanted >= 2 && w < wanted; ++w) {
    std::unique_ptr<TStream> stream;
    try {
      stream = Reader.OpenAnotherHandle();
    } catch (const std::exception&) {
      // The batch's own handle still reads it.
    }
    // The workers already made are kept, and serve if there are at least two.
    if (!stream) break;
    workers_.push_back(std::make_unique<TWorker>(*this, Reader.GetPlatform(), Reader.NameSettings(),
                                                 std::move(stream)));
  }
  if (workers_.size() < 2) {
    workers_.clear();
    items_.clear();
  }
  // Sized before a thread starts and not resized afterwards, so workers can write to separate
  // elements without a lock.
  results_.resize(items_.size());
  MakeChunks();
  // Started last, because a worker reads the runs, results and flags at once.
  for (const std::unique_ptr<TWorker>& worker : workers_)
    threads_.emplace_back([w = worker.get()] { w->Run(); });
}

TZATestAhead::~TZATestAhead() {
  // Workers see this between runs, and within an item when the decoder reports progress, so the
  // joins need not wait for the remaining runs.
  stop_ = true;
  for (std::thread& thread : threads_) thread.join();
}

void TZATestAhead::MakeChunks() {
  // Small enough that the workers share the work evenly to its end.
  constexpr std::size_t kChunkItems = 64;
  constexpr int64_t kChunkBytes = 1 << 20;
  std::size_t items = 0;
  int64_t bytes = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items == 0) chunkStarts_.push_back(i);
    bytes += dir_.CDir.GetItemPtr(items_[i]).UncompressedSize();
    // The item that reaches a limit still belongs to its run: 150 empty items give starts 0, 64
    // and 128, with 150 as the end mark, while a first item of 3 MiB is a run by itself.
    if (++items == kChunkItems || bytes >= kChunkBytes) items = 0, bytes = 0;
  }
  chunkStarts_.push_back(items_.size());
  chunkDone_ = std::make_unique<std::atomic<bool>[]>(chunkStarts_.size());
}

std::size_t TZATestAhead::IndexOf(int32_t ItemNo) const {
  const auto found = std::lower_bound(items_.begin(), items_.end(), ItemNo);
  return found != items_.end() && *found == ItemNo
             ? static_cast<std::size_t>(found - items_.begin())
             : items_.size();
}

bool TZATestAhead::Takes(int32_t ItemNo) const { return IndexOf(ItemNo) < items_.size(); }

TDecodeOutcome TZATestAhead::Take(int32_t ItemNo) {
  const std::size_t index = IndexOf(ItemNo);
  // The run is the last one that starts at or before index: with starts 0, 64, 128 and the end
  // mark 150, index 64 finds 128 at position 2, and so run 1.
  const std::size_t chunk = static_cast<std::size_t>(
      std::upper_bound(chunkStarts_.begin(), chunkStarts_.end(), index) - chunkStarts_.begin() - 1);
  std::atomic<bool>& done = chunkDone_[chunk];
  // The acquire pairs with the release in Finish: once the flag reads true, the results of the
  // whole run are visible here.
  if (!done.load(std::memory_order_acquire)) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A worker has taken the run, or will: it ends in a bounded time.
    finished_.wait(lock, [&] { return done.load(std::memory_order_acquire); });
  }
  TResult& result = results_[index];
  // The exchange empties the stored pointer, so the result does not keep the exception alive after
  // it is raised.
  if (result.Error) std::rethrow_exception(std::exchange(result.Error, nullptr));
  return result.Outcome;
}

void TZATestAhead::Finish(std::size_t Chunk) {
  chunkDone_[Chunk].store(true, std::memory_order_release);
  // Taking the lock orders this after a waiter's check of the flag, so the
  // wake-up cannot fall between its check and its wait.
  { const std::lock_guard<std::mutex> lock(mutex_); }
  finished_.notify_all();
}

}  // namespace morvane
