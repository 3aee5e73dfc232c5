// TMutex, TMutexLock and TCondVar: std::mutex, its scoped lock and
// std::condition_variable, annotated so that clang's thread-safety analysis
// can check the fields GUARDED_BY a TMutex (it does not take libstdc++'s
// std::mutex for a lock).
#pragma once

#include <condition_variable>
#include <mutex>

#include "base/thread_annotations.h"

namespace morvane {

class CAPABILITY("mutex") TMutex {
 public:
  TMutex() = default;
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class TCondVar;
  std::mutex mutex_;
};

// Holds Mutex from its construction to its destruction.
class SCOPED_CAPABILITY TMutexLock {
 public:
  explicit TMutexLock(TMutex& Mutex) ACQUIRE(Mutex) : mutex_(Mutex) { mutex_.Lock(); }
  ~TMutexLock() RELEASE() { mutex_.Unlock(); }
  TMutexLock(const TMutexLock&) = delete;
  TMutexLock& operator=(const TMutexLock&) = delete;

 private:
  TMutex& mutex_;
};

class TCondVar {
 public:
  // Lets Mutex go until a notification (or a spurious wake-up) and takes it
  // again: callers wait in a loop on what Mutex guards, which the analysis
  // then sees read with Mutex held.
  void Wait(TMutex& Mutex) REQUIRES(Mutex) {
    std::unique_lock<std::mutex> lock(Mutex.mutex_, std::adopt_lock);
    condition_.wait(lock);
    lock.release();
  }
  void NotifyAll() { condition_.notify_all(); }
  void NotifyOne() { condition_.notify_one(); }

 private:
  std::condition_variable condition_;
};

}  // namespace morvane
