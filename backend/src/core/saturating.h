// Sums of byte counts. A sum too large for 64 bits stays at the largest
// value rather than wrapping round to a small one: sparse files can claim
// up to 2^63 - 1 bytes each, and a figure that wrapped would understate what
// a folder holds. Pure functions; any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace vornix {

inline constexpr uint64_t kMaxBytes = UINT64_MAX;

// a + b, or kMaxBytes when that does not fit.
constexpr uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? kMaxBytes : sum;
}

// a x b, or kMaxBytes when that does not fit.
constexpr uint64_t SaturatingMul(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? kMaxBytes : product;
}

// Adds `b` to `*sum` the same way, for a sum kept by several threads;
// returns the new value.
inline uint64_t SaturatingAdd(std::atomic<uint64_t>* sum, uint64_t b,
                              std::memory_order order = std::memory_order_seq_cst) {
  uint64_t now = sum->load(std::memory_order_relaxed);
  while (
      !sum->compare_exchange_weak(now, SaturatingAdd(now, b), order, std::memory_order_relaxed)) {
  }
  return SaturatingAdd(now, b);
}

}  // namespace vornix
