#include "archive/extract/decode_ahead.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "archive/crypto/aes_keys.h"
#include "archive/decode/decoder_events.h"
#include "archive/decode/method_decompressors.h"
#include "archive/directory/dir_manager.h"
#include "archive/directory/zip_records.h"
#include "archive/extract/indexed_decode.h"
#include "archive/reader/archive_reader.h"
#include "archive/select/selection.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"
#include "morvane/za_methods.h"

namespace morvane {

namespace {

bool IsEncrypted(const TDirItem& Item) {
  return (Item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0;
}

// An extraction's item that a worker decodes into memory for the batch to
// write: one that is compressed or encrypted. A stored item only copies, as
// fast as the batch writes it: holding it in memory would add a copy.
bool IsWorthHolding(const TDirItem& Item) {
  return (IsEncrypted(Item) || Item.CompressionMethod != kMethodStored) &&
         Item.UncompressedSize() <= TZADecodeAhead::kMaxItemBytes;
}

}  // namespace

// One worker: its own handle on the archive, given to the decoder as the
// archive's source, and the answers to the decoder's events, which ask
// nobody.
class TZADecodeAhead::TWorker final : public TZAArchiveSource, private TZADecoderEvents {
 public:
  TWorker(TZADecodeAhead& Owner, Platform& APlatform, const TNameSettings& Names,
          std::unique_ptr<TStream> Stream)
      : owner_(Owner), platform_(APlatform), names_(Names), stream_(std::move(Stream)) {}

  // Decodes the next run nobody has taken until none is left.
  void Run() {
    while (const std::optional<std::size_t> chunk = owner_.NextChunk()) {
      for (std::size_t i = owner_.chunkStarts_[*chunk]; i < owner_.chunkStarts_[*chunk + 1]; ++i)
        Decode(i);
      owner_.Finish(*chunk);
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
    throw EZAException(neVolumeRequestCancelled, nullptr);
  }

 private:
  void Decode(std::size_t Index) {
    TResult& result = owner_.results_[Index];
    const int32_t itemNo = owner_.items_[Index];
    if (IsEncrypted(owner_.dir_.CDir.GetItemPtr(itemNo)))
      result.Password = owner_.PasswordInForce(password_);
    TNullStream discard;
    TStream* dest = &discard;
    if (owner_.extract_) {
      result.Decoded.Data = owner_.Room(owner_.dir_.CDir.GetItemPtr(itemNo).UncompressedSize());
      dest = result.Decoded.Data.get();
    }
    try {
      result.Decoded.Outcome =
          DecodeIndexedItem(*this, owner_.dir_, itemNo, *dest, decompressors_, *this, 0, 0);
      result.Decoded.Size = dest->Position();
    } catch (...) {
      result.Error = std::current_exception();
    }
  }

  // --- TZADecoderEvents ---
  void ItemProgress(const TDirItem&, int64_t, int64_t, bool& Cancel) override {
    Cancel = owner_.stop_;
  }
  bool WriteWithDiskFull(TStream& Dest, const void* Data, int64_t Count) override {
    return Dest.Write(Data, Count) == Count;
  }
  std::string& Password() override { return password_; }
  bool PasswordEventSuppressed() const override { return false; }
  // Whoever would be asked is on the batch's thread: the item goes back
  // there, skipped here.
  bool AskPassword(const TDirItem&) override { return false; }
  TAesKeyCache& AesKeyCache() override { return keys_; }

  TZADecodeAhead& owner_;
  Platform& platform_;
  const TNameSettings& names_;
  std::unique_ptr<TStream> stream_;
  TMethodDecompressors decompressors_;
  std::string password_;
  TAesKeyCache keys_;
};

TZADecodeAhead::TZADecodeAhead(TZAArchiveReader& Reader, TZAProcessOperation Operation,
                               const TZASelection& Items, unsigned Threads,
                               const std::string& Password)
    : dir_(*Reader.Directory()), extract_(Operation == poExtract), passwords_{Password} {
  for (const int32_t i : Items.Items()) {
    const TDirItem& item = dir_.CDir.GetItemPtr(i);
    if (!item.IsFolder() && (!extract_ || IsWorthHolding(item))) items_.push_back(i);
  }
  if (Threads == 0) Threads = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t wanted = std::min<std::size_t>(Threads, items_.size());
  for (std::size_t w = 0; wanted >= 2 && w < wanted; ++w) {
    std::unique_ptr<TStream> stream;
    try {
      stream = Reader.OpenAnotherHandle();
    } catch (const std::exception&) {
      // The batch's own handle still reads the archive.
    }
    if (!stream) break;
    workers_.push_back(std::make_unique<TWorker>(*this, Reader.GetPlatform(), Reader.NameSettings(),
                                                 std::move(stream)));
  }
  if (workers_.size() < 2) {
    workers_.clear();
    items_.clear();
  }
  results_.resize(items_.size());
  mostHeldBytes_ = kBytesPerWorker * static_cast<int64_t>(workers_.size());
  MakeChunks();
  try {
    for (const std::unique_ptr<TWorker>& worker : workers_)
      threads_.emplace_back([w = worker.get()] { w->Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: the batch decodes every item itself.
    Stop();
    items_.clear();
  }
}

TZADecodeAhead::~TZADecodeAhead() { Stop(); }

void TZADecodeAhead::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  room_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void TZADecodeAhead::MakeChunks() {
  // Small enough that the workers share the work evenly to its end.
  constexpr std::size_t kChunkItems = 64;
  constexpr int64_t kChunkBytes = 1 << 20;
  std::size_t items = 0;
  int64_t bytes = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items == 0) chunkStarts_.push_back(i);
    // A declared size is the archive's word: clamped, no sum can overflow.
    bytes +=
        std::clamp<int64_t>(dir_.CDir.GetItemPtr(items_[i]).UncompressedSize(), 0, kChunkBytes);
    if (++items == kChunkItems || bytes >= kChunkBytes) items = 0, bytes = 0;
  }
  chunkStarts_.push_back(items_.size());
  chunkDone_ = std::make_unique<std::atomic<bool>[]>(chunkStarts_.size());
}

std::size_t TZADecodeAhead::IndexOf(int32_t ItemNo) const {
  const auto found = std::lower_bound(items_.begin(), items_.end(), ItemNo);
  return found != items_.end() && *found == ItemNo
             ? static_cast<std::size_t>(found - items_.begin())
             : items_.size();
}

std::size_t TZADecodeAhead::ChunkOf(std::size_t Index) const {
  return static_cast<std::size_t>(
      std::upper_bound(chunkStarts_.begin(), chunkStarts_.end(), Index) - chunkStarts_.begin() - 1);
}

bool TZADecodeAhead::Takes(int32_t ItemNo) const { return IndexOf(ItemNo) < items_.size(); }

std::optional<std::size_t> TZADecodeAhead::NextChunk() {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] { return stop_ || heldBytes_ <= mostHeldBytes_; });
  if (stop_ || nextChunk_ + 1 >= chunkStarts_.size()) return std::nullopt;
  return nextChunk_++;
}

void TZADecodeAhead::Finish(std::size_t Chunk) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = chunkStarts_[Chunk]; i < chunkStarts_[Chunk + 1]; ++i) {
      std::unique_ptr<TMemoryStream>& data = results_[i].Decoded.Data;
      if (!data) continue;
      // The batch went past the item while it was being decoded.
      if (i < dropped_)
        data.reset();
      else
        heldBytes_ += data->DataSize();
    }
    chunkDone_[Chunk].store(true, std::memory_order_release);
  }
  finished_.notify_all();
}

void TZADecodeAhead::DropBefore(std::size_t Index) {
  for (std::size_t i = dropped_; i < Index; ++i) {
    std::unique_ptr<TMemoryStream>& data = results_[i].Decoded.Data;
    // A run still being decoded drops its own when it is done.
    if (!data || !chunkDone_[ChunkOf(i)].load(std::memory_order_acquire)) continue;
    heldBytes_ -= data->DataSize();
    data.reset();
  }
  dropped_ = std::max(dropped_, Index);
}

TZADecodeAhead::TResult TZADecodeAhead::TakeHeld(std::size_t Index, const std::atomic<bool>& Done) {
  std::unique_lock<std::mutex> lock(mutex_);
  DropBefore(Index);
  room_.notify_all();
  // A worker has taken the run, or will once there is room, which the
  // batch has just made: it ends in a bounded time.
  finished_.wait(lock, [&] { return Done.load(std::memory_order_acquire); });
  TResult result = std::move(results_[Index]);
  if (result.Decoded.Data) heldBytes_ -= result.Decoded.Data->DataSize();
  dropped_ = Index + 1;
  lock.unlock();
  room_.notify_all();
  return result;
}

std::optional<TZADecodeAhead::TDecoded> TZADecodeAhead::Take(int32_t ItemNo,
                                                             const std::string& Password) {
  const std::size_t index = IndexOf(ItemNo);
  const std::atomic<bool>& done = chunkDone_[ChunkOf(index)];
  TResult result;
  if (extract_) {
    result = TakeHeld(index, done);
  } else if (done.load(std::memory_order_acquire)) {
    // A test holds no bytes: nothing to count or drop, and the results of a
    // run done are the batch's to read. The common case takes no lock.
    result = std::move(results_[index]);
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [&] { return done.load(std::memory_order_acquire); });
    result = std::move(results_[index]);
  }
  // Only the batch's thread adds passwords: it reads them without the lock.
  const bool otherPassword =
      result.Password != kNoPassword && passwords_[result.Password] != Password;
  // Decoded with a password no longer in force, or one that failed: the
  // batch's thread decodes it again, asking whom it asks.
  if (otherPassword) return std::nullopt;
  if (result.Error) std::rethrow_exception(result.Error);
  if (result.Decoded.Outcome.Skipped) return std::nullopt;
  return std::move(result.Decoded);
}

std::unique_ptr<TMemoryStream> TZADecodeAhead::Room(int64_t Bytes) {
  std::unique_ptr<TMemoryStream> room;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
      room = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!room) room = std::make_unique<TMemoryStream>();
  // The declared size at once: growing by doubling would copy and fault in
  // the bytes again and again.
  room->SetSize(Bytes);
  room->SetPosition(0);
  return room;
}

void TZADecodeAhead::Recycle(std::unique_ptr<TMemoryStream> Data) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // As many as the workers can fill while the batch writes one.
  if (spare_.size() < 2 * workers_.size()) spare_.push_back(std::move(Data));
}

void TZADecodeAhead::UsePassword(const std::string& Password) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (Password != passwords_.back()) passwords_.push_back(Password);
}

uint32_t TZADecodeAhead::PasswordInForce(std::string& Password) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Password = passwords_.back();
  return static_cast<uint32_t>(passwords_.size() - 1);
}

}  // namespace morvane
