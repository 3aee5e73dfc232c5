/*
 * Decouples a producer from a slow target stream by passing buffers between two threads. Write
 * fills filling_ without the lock, Hand queues it when full, and Run writes it out and returns it
 * to free_. A short write sets failed_, which parks the thread until Retry, called from Write or
 * Finish, gets the remainder in.
 */
#include "archive/extract/background_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "morvane/exception.h"

namespace morvane {

TZABackgroundWriter::TZABackgroundWriter(TStream& Target) : target_(Target) {
  {
    const TMutexLock lock(mutex_);
    for (std::size_t i = 0; i < kBuffers; ++i)
      free_.push_back({std::make_unique_for_overwrite<unsigned char[]>(kBufferSize), 0});
    filling_ = std::move(free_.back());
    free_.pop_back();
  }
  // Started last, since Run uses the members set up above at once.
  thread_ = std::thread([this] { Run(); });
}

TZABackgroundWriter::~TZABackgroundWriter() {
  Finish();
  {
    const TMutexLock lock(mutex_);
    ending_ = true;
  }
  queued_.NotifyAll();
  thread_.join();
}

void TZABackgroundWriter::Run() {
  mutex_.Lock();
  for (;;) {
    while (!ending_ && (queue_.empty() || failed_)) queued_.Wait(mutex_);
    if (ending_) break;
    TBuffer buffer = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // Unlocked while writing, so the producer can go on queueing; busy_ tells Finish that an empty
    // queue does not yet mean all is written.
    mutex_.Unlock();
    const int64_t written = target_.Write(buffer.Bytes.get(), buffer.Size);
    mutex_.Lock();
    busy_ = false;
    if (written < buffer.Size) {
      failed_ = true;
      unwrittenFrom_ = std::max<int64_t>(written, 0);
      unwritten_ = std::move(buffer);
    } else {
      buffer.Size = 0;
      free_.push_back(std::move(buffer));
    }
    freed_.NotifyAll();
  }
  mutex_.Unlock();
}

// Runs on the caller's thread while failed_ keeps Run waiting, so the two never write at once, and
// the remainder goes out before the queued buffers.
bool TZABackgroundWriter::Retry() {
  const int64_t left = unwritten_.Size - unwrittenFrom_;
  const int64_t written = target_.Write(unwritten_.Bytes.get() + unwrittenFrom_, left);
  if (written < left) {
    unwrittenFrom_ += std::max<int64_t>(written, 0);
    return false;
  }
  failed_ = false;
  unwritten_.Size = 0;
  free_.push_back(std::move(unwritten_));
  queued_.NotifyAll();
  return true;
}

void TZABackgroundWriter::Hand() {
  const TMutexLock lock(mutex_);
  queue_.push_back(std::move(filling_));
  queued_.NotifyAll();
  while (free_.empty() && !failed_) freed_.Wait(mutex_);
  if (free_.empty()) {
    // Stopped on a full target: the buffers queued wait for a retry.
    filling_ = {std::make_unique_for_overwrite<unsigned char[]>(kBufferSize), 0};
    return;
  }
  filling_ = std::move(free_.back());
  free_.pop_back();
}

int64_t TZABackgroundWriter::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  {
    const TMutexLock lock(mutex_);
    if (failed_ && !Retry()) return 0;
  }
  const auto* bytes = static_cast<const unsigned char*>(Buffer);
  // With 576 bytes of room left, a write of 1000 copies 576, hands the buffer over and puts 424
  // into the next.
  for (int64_t done = 0; done < Count;) {
    const int64_t n = std::min(Count - done, kBufferSize - filling_.Size);
    std::memcpy(filling_.Bytes.get() + filling_.Size, bytes + done, static_cast<std::size_t>(n));
    filling_.Size += n;
    done += n;
    if (filling_.Size == kBufferSize) Hand();
  }
  taken_ += Count;
  return Count;
}

bool TZABackgroundWriter::Finish() {
  if (filling_.Size > 0) Hand();
  const TMutexLock lock(mutex_);
  // A successful retry only clears the failed buffer; those queued behind it must still drain, and
  // may fail in turn.
  for (;;) {
    while (!failed_ && (busy_ || !queue_.empty())) freed_.Wait(mutex_);
    if (!failed_) return true;
    if (!Retry()) return false;
  }
}

int64_t TZABackgroundWriter::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t target = SeekTarget(taken_, Offset, Origin);
  if (target != taken_) throw EWriteError();
  return taken_;
}

void TZABackgroundWriter::SetSize(int64_t) { throw EWriteError(); }

}  // namespace morvane
