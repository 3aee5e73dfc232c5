/*
 * A recursive lock over a pthread mutex: its holder may Enter again, and others wait until Leave
 * has matched each Enter.
 */
#include <pthread.h>

#include "morvane/platform.h"

namespace morvane {

struct CriticalSection::Impl {
  Impl() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  ~Impl() { pthread_mutex_destroy(&mutex); }

  pthread_mutex_t mutex;
};

CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) {}

// Defaulted here because unique_ptr can delete Impl only where its type is complete.
CriticalSection::~CriticalSection() = default;

void CriticalSection::Enter() { pthread_mutex_lock(&impl_->mutex); }

void CriticalSection::Leave() { pthread_mutex_unlock(&impl_->mutex); }

}  // namespace morvane
