#include "platform/win32/windows_api.h"
#include "morvane/platform.h"

namespace morvane {

// A critical section may be entered again by the thread that holds it.
struct CriticalSection::Impl {
  Impl() { ::InitializeCriticalSection(&section); }
  ~Impl() { ::DeleteCriticalSection(&section); }

  CRITICAL_SECTION section;
};

CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) {}

CriticalSection::~CriticalSection() = default;

void CriticalSection::Enter() { ::EnterCriticalSection(&impl_->section); }

void CriticalSection::Leave() { ::LeaveCriticalSection(&impl_->section); }

}  // namespace morvane
