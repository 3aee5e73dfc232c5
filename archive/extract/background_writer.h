// TZABackgroundWriter: a stream that writes what it takes to a target stream
// on a thread of its own, so that a large item's decoding and the writing
// of its bytes overlap. Bytes written are copied into one of kBuffers
// buffers of kBufferSize bytes, which the thread writes out in order: at
// most kBuffers * kBufferSize bytes are held.
//
// It only appends, from where the target stands. When the target takes
// fewer bytes than given (a full disk), the writing stops: writes take
// nothing until one finds the target taking the rest again, and Finish says
// whether every byte is in. A full disk is thus learned a few buffers after
// the bytes that did not fit were decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "morvane/streams.h"

namespace morvane {

class TZABackgroundWriter final : public TStream {
 public:
  static constexpr std::size_t kBuffers = 4;
  static constexpr int64_t kBufferSize = 1 << 20;

  // Target must outlive the writer. Throws std::system_error when no
  // thread can be started.
  explicit TZABackgroundWriter(TStream& Target);
  // Writes what is left and waits for the thread.
  ~TZABackgroundWriter() override;

  // Takes all of Buffer, or nothing while the target takes no more.
  int64_t Write(const void* Buffer, int64_t Count) override EXCLUDES(mutex_);
  int64_t Read(void*, int64_t) override { return 0; }
  // The position is the bytes taken; a seek anywhere else is refused.
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t) override;
  // Waits until every byte taken is written; false when the target took
  // fewer (each call tries the rest again).
  bool Finish() EXCLUDES(mutex_);

 private:
  // A buffer written out or being filled, with the bytes in it.
  struct TBuffer {
    std::unique_ptr<unsigned char[]> Bytes;
    int64_t Size = 0;
  };

  void Run() EXCLUDES(mutex_);
  // Hands the buffer being filled to the thread and takes a free one,
  // waiting for one while all are queued.
  void Hand() EXCLUDES(mutex_);
  // The target takes the rest of what it failed to take, on the calling
  // thread: whether it did.
  bool Retry() REQUIRES(mutex_);

  TStream& target_;
  int64_t taken_ = 0;
  // Filled by the writing side, touched by no other thread until handed.
  TBuffer filling_;

  TMutex mutex_;
  TCondVar queued_;  // a buffer was queued, or the writer ends
  TCondVar freed_;   // a buffer was written out, or the writing stopped
  std::deque<TBuffer> queue_ GUARDED_BY(mutex_);
  std::vector<TBuffer> free_ GUARDED_BY(mutex_);
  // The thread is writing a buffer it took from the queue.
  bool busy_ GUARDED_BY(mutex_) = false;
  // The target took fewer bytes: what is left of the buffer it failed on.
  bool failed_ GUARDED_BY(mutex_) = false;
  TBuffer unwritten_ GUARDED_BY(mutex_);
  int64_t unwrittenFrom_ GUARDED_BY(mutex_) = 0;
  bool ending_ GUARDED_BY(mutex_) = false;
  std::thread thread_;
};

}  // namespace morvane
