#include "platform/temporary_name.h"

#include <atomic>
#include <cstdint>
#include <random>

namespace morvane {

namespace {

// SplitMix64's finaliser: consecutive inputs give unrelated outputs.
uint64_t Mixed(uint64_t value) {
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
  return value ^ (value >> 31);
}

uint64_t Seed() {
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

}  // namespace

std::string NewTemporaryName() {
  static const uint64_t seed = Seed();
  static std::atomic<uint64_t> counter{0};
  // Twelve digits keep 48 bits of the mix; the rare repeat is met by the
  // caller, whose creation never takes an existing name.
  uint64_t digits = Mixed(seed + counter.fetch_add(1, std::memory_order_relaxed));
  std::string name(kTemporaryPrefix);
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < kTemporaryDigits; ++i, digits >>= 4) name.push_back(kHex[digits & 0xF]);
  name.append(kTemporarySuffix);
  return name;
}

}  // namespace morvane
