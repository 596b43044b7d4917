// The AVX2 routines of the ML-DSA AVX2 build. This file alone is compiled
// with -mavx2 and holds nothing but these routines and their tables
// (internal linkage), so no AVX2 code can be picked by the linker for the
// rest of the library.
//
// Eight coefficients per register. Montgomery reduction of a 64-bit value
// a: t = low32(a) * qinv mod 2^32, result hi32(a) - hi32(t*q), which equals
// the portable (a - t*q) >> 32 exactly since the low halves cancel. The
// 64-bit products of even and odd lanes come from two vpmuldq each.
#include <immintrin.h>

#include <cstdint>

#include "mldsa/params.h"
#include "mldsa/poly.h"
#include "mldsa/x86_64/avx2_routines.h"
#include "platform/avx2_lanes.h"

namespace {

using vorn::mldsa::kZetas;
constexpr int32_t kQ = vorn::mldsa::Q;
constexpr int32_t kQinv = static_cast<int32_t>(vorn::mldsa::QINV);

constexpr int32_t qinv_of(int32_t z) {
  return static_cast<int32_t>(static_cast<uint32_t>(z) * static_cast<uint32_t>(kQinv));
}

// Index within a 16-coefficient pair of registers (x: 0..7, y: 8..15) of
// the coefficient in lane `lane` of the upper-operand register for
// distance len (4, 2, 1); see gather.
constexpr int hi_index(int len, int lane) {
  if (len == 4) return lane < 4 ? 4 + lane : 12 + (lane - 4);
  if (len == 2) {
    const int h = lane / 4, w = lane % 4;
    return w < 2 ? 4 * h + 2 + w : 8 + 4 * h + w;
  }
  return lane % 2 == 0 ? lane + 1 : 8 + lane;  // len 1
}

struct Tables {
  // Per pair of registers b (0..15) and distance index l (len 4, 2, 1):
  // the twiddle of every upper-operand lane and its z*qinv, forward and
  // inverse (the inverse ones negated, as the portable transform uses them).
  alignas(32) int32_t fwd[3][16][8], fwd_q[3][16][8];
  alignas(32) int32_t inv[3][16][8], inv_q[3][16][8];
};

constexpr Tables make_tables() {
  Tables t{};
  for (int l = 0; l < 3; l++) {
    const int len = 4 >> l;
    for (int b = 0; b < 16; b++)
      for (int lane = 0; lane < 8; lane++) {
        const int blk = (16 * b + hi_index(len, lane)) / (2 * len);
        t.fwd[l][b][lane] = kZetas[128 / len + blk];
        t.inv[l][b][lane] = -kZetas[256 / len - 1 - blk];
        t.fwd_q[l][b][lane] = qinv_of(t.fwd[l][b][lane]);
        t.inv_q[l][b][lane] = qinv_of(t.inv[l][b][lane]);
      }
  }
  return t;
}

constexpr Tables kT = make_tables();

using vorn::avx2::load;
using vorn::avx2::store;
inline __m256i bcast(int32_t v) { return _mm256_set1_epi32(v); }

// Montgomery reduction of the 64-bit values in even (lanes 0, 2, ..) and
// odd (lanes 1, 3, ..), each held in the 64-bit element of its pair.
inline __m256i mont(__m256i even, __m256i odd) {
  const __m256i lo = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
  const __m256i hi = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
  const __m256i t = _mm256_mullo_epi32(lo, bcast(kQinv));
  const __m256i q = bcast(kQ);
  const __m256i te = _mm256_mul_epi32(t, q);
  const __m256i to = _mm256_mul_epi32(_mm256_srli_epi64(t, 32), q);
  return _mm256_sub_epi32(hi, _mm256_blend_epi32(_mm256_srli_epi64(te, 32), to, 0xAA));
}

// montgomery_reduce(a * z) per lane, z*qinv given.
inline __m256i fmul(__m256i a, __m256i z, __m256i zq) {
  const __m256i even = _mm256_mul_epi32(a, z);
  const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(z, 32));
  const __m256i hi = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
  const __m256i t = _mm256_mullo_epi32(a, zq);
  const __m256i q = bcast(kQ);
  const __m256i te = _mm256_mul_epi32(t, q);
  const __m256i to = _mm256_mul_epi32(_mm256_srli_epi64(t, 32), q);
  return _mm256_sub_epi32(hi, _mm256_blend_epi32(_mm256_srli_epi64(te, 32), to, 0xAA));
}

inline void ct(__m256i& lo, __m256i& hi, __m256i z, __m256i zq) {
  const __m256i t = fmul(hi, z, zq);
  hi = _mm256_sub_epi32(lo, t);
  lo = _mm256_add_epi32(lo, t);
}
inline void gs(__m256i& lo, __m256i& hi, __m256i z, __m256i zq) {
  const __m256i t = lo;
  lo = _mm256_add_epi32(t, hi);
  hi = fmul(_mm256_sub_epi32(t, hi), z, zq);
}


template <int Len, int L>
inline void ct_small(__m256i& x, __m256i& y, int b) {
  __m256i lo, hi;
  vorn::avx2::gather<4 * Len>(x, y, lo, hi);
  ct(lo, hi, load(kT.fwd[L][b]), load(kT.fwd_q[L][b]));
  vorn::avx2::scatter<4 * Len>(lo, hi, x, y);
}
template <int Len, int L>
inline void gs_small(__m256i& x, __m256i& y, int b) {
  __m256i lo, hi;
  vorn::avx2::gather<4 * Len>(x, y, lo, hi);
  gs(lo, hi, load(kT.inv[L][b]), load(kT.inv_q[L][b]));
  vorn::avx2::scatter<4 * Len>(lo, hi, x, y);
}

}  // namespace

extern "C" {

VORN_API void mldsa_avx2_ntt_vec(int32_t* a) {
  // Distances 128 .. 8: whole registers, twiddle k = 128/len + block.
  for (int len = 128; len >= 8; len >>= 1)
    for (int start = 0; start < 256; start += 2 * len) {
      const int32_t zeta = kZetas[128 / len + start / (2 * len)];
      const __m256i z = bcast(zeta), zq = bcast(qinv_of(zeta));
      for (int j = start; j < start + len; j += 8) {
        __m256i lo = load(a + j), hi = load(a + j + len);
        ct(lo, hi, z, zq);
        store(a + j, lo);
        store(a + j + len, hi);
      }
    }
  // Distances 4, 2, 1 inside each pair of registers.
  for (int b = 0; b < 16; b++) {
    __m256i x = load(a + 16 * b), y = load(a + 16 * b + 8);
    ct_small<4, 0>(x, y, b);
    ct_small<2, 1>(x, y, b);
    ct_small<1, 2>(x, y, b);
    store(a + 16 * b, x);
    store(a + 16 * b + 8, y);
  }
}

VORN_API void mldsa_avx2_invntt_vec(int32_t* a) {
  for (int b = 0; b < 16; b++) {
    __m256i x = load(a + 16 * b), y = load(a + 16 * b + 8);
    gs_small<1, 2>(x, y, b);
    gs_small<2, 1>(x, y, b);
    gs_small<4, 0>(x, y, b);
    store(a + 16 * b, x);
    store(a + 16 * b + 8, y);
  }
  for (int len = 8; len < 256; len <<= 1)
    for (int start = 0; start < 256; start += 2 * len) {
      const int32_t zeta = -kZetas[256 / len - 1 - start / (2 * len)];
      const __m256i z = bcast(zeta), zq = bcast(qinv_of(zeta));
      for (int j = start; j < start + len; j += 8) {
        __m256i lo = load(a + j), hi = load(a + j + len);
        gs(lo, hi, z, zq);
        store(a + j, lo);
        store(a + j + len, hi);
      }
    }
  const __m256i s = bcast(vorn::mldsa::kInvNttScale), sq = bcast(qinv_of(vorn::mldsa::kInvNttScale));
  for (int j = 0; j < 256; j += 8) store(a + j, fmul(load(a + j), s, sq));
}

VORN_API void mldsa_avx2_pointwise_vec(int32_t* c, const int32_t* a, const int32_t* b) {
  for (int j = 0; j < 256; j += 8) {
    const __m256i x = load(a + j), y = load(b + j);
    const __m256i even = _mm256_mul_epi32(x, y);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32));
    store(c + j, mont(even, odd));
  }
}

VORN_API void mldsa_avx2_pointwise_acc_vec(int32_t* w, const int32_t* u, const int32_t* v, unsigned l) {
  for (int j = 0; j < 256; j += 8) {
    __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
    for (unsigned m = 0; m < l; m++) {
      const __m256i x = load(u + 256 * m + j), y = load(v + 256 * m + j);
      even = _mm256_add_epi64(even, _mm256_mul_epi32(x, y));
      odd = _mm256_add_epi64(odd, _mm256_mul_epi32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(y, 32)));
    }
    store(w + j, mont(even, odd));
  }
}

VORN_API void mldsa_avx2_caddq_vec(int32_t* a) {
  const __m256i q = bcast(kQ);
  for (int j = 0; j < 256; j += 8) {
    const __m256i x = load(a + j);
    store(a + j, _mm256_add_epi32(x, _mm256_and_si256(_mm256_srai_epi32(x, 31), q)));
  }
}

VORN_API uint32_t mldsa_avx2_chknorm_vec(const int32_t* a, int32_t bound) {
  // |x| >= bound anywhere, without a branch on the coefficients.
  const __m256i lim = bcast(bound - 1);
  __m256i acc = _mm256_setzero_si256();
  for (int j = 0; j < 256; j += 8) {
    const __m256i x = _mm256_abs_epi32(load(a + j));
    acc = _mm256_or_si256(acc, _mm256_cmpgt_epi32(x, lim));
  }
  const uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(acc));
  return 0u - ((m | (0u - m)) >> 31);
}

}  // extern "C"
