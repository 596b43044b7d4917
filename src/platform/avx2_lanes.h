#pragma once
// Register moves shared by the AVX2 routines of both lattice engines; only
// files compiled with -mavx2 include this. Everything has internal linkage,
// as the routines themselves: the linker can then never pick an AVX2 copy
// for code that runs on processors without AVX2.
#include <immintrin.h>

namespace vorn::avx2 {
namespace {

template <class T>
inline __m256i load(const T* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}
template <class T>
inline void store(T* p, __m256i v) {
  _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}

// The last NTT layers pair values Bytes (16, 8 or 4) apart within the 64
// bytes held by x (first 32) and y (last 32). gather puts the first value
// of every pair in lo and its partner in hi; scatter undoes it.
template <int Bytes>
inline void gather(__m256i x, __m256i y, __m256i& lo, __m256i& hi) {
  static_assert(Bytes == 16 || Bytes == 8 || Bytes == 4);
  if constexpr (Bytes == 16) {
    lo = _mm256_permute2x128_si256(x, y, 0x20);
    hi = _mm256_permute2x128_si256(x, y, 0x31);
  } else if constexpr (Bytes == 8) {
    lo = _mm256_unpacklo_epi64(x, y);
    hi = _mm256_unpackhi_epi64(x, y);
  } else {
    lo = _mm256_blend_epi32(x, _mm256_slli_epi64(y, 32), 0xAA);
    hi = _mm256_blend_epi32(_mm256_srli_epi64(x, 32), y, 0xAA);
  }
}
template <int Bytes>
inline void scatter(__m256i lo, __m256i hi, __m256i& x, __m256i& y) {
  static_assert(Bytes == 16 || Bytes == 8 || Bytes == 4);
  if constexpr (Bytes == 16) {
    x = _mm256_permute2x128_si256(lo, hi, 0x20);
    y = _mm256_permute2x128_si256(lo, hi, 0x31);
  } else if constexpr (Bytes == 8) {
    x = _mm256_unpacklo_epi64(lo, hi);
    y = _mm256_unpackhi_epi64(lo, hi);
  } else {
    x = _mm256_blend_epi32(lo, _mm256_slli_epi64(hi, 32), 0xAA);
    y = _mm256_blend_epi32(_mm256_srli_epi64(lo, 32), hi, 0xAA);
  }
}

}  // namespace
}  // namespace vorn::avx2
