#pragma once
// Wiping and constant-time building blocks used by every engine.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vorn {

// explicit_bzero is a call the optimiser must keep.
void secure_wipe(void* p, size_t n) noexcept;

template <class T>
inline void wipe_object(T& obj) noexcept {
  static_assert(std::is_trivially_copyable_v<T>);
  secure_wipe(&obj, sizeof obj);
}

// Wipes the object when the scope ends, on every return path.
template <class T>
class WipeOnExit {
 public:
  explicit WipeOnExit(T& obj) : obj_(obj) {}
  ~WipeOnExit() { wipe_object(obj_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  T& obj_;
};

// Branch-free helpers. The value barrier keeps the compiler from turning
// mask arithmetic back into branches.
template <class T>
inline T value_barrier(T v) noexcept {
  __asm__("" : "+r"(v));
  return v;
}

// 0 when the ranges are equal, 1 otherwise; time depends on n only.
inline int ct_memcmp_bool(const uint8_t* a, const uint8_t* b, size_t n) noexcept {
  uint8_t acc = 0;
  for (size_t i = 0; i < n; i++) acc |= static_cast<uint8_t>(a[i] ^ b[i]);
  uint32_t x = value_barrier(static_cast<uint32_t>(acc));
  return static_cast<int>((0u - x) >> 31);
}

// out = flag ? a : b per byte, with flag 0 or 1 (any nonzero taken as 1 by
// the caller before).
inline void ct_select_bytes(uint8_t* out, const uint8_t* a, const uint8_t* b, size_t n,
                            uint8_t mask) noexcept {
  mask = value_barrier(mask);
  for (size_t i = 0; i < n; i++) out[i] = static_cast<uint8_t>((a[i] & mask) | (b[i] & ~mask));
}

}  // namespace vorn
