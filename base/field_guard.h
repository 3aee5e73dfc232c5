// TFieldGuard: gives a variable a value for the guard's lifetime and puts
// the old value back when the scope ends, also when an error leaves it.
#pragma once

#include <utility>

namespace morvane {

template <typename T>
class TFieldGuard {
 public:
  TFieldGuard(T& field, T value) : field_(field), saved_(std::exchange(field, std::move(value))) {}
  ~TFieldGuard() { field_ = std::move(saved_); }
  TFieldGuard(const TFieldGuard&) = delete;
  TFieldGuard& operator=(const TFieldGuard&) = delete;

 private:
  T& field_;
  T saved_;
};

}  // namespace morvane
