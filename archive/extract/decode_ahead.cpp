#include "archive/extract/decode_ahead.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include "archive/crypto/aes_crypto_transform.h"
#include "archive/crypto/aes_keys.h"
#include "archive/decode/decoder_events.h"
#include "archive/decode/method_decompressors.h"
#include "archive/directory/dir_manager.h"
#include "archive/directory/zip_records.h"
#include "archive/extract/file_system_sink.h"
#include "archive/extract/indexed_decode.h"
#include "archive/reader/archive_reader.h"
#include "morvane/streams.h"
#include "morvane/za_const.h"
#include "morvane/za_except.h"

namespace morvane {

namespace {

constexpr std::size_t kNobody = SIZE_MAX;
// What the batch waits for when the window is full of items that workers
// still decode after the batch gave them up.
constexpr std::size_t kRoom = SIZE_MAX - 1;

bool IsEncrypted(const TDirItem& Item) {
  return (Item.CentralDir.genPurposeFlag & kFlagEncrypted) != 0;
}

// What an item costs a worker and the batch, in nanoseconds of this
// machine's kind, roughly: a worker decodes (inflate about a byte a
// nanosecond, a copy five, the classic cipher a byte in eight, an AES key
// derivation a quarter of a millisecond) and, extracting, makes its
// temporary; the batch hears and commits it (a rename).
double WorkerCost(const TDirItem& Item, bool Extract) {
  double cost = Extract ? 8000 : 1000;
  const double bytes = static_cast<double>(std::max<int64_t>(Item.UncompressedSize(), 0));
  cost += Item.CompressionMethod == kMethodStored ? bytes / 5 : bytes;
  if (IsEncrypted(Item)) {
    const double packed = static_cast<double>(std::max<int64_t>(Item.CompressedSize(), 0));
    cost += AesStrength(Item.ZAEncryptionAlgorithm) != 0 ? 250000 + packed : 8 * packed;
  }
  return cost;
}

// The workers that keep the batch busy: enough to decode twice as fast as
// the batch takes the items in. More would only vie with the batch for the
// folders, the disk and the processors (50,000 small files extract faster
// on three workers than on fifteen).
std::size_t WorkersWorthIt(const TZADirectory& Dir, const std::vector<int32_t>& Items,
                           bool Extract) {
  double workers = 0;
  for (const int32_t i : Items) workers += WorkerCost(Dir.CDir.GetItemPtr(i), Extract);
  const double batch = static_cast<double>(Items.size()) * (Extract ? 10000 : 1000);
  return batch > 0 ? static_cast<std::size_t>(std::ceil(2 * workers / batch)) : 0;
}

}  // namespace

// One worker: its own handle on the archive, given to the decoder as the
// archive's source, and the answers to the decoder's events, which the
// batch gives at the item's turn.
class TZADecodeAhead::TWorker final : public TZAArchiveSource, private TZADecoderEvents {
 public:
  TWorker(TZADecodeAhead& Owner, Platform& APlatform, const TNameSettings& Names,
          std::unique_ptr<TStream> Stream)
      : owner_(Owner), platform_(APlatform), names_(Names), stream_(std::move(Stream)) {}

  // Decodes the next run nobody has taken until none is left.
  void Run() {
    while (const std::optional<TRun> run = owner_.NextRun()) {
      base_ = run->Base;
      for (std::size_t i = run->First; i < run->Last; ++i) Decode(i);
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
    TSlot& slot = owner_.SlotOf(Index);
    // The batch may have taken the item, or passed it.
    if (!owner_.Move(Index, kFree, kWorking)) return;
    index_ = Index;
    slot_ = &slot;
    const int32_t itemNo = owner_.items_[Index];
    const TDirItem& item = owner_.dir_.CDir.GetItemPtr(itemNo);
    TNullStream discard;
    TStream* dest = &discard;
    if (owner_.extract_) {
      slot.Staged = owner_.options_.Sink->Stage(base_, item);
      if (!slot.Staged) return owner_.Finish(Index, kDeclined);
      dest = &slot.Staged->Bytes();
    }
    slot.Begun.store(true);
    owner_.WakeBatchFor(Index);
    encrypted_ = IsEncrypted(item);
    negotiatedTold_ = false;
    if (encrypted_) password_ = owner_.PasswordInForce();
    try {
      slot.Outcome =
          DecodeIndexedItem(*this, owner_.dir_, itemNo, *dest, decompressors_, *this, 0, 0);
      const bool whole = !slot.Outcome.Skipped && !slot.Outcome.Cancelled;
      if (owner_.extract_ && owner_.options_.FinishStaged && whole)
        slot.Staged->Finish(
            platform_, owner_.options_.SetAttributes ? &item.CentralDir.externalAttr : nullptr);
    } catch (...) {
      slot.Error = std::current_exception();
    }
    if (encrypted_) slot.DecodedWith = password_;
    owner_.Finish(Index, kDone);
  }

  // --- TZADecoderEvents ---
  // The batch learns which password an encrypted item was decoded with
  // before its first progress, so that it can decline the item in time.
  void ItemProgress(const TDirItem&, int64_t Done, int64_t Total, bool& Cancel) override {
    if (owner_.options_.ReportProgress) {
      if (encrypted_ && !negotiatedTold_) {
        owner_.Report(index_, {.Kind = TReport::kNegotiated, .Password = password_}, false);
        negotiatedTold_ = true;
      }
      owner_.Report(index_, {.Kind = TReport::kProgress, .Done = Done, .Total = Total}, false);
    }
    Cancel = owner_.stop_ || slot_->Cancel;
  }
  TZADiskFullAnswer DiskFull() override {
    const std::optional<TAnswer> answer = owner_.Report(index_, {.Kind = TReport::kDiskFull}, true);
    return answer ? answer->DiskFull : TZADiskFullAnswer::kCancel;
  }
  std::string& Password() override { return password_; }
  bool PasswordEventSuppressed() const override { return false; }
  bool AskPassword(const TDirItem&) override {
    const std::optional<TAnswer> answer =
        owner_.Report(index_, {.Kind = TReport::kPassword, .Password = password_}, true);
    if (!answer || !answer->Password) return false;
    password_ = *answer->Password;
    return true;
  }
  TAesKeyCache& AesKeyCache() override { return keys_; }

  TZADecodeAhead& owner_;
  Platform& platform_;
  const TNameSettings& names_;
  std::unique_ptr<TStream> stream_;
  TMethodDecompressors decompressors_;
  TAesKeyCache keys_;
  std::u16string base_;
  // The item being decoded.
  std::size_t index_ = 0;
  TSlot* slot_ = nullptr;
  bool encrypted_ = false;
  bool negotiatedTold_ = false;
  std::string password_;
};

// --- The claim --------------------------------------------------------------------

TZADecodeAhead::TClaim::TClaim(TClaim&& Other) noexcept
    : owner_(std::exchange(Other.owner_, nullptr)), index_(Other.index_) {}

TZADecodeAhead::TClaim::~TClaim() {
  if (owner_) owner_->Drop(index_);
}

TZAStagedOutput& TZADecodeAhead::TClaim::Staged() { return *owner_->SlotOf(index_).Staged; }

std::optional<TDecodeOutcome> TZADecodeAhead::TClaim::Hear(TZADecoderEvents& Batch) {
  return owner_->Hear(index_, Batch);
}

std::unique_ptr<TZAStagedOutput> TZADecodeAhead::TClaim::TakeStaged() {
  return std::move(owner_->SlotOf(index_).Staged);
}

bool TZADecodeAhead::TClaim::DecodedIntactWith(const std::string& Password) {
  return owner_->DecodedIntactWith(index_, Password);
}

// --- The decode-ahead -----------------------------------------------------------

TZADecodeAhead::TZADecodeAhead(TZAArchiveReader& Reader, TZAProcessOperation Operation,
                               std::vector<int32_t> Items, const std::string& Password,
                               const TZAAheadOptions& Options)
    : dir_(*Reader.Directory()),
      options_(Options),
      extract_(Operation == poExtract),
      window_(extract_ ? kExtractWindow : kTestWindow),
      items_(std::move(Items)),
      slots_(std::make_unique<TSlot[]>(window_)),
      waitingFor_(kNobody) {
  {
    const TMutexLock lock(mutex_);
    talk_.resize(window_);
    passwords_.push_back(Password);
  }
  for (std::size_t i = 0; i < window_; ++i) slots_[i].State = Tagged(i, kFree);
  const unsigned threads = Options.Threads == 0 ? UsableProcessors() : Options.Threads;
  const std::size_t wanted =
      std::min({std::size_t{threads}, items_.size(), WorkersWorthIt(dir_, items_, extract_)});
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
    const TMutexLock lock(mutex_);
    stop_ = true;
    for (std::size_t i = 0; i < window_; ++i) slots_[i].Cancel = true;
  }
  workerWakes_.NotifyAll();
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
    // A declared size is the archive's word: clamped, no sum can overflow.
    bytes +=
        std::clamp<int64_t>(dir_.CDir.GetItemPtr(items_[i]).UncompressedSize(), 0, kChunkBytes);
    if (++items == kChunkItems || bytes >= kChunkBytes || i + 1 == items_.size()) {
      chunkEnds_.push_back(i + 1);
      items = 0;
      bytes = 0;
    }
  }
}

std::size_t TZADecodeAhead::IndexOf(int32_t ItemNo) const {
  const auto found = std::lower_bound(items_.begin(), items_.end(), ItemNo);
  return found != items_.end() && *found == ItemNo
             ? static_cast<std::size_t>(found - items_.begin())
             : items_.size();
}

bool TZADecodeAhead::Takes(int32_t ItemNo) const { return IndexOf(ItemNo) < items_.size(); }

void TZADecodeAhead::StageIn(const std::u16string& Base) {
  {
    const TMutexLock lock(mutex_);
    if (stagingBase_) return;
    stagingBase_ = Base;
  }
  workerWakes_.NotifyAll();
}

void TZADecodeAhead::UsePassword(const std::string& Password) {
  {
    const TMutexLock lock(mutex_);
    if (Password == passwords_.back()) return;
    passwords_.push_back(Password);
  }
  workerWakes_.NotifyAll();
}

// --- The workers' side ------------------------------------------------------------

std::optional<TZADecodeAhead::TRun> TZADecodeAhead::NextRun() {
  const TMutexLock lock(mutex_);
  for (;;) {
    if (stop_ || next_ >= items_.size()) return std::nullopt;
    if ((!extract_ || stagingBase_) && Room() >= std::min(Resume(), items_.size() - next_)) break;
    workerWakes_.Wait(mutex_);
  }
  TRun run;
  run.First = next_;
  const std::size_t chunkEnd = *std::upper_bound(chunkEnds_.begin(), chunkEnds_.end(), next_);
  run.Last = std::min(chunkEnd, released_ + window_);
  if (stagingBase_) run.Base = *stagingBase_;
  next_ = run.Last;
  return run;
}

void TZADecodeAhead::Finish(std::size_t Index, TState Outcome) {
  if (Move(Index, kWorking, Outcome)) {
    WakeBatchFor(Index);
    return;
  }
  // The batch gave the item up while it was being decoded. Its output goes
  // before the lock is taken: removing it is a system call.
  SlotOf(Index).Staged.reset();
  const TMutexLock lock(mutex_);
  Release(Index);
}

void TZADecodeAhead::WakeBatchFor(std::size_t Index) {
  // Seen by the batch before it waits, or it sees the item moved on: both
  // are sequentially consistent.
  if (waitingFor_.load() != Index) return;
  const TMutexLock lock(mutex_);
  batchWakes_.NotifyAll();
}

std::optional<TZADecodeAhead::TAnswer> TZADecodeAhead::Report(std::size_t Index, TReport AReport,
                                                              bool Waits) {
  const TMutexLock lock(mutex_);
  TTalk& talk = talk_[Index % window_];
  const TSlot& slot = SlotOf(Index);
  const bool password = AReport.Kind == TReport::kPassword;
  talk.Reports.push_back(std::move(AReport));
  if (waitingFor_.load() == Index) batchWakes_.NotifyAll();
  if (!Waits) return std::nullopt;
  for (;;) {
    if (talk.Answer) {
      TAnswer answer = std::move(*talk.Answer);
      talk.Answer.reset();
      return answer;
    }
    if (stop_ || slot.Cancel) return std::nullopt;
    // A password put in force since this one failed is tried at once: the
    // item's turn may be far.
    if (password && !talk.Turn && passwords_.back() != talk.Reports.back().Password) {
      talk.Reports.pop_back();
      return TAnswer{.Password = passwords_.back()};
    }
    workerWakes_.Wait(mutex_);
  }
}

std::string TZADecodeAhead::PasswordInForce() {
  const TMutexLock lock(mutex_);
  return passwords_.back();
}

// --- The batch's side -------------------------------------------------------------

void TZADecodeAhead::Release(std::size_t Index) {
  talk_[Index % window_].Released = true;
  const std::size_t before = released_;
  while (released_ < batchAt_ && talk_[released_ % window_].Released) {
    TSlot& slot = SlotOf(released_);
    slot.Staged.reset();
    slot.Error = nullptr;
    slot.Outcome = {};
    slot.DecodedWith.clear();
    slot.Cancel = false;
    slot.Begun = false;
    slot.State = Tagged(released_ + window_, kFree);
    talk_[released_ % window_] = TTalk();
    ++released_;
  }
  if (released_ == before) return;
  // Workers wait for room for a run, not for each item.
  if (Room() >= Resume()) workerWakes_.NotifyAll();
  if (waitingFor_.load() == kRoom) batchWakes_.NotifyAll();
}

void TZADecodeAhead::PassTo(std::size_t Index) {
  const std::size_t end = std::min(Index, released_ + window_);
  for (std::size_t i = std::max(batchAt_, released_); i < end; ++i) {
    if (Move(i, kWorking, kAbandoned)) {
      // Its worker releases it once it stops.
      SlotOf(i).Cancel = true;
    } else {
      // Free, which no worker may take now, or done.
      Move(i, kFree, kBatch);
      talk_[i % window_].Released = true;
    }
  }
  batchAt_ = std::max(batchAt_, end);
  next_ = std::max(next_, batchAt_);
}

std::optional<TZADecodeAhead::TClaim> TZADecodeAhead::Claim(int32_t ItemNo) {
  const std::size_t index = IndexOf(ItemNo);
  if (index >= items_.size()) return std::nullopt;
  const TMutexLock lock(mutex_);
  // Workers that stop for the items given up make room for this one.
  for (;;) {
    PassTo(index);
    if (index < released_ + window_) break;
    waitingFor_ = kRoom;
    batchWakes_.Wait(mutex_);
    waitingFor_ = kNobody;
  }
  TSlot& slot = SlotOf(index);
  // An item no worker was given is the batch's; one in a worker's run is
  // started soon, the worker going through its run as the batch does.
  const bool given = index < next_;
  batchAt_ = index + 1;
  next_ = std::max(next_, batchAt_);
  if ((!given && Move(index, kFree, kBatch)) || StateOf(index) == kDeclined) {
    Release(index);
    return std::nullopt;
  }
  // Its output is staged (or its test begun) right after a worker takes it.
  waitingFor_ = index;
  while (StateOf(index) == kFree || (!slot.Begun.load() && StateOf(index) == kWorking))
    batchWakes_.Wait(mutex_);
  waitingFor_ = kNobody;
  if (StateOf(index) == kDeclined) {
    Release(index);
    return std::nullopt;
  }
  return TClaim(*this, index);
}

std::optional<TDecodeOutcome> TZADecodeAhead::Hear(std::size_t Index, TZADecoderEvents& Batch) {
  TSlot& slot = SlotOf(Index);
  const TDirItem& item = dir_.CDir.GetItemPtr(items_[Index]);
  bool cancelled = false;
  mutex_.Lock();
  TTalk& talk = talk_[Index % window_];
  talk.Turn = true;
  for (;;) {
    if (talk.Heard < talk.Reports.size()) {
      const TReport report = std::move(talk.Reports[talk.Heard++]);
      mutex_.Unlock();
      switch (report.Kind) {
        case TReport::kNegotiated:
          if (report.Password != Batch.Password()) return std::nullopt;
          break;
        case TReport::kProgress:
          if (!cancelled) {
            Batch.ItemProgress(item, report.Done, report.Total, cancelled);
            if (cancelled) slot.Cancel = true;
          }
          break;
        case TReport::kPassword: {
          TAnswer answer;
          if (report.Password != Batch.Password() || Batch.AskPassword(item))
            answer.Password = Batch.Password();
          Give(Index, answer);
          break;
        }
        case TReport::kDiskFull:
          Give(Index, {.DiskFull = Batch.DiskFull()});
          break;
      }
      mutex_.Lock();
      continue;
    }
    waitingFor_ = Index;
    if (StateOf(Index) == kDone) break;
    batchWakes_.Wait(mutex_);
  }
  waitingFor_ = kNobody;
  mutex_.Unlock();
  if (IsEncrypted(item) && slot.DecodedWith != Batch.Password()) return std::nullopt;
  if (slot.Error) std::rethrow_exception(slot.Error);
  return slot.Outcome;
}

bool TZADecodeAhead::DecodedIntactWith(std::size_t Index, const std::string& Password) {
  if (StateOf(Index) != kDone) return false;
  const TSlot& slot = SlotOf(Index);
  {
    const TMutexLock lock(mutex_);
    if (!talk_[Index % window_].Reports.empty()) return false;
  }
  const bool encrypted = IsEncrypted(dir_.CDir.GetItemPtr(items_[Index]));
  return !slot.Error && slot.Outcome.Intact && !slot.Outcome.Skipped && !slot.Outcome.Cancelled &&
         (!encrypted || slot.DecodedWith == Password);
}

void TZADecodeAhead::Give(std::size_t Index, const TAnswer& Answer) {
  {
    const TMutexLock lock(mutex_);
    talk_[Index % window_].Answer = Answer;
  }
  workerWakes_.NotifyAll();
}

void TZADecodeAhead::Drop(std::size_t Index) {
  TSlot& slot = SlotOf(Index);
  if (Move(Index, kWorking, kAbandoned)) {
    // Its worker releases it once it stops, also from an answer it waits for.
    {
      const TMutexLock lock(mutex_);
      slot.Cancel = true;
    }
    workerWakes_.NotifyAll();
    return;
  }
  // The item is the batch's: its output goes before the lock is taken.
  slot.Staged.reset();
  const TMutexLock lock(mutex_);
  Release(Index);
}

}  // namespace morvane
