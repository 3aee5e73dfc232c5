// The temporary files in progress in the process, readable from a signal
// handler: a fixed table whose slots threads claim and free with atomic
// operations, so that the handler neither locks nor allocates. Made by
// constant initialisation, so that a handler never meets it half-built.
#pragma once

#include <atomic>
#include <cstddef>

namespace morvane {

template <typename Entry, size_t kSlots>
class TemporaryRecord {
  static_assert(std::atomic<int>::is_always_lock_free);

 public:
  // Records entry; returns the slot to give Forget, or -1 when every slot
  // is taken (a signal then leaves that temporary behind).
  int Add(const Entry& entry) noexcept {
    for (size_t i = 0; i < kSlots; ++i) {
      int expected = kFree;
      if (slots_[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
        slots_[i].entry = entry;
        slots_[i].state.store(kFilled, std::memory_order_release);
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  void Forget(int slot) noexcept {
    if (slot >= 0) slots_[slot].state.store(kFree, std::memory_order_release);
  }

  // Calls remove(entry) for each recorded entry; as safe in a signal
  // handler as remove is.
  template <typename Remove>
  void RemoveAll(Remove remove) noexcept {
    for (Slot& slot : slots_) {
      if (slot.state.load(std::memory_order_acquire) == kFilled) remove(slot.entry);
    }
  }

 private:
  enum : int { kFree, kFilling, kFilled };
  struct Slot {
    std::atomic<int> state{kFree};
    Entry entry{};
  };
  Slot slots_[kSlots];
};

// Temporaries open at once that a signal still removes: a batch has one
// output open at a time, so this leaves room for many threads.
constexpr size_t kRecordedTemporaries = 64;

}  // namespace morvane
