// The AVX2 routines of the ML-KEM AVX2 build. This file alone is compiled
// with -mavx2; it holds nothing but these routines and their constant
// tables (internal linkage), so no code built for AVX2 can be picked by the
// linker for the rest of the library.
//
// Sixteen coefficients per register, in the portable order. Each lane does
// the portable 16-bit arithmetic: fqmul is mulhi(a, z) - mulhi(mullo(a,
// z*qinv), q), the Barrett estimate (mulhi(a, v) + 2^9) >> 10, so results
// are bit-identical to the portable routines.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "mlkem/arith.h"
#include "mlkem/x86_64/avx2_routines.h"
#include "platform/avx2_lanes.h"

namespace {

using vorn::mlkem::kZetas;
constexpr int16_t kQ16 = static_cast<int16_t>(vorn::mlkem::kQ);

constexpr int16_t qinv_of(int16_t z) {
  return static_cast<int16_t>(static_cast<int32_t>(z) * vorn::mlkem::kQinv);
}

// ---- constant tables ----

struct Tables {
  // Twiddles per lane of the upper butterfly operands for the distances 8,
  // 4 and 2 (index 0, 1, 2), for each of the eight 32-coefficient blocks,
  // forward and inverse; with their z*qinv companions.
  alignas(32) int16_t fwd[3][8][16], fwd_q[3][8][16];
  alignas(32) int16_t inv[3][8][16], inv_q[3][8][16];
  // Mulcache multipliers per 16-coefficient register: +zeta at 4i+1, -zeta
  // at 4i+3, 0 at even lanes.
  alignas(32) int16_t mc[16][16], mc_q[16][16];
  // Byte shuffles that move the accepted 16-bit lanes of 8 to the front.
  alignas(16) uint8_t rej[256][16];
};

// Index (within a 32-coefficient block) of the coefficient that sits in
// lane `lane` of the upper-operand register for distance len; see gather.
constexpr int hi_index(int len, int lane) {
  if (len == 8) return lane < 8 ? 8 + lane : 24 + (lane - 8);
  if (len == 4) {
    const int h = lane / 8, w = lane % 8;
    return w < 4 ? 8 * h + 4 + w : 16 + 8 * h + w;
  }
  const int d = lane / 2, e = lane % 2, k = d / 2;  // len 2
  return d % 2 == 0 ? 4 * k + 2 + e : 16 + 4 * k + 2 + e;
}

constexpr Tables make_tables() {
  Tables t{};
  for (int l = 0; l < 3; l++) {
    const int len = 8 >> l, first = 128 / len;
    for (int b = 0; b < 8; b++)
      for (int lane = 0; lane < 16; lane++) {
        const int blk = (32 * b + hi_index(len, lane)) / (2 * len);
        t.fwd[l][b][lane] = kZetas.v[first + blk];
        t.inv[l][b][lane] = kZetas.v[2 * first - 1 - blk];
        t.fwd_q[l][b][lane] = qinv_of(t.fwd[l][b][lane]);
        t.inv_q[l][b][lane] = qinv_of(t.inv[l][b][lane]);
      }
  }
  for (int v = 0; v < 16; v++)
    for (int lane = 0; lane < 16; lane++) {
      const int c = 16 * v + lane;
      const int16_t z = kZetas.v[64 + c / 4];
      int16_t m = 0;
      if (c % 4 == 1) m = z;
      if (c % 4 == 3) m = static_cast<int16_t>(-z);
      t.mc[v][lane] = m;
      t.mc_q[v][lane] = qinv_of(m);
    }
  for (int m = 0; m < 256; m++) {
    int n = 0;
    for (int j = 0; j < 8; j++)
      if ((m >> j) & 1) {
        t.rej[m][n++] = static_cast<uint8_t>(2 * j);
        t.rej[m][n++] = static_cast<uint8_t>(2 * j + 1);
      }
    while (n < 16) t.rej[m][n++] = 0xFF;
  }
  return t;
}

constexpr Tables kT = make_tables();

// ---- lane arithmetic (the portable formulas of arith.h) ----

inline __m256i fqmul(__m256i a, __m256i z, __m256i zq) {
  const __m256i hi = _mm256_mulhi_epi16(a, z);
  const __m256i t = _mm256_mullo_epi16(a, zq);
  return _mm256_sub_epi16(hi, _mm256_mulhi_epi16(t, _mm256_set1_epi16(kQ16)));
}

inline __m256i barrett(__m256i a) {
  const __m256i hi = _mm256_mulhi_epi16(a, _mm256_set1_epi16(static_cast<int16_t>(vorn::mlkem::kBarrettV)));
  const __m256i t = _mm256_srai_epi16(_mm256_add_epi16(hi, _mm256_set1_epi16(1 << 9)), 10);
  return _mm256_sub_epi16(a, _mm256_mullo_epi16(t, _mm256_set1_epi16(kQ16)));
}

inline __m256i bcast(int16_t v) { return _mm256_set1_epi16(v); }

// Cooley-Tukey: t = z*hi; hi = lo - t; lo = lo + t.
inline void ct(__m256i& lo, __m256i& hi, __m256i z, __m256i zq) {
  const __m256i t = fqmul(hi, z, zq);
  hi = _mm256_sub_epi16(lo, t);
  lo = _mm256_add_epi16(lo, t);
}
inline void ct(__m256i& lo, __m256i& hi, int k) {
  ct(lo, hi, bcast(kZetas.v[k]), bcast(qinv_of(kZetas.v[k])));
}

// Gentleman-Sande: lo = barrett(lo + hi); hi = z*(hi - lo).
inline void gs(__m256i& lo, __m256i& hi, __m256i z, __m256i zq) {
  const __m256i a = lo, b = hi;
  lo = barrett(_mm256_add_epi16(a, b));
  hi = fqmul(_mm256_sub_epi16(b, a), z, zq);
}
inline void gs(__m256i& lo, __m256i& hi, int k) {
  gs(lo, hi, bcast(kZetas.v[k]), bcast(qinv_of(kZetas.v[k])));
}

using vorn::avx2::load;
using vorn::avx2::store;

template <int Len, int L>
inline void ct_small(__m256i& x, __m256i& y, int b) {
  __m256i lo, hi;
  vorn::avx2::gather<2 * Len>(x, y, lo, hi);
  ct(lo, hi, load(kT.fwd[L][b]), load(kT.fwd_q[L][b]));
  vorn::avx2::scatter<2 * Len>(lo, hi, x, y);
}
template <int Len, int L>
inline void gs_small(__m256i& x, __m256i& y, int b) {
  __m256i lo, hi;
  vorn::avx2::gather<2 * Len>(x, y, lo, hi);
  gs(lo, hi, load(kT.inv[L][b]), load(kT.inv_q[L][b]));
  vorn::avx2::scatter<2 * Len>(lo, hi, x, y);
}

template <int K>
void basemul_acc(int16_t* r, const int16_t* a, const int16_t* b, const int16_t* bc) {
  const __m256i swap = _mm256_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2, 13, 12, 15, 14, 9, 8,
                                       11, 10, 5, 4, 7, 6, 1, 0, 3, 2);
  for (int v = 0; v < 16; v++) {
    __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
    for (int m = 0; m < K; m++) {
      const __m256i av = load(a + 256 * m + 16 * v);
      const __m256i bv = load(b + 256 * m + 16 * v);
      const __m128i c8 = _mm_load_si128(reinterpret_cast<const __m128i*>(bc + 128 * m + 8 * v));
      const __m256i c = _mm256_slli_epi32(_mm256_cvtepi16_epi32(c8), 16);
      // (b0, cache) and (b1, b0) per coefficient pair: a0*b0 + a1*cache
      // and a0*b1 + a1*b0 in 32 bits.
      even = _mm256_add_epi32(even, _mm256_madd_epi16(av, _mm256_blend_epi16(bv, c, 0xAA)));
      odd = _mm256_add_epi32(odd, _mm256_madd_epi16(av, _mm256_shuffle_epi8(bv, swap)));
    }
    // Montgomery reduction of both sums at once in 16-bit lanes: low halves
    // (even, odd) interleaved as the outputs are, and the high halves.
    const __m256i lo = _mm256_blend_epi16(even, _mm256_slli_epi32(odd, 16), 0xAA);
    const __m256i hi = _mm256_blend_epi16(_mm256_srli_epi32(even, 16), odd, 0xAA);
    const __m256i t = _mm256_mullo_epi16(lo, bcast(vorn::mlkem::kQinv));
    store(r + 16 * v, _mm256_sub_epi16(hi, _mm256_mulhi_epi16(t, bcast(kQ16))));
  }
}

inline unsigned popcount8(unsigned m) {
  m = m - ((m >> 1) & 0x55u);
  m = (m & 0x33u) + ((m >> 2) & 0x33u);
  return (m + (m >> 4)) & 0x0Fu;
}


// ---- noise, compression and message routines ----

// Bytes 3i .. 3i+2 of a 24-byte group into 32-bit lane i (upper byte zero),
// for a register loaded as bytes 0..15 | 8..23 (the upper half starts at
// byte 4 of its 16).
inline __m256i spread24(__m256i raw) {
  const __m256i idx = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4, 5, 6, -1, 7, 8, 9,
                                       -1, 10, 11, 12, -1, 13, 14, 15, -1);
  return _mm256_shuffle_epi8(raw, idx);
}

// The 24 bytes at buf + pos, laid as spread24 expects, reading nothing at
// or past buf + len: the last group of a buffer is loaded from 8 bytes
// earlier and its quadwords picked one further on.
inline __m256i load24(const uint8_t* buf, size_t pos, size_t len) {
  if (pos + 32 <= len)
    return _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + pos)), 0x94);
  return _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + pos - 8)), 0xE9);
}

// Compress_D of eight canonical coefficients in 32-bit lanes, by the
// portable formulas (encode.h) term for term, wrap-around included.
template <int D>
inline __m256i compress8(__m256i u) {
  if constexpr (D == 4 || D == 5) {
    constexpr uint32_t mul = D == 4 ? 1290160u : 1290176u;
    constexpr int shift = D == 4 ? 28 : 27;
    const __m256i t = _mm256_add_epi32(_mm256_mullo_epi32(u, _mm256_set1_epi32(static_cast<int>(mul))),
                                       _mm256_set1_epi32(1 << (shift - 1)));
    return _mm256_and_si256(_mm256_srli_epi32(t, shift), _mm256_set1_epi32((1 << D) - 1));
  } else {
    // 64-bit products u * 2642263040: (p + 2^32) >> 33 for D = 10, and
    // (p + 2^31) >> 32 for D = 11 (the portable factor halved).
    static_assert(D == 10 || D == 11);
    const __m256i c = _mm256_set1_epi64x(2642263040ll);
    const __m256i r = _mm256_set1_epi64x(D == 10 ? (1ll << 32) : (1ll << 31));
    const __m256i pe = _mm256_add_epi64(_mm256_mul_epu32(u, c), r);
    const __m256i po = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(u, 32), c), r);
    const __m256i e = _mm256_srli_epi64(pe, D == 10 ? 33 : 32);
    const __m256i o = _mm256_slli_epi64(_mm256_srli_epi64(po, D == 10 ? 33 : 32), 32);
    return _mm256_and_si256(_mm256_blend_epi32(e, o, 0xAA), _mm256_set1_epi32((1 << D) - 1));
  }
}

// Eight D-bit values in 32-bit lanes -> 8D bits, value 0 lowest.
template <int D>
inline unsigned __int128 pack8(__m256i v) {
  // v0 | v1 << D in each quadword, then two quadwords of a half into one.
  const __m256i w = _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi64x(0xFFFFFFFFll)),
                                    _mm256_srli_epi64(v, 32 - D));
  const __m256i z = _mm256_or_si256(w, _mm256_bsrli_epi128(_mm256_sllv_epi64(w, _mm256_setr_epi64x(0, 2 * D, 0, 2 * D)), 8));
  const uint64_t z0 = static_cast<uint64_t>(_mm256_extract_epi64(z, 0));
  const uint64_t z1 = static_cast<uint64_t>(_mm256_extract_epi64(z, 2));
  return static_cast<unsigned __int128>(z0) | static_cast<unsigned __int128>(z1) << (4 * D);
}

// 8D bits (value 0 lowest) -> eight D-bit values in 32-bit lanes.
template <int D>
inline __m256i unpack8(unsigned __int128 x) {
  constexpr uint64_t m4 = (uint64_t{1} << (4 * D)) - 1;
  const uint64_t z0 = static_cast<uint64_t>(x) & m4, z1 = static_cast<uint64_t>(x >> (4 * D)) & m4;
  const __m256i q = _mm256_srlv_epi64(_mm256_setr_epi64x(static_cast<long long>(z0), static_cast<long long>(z0),
                                                         static_cast<long long>(z1), static_cast<long long>(z1)),
                                      _mm256_setr_epi64x(0, 2 * D, 0, 2 * D));
  const __m256i t = _mm256_or_si256(_mm256_and_si256(q, _mm256_set1_epi64x(0xFFFFFFFFll)),
                                    _mm256_slli_epi64(_mm256_srli_epi64(q, D), 32));
  return _mm256_and_si256(t, _mm256_set1_epi32((1 << D) - 1));
}

template <int D>
void compress_poly(uint8_t* out, const int16_t* a) {
  for (int g = 0; g < 32; g++) {
    const __m256i u = _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(a + 8 * g)));
    const unsigned __int128 bits = pack8<D>(compress8<D>(u));
    __builtin_memcpy(out + D * g, &bits, D);  // little-endian host
  }
}

template <int D>
void decompress_poly(int16_t* r, const uint8_t* in) {
  const __m256i q = _mm256_set1_epi32(kQ16), half = _mm256_set1_epi32(1 << (D - 1));
  for (int g = 0; g < 32; g += 2) {
    __m256i y[2];
    for (int h = 0; h < 2; h++) {
      unsigned __int128 bits = 0;
      __builtin_memcpy(&bits, in + D * (g + h), D);
      const __m256i v = unpack8<D>(bits);
      // (y q + 2^(D-1)) >> D, as the portable decompress.
      y[h] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v, q), half), D);
    }
    store(r + 8 * g, _mm256_permute4x64_epi64(_mm256_packus_epi32(y[0], y[1]), 0xD8));
  }
}

// Byte j of a 32-byte block of d (two bit counts per byte) -> coefficients
// 2j (low nibble) and 2j+1 (high nibble), each count a minus count b.
inline void cbd2_block(int16_t* r, __m256i v) {
  const __m256i m55 = _mm256_set1_epi8(0x55), m33 = _mm256_set1_epi8(0x33), m03 = _mm256_set1_epi8(0x03);
  const __m256i d = _mm256_add_epi8(_mm256_and_si256(v, m55), _mm256_and_si256(_mm256_srli_epi16(v, 1), m55));
  // a in bits 0-1 and 4-5 of each byte, b in bits 2-3 and 6-7.
  const __m256i a = _mm256_and_si256(d, m33), b = _mm256_and_si256(_mm256_srli_epi16(d, 2), m33);
  const __m256i lo = _mm256_sub_epi8(_mm256_and_si256(a, m03), _mm256_and_si256(b, m03));
  const __m256i hi = _mm256_sub_epi8(_mm256_and_si256(_mm256_srli_epi16(a, 4), m03),
                                     _mm256_and_si256(_mm256_srli_epi16(b, 4), m03));
  const __m256i x0 = _mm256_unpacklo_epi8(lo, hi), x1 = _mm256_unpackhi_epi8(lo, hi);
  store(r, _mm256_cvtepi8_epi16(_mm256_castsi256_si128(x0)));
  store(r + 16, _mm256_cvtepi8_epi16(_mm256_castsi256_si128(x1)));
  store(r + 32, _mm256_cvtepi8_epi16(_mm256_extracti128_si256(x0, 1)));
  store(r + 48, _mm256_cvtepi8_epi16(_mm256_extracti128_si256(x1, 1)));
}

// 32-bit lanes of 24 bits of three-bit counts d (a0 b0 a1 b1 a2 b2 a3 b3 from
// bit 0) -> 16-bit pairs (a0 - b0, a1 - b1) and (a2 - b2, a3 - b3).
inline void cbd3_pairs(__m256i d, __m256i& c01, __m256i& c23) {
  const __m256i m0 = _mm256_set1_epi32(7), m1 = _mm256_set1_epi32(7 << 16);
  const __m256i a01 = _mm256_or_si256(_mm256_and_si256(d, m0), _mm256_and_si256(_mm256_slli_epi32(d, 10), m1));
  const __m256i b01 = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(d, 3), m0),
                                      _mm256_and_si256(_mm256_slli_epi32(d, 7), m1));
  const __m256i e = _mm256_srli_epi32(d, 12);
  const __m256i a23 = _mm256_or_si256(_mm256_and_si256(e, m0), _mm256_and_si256(_mm256_slli_epi32(e, 10), m1));
  const __m256i b23 = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(e, 3), m0),
                                      _mm256_and_si256(_mm256_slli_epi32(e, 7), m1));
  c01 = _mm256_sub_epi16(a01, b01);
  c23 = _mm256_sub_epi16(a23, b23);
}

}  // namespace

extern "C" {

VORN_API void mlkem_avx2_ntt_vec(int16_t* p) {
  __m256i v[16];
  for (int i = 0; i < 16; i++) v[i] = load(p + 16 * i);
  for (int i = 0; i < 8; i++) ct(v[i], v[i + 8], 1);
  for (int i = 0; i < 4; i++) {
    ct(v[i], v[i + 4], 2);
    ct(v[8 + i], v[12 + i], 3);
  }
  for (int c = 0; c < 4; c++)
    for (int i = 0; i < 2; i++) ct(v[4 * c + i], v[4 * c + 2 + i], 4 + c);
  for (int b = 0; b < 8; b++) ct(v[2 * b], v[2 * b + 1], 8 + b);
  for (int b = 0; b < 8; b++) {
    ct_small<8, 0>(v[2 * b], v[2 * b + 1], b);
    ct_small<4, 1>(v[2 * b], v[2 * b + 1], b);
    ct_small<2, 2>(v[2 * b], v[2 * b + 1], b);
  }
  for (int i = 0; i < 16; i++) store(p + 16 * i, v[i]);
}

VORN_API void mlkem_avx2_invntt_vec(int16_t* p) {
  __m256i v[16];
  const __m256i s = bcast(vorn::mlkem::kInvNttScale), sq = bcast(qinv_of(vorn::mlkem::kInvNttScale));
  for (int i = 0; i < 16; i++) v[i] = fqmul(load(p + 16 * i), s, sq);
  for (int b = 0; b < 8; b++) {
    gs_small<2, 2>(v[2 * b], v[2 * b + 1], b);
    gs_small<4, 1>(v[2 * b], v[2 * b + 1], b);
    gs_small<8, 0>(v[2 * b], v[2 * b + 1], b);
  }
  for (int b = 0; b < 8; b++) gs(v[2 * b], v[2 * b + 1], 15 - b);
  for (int c = 0; c < 4; c++)
    for (int i = 0; i < 2; i++) gs(v[4 * c + i], v[4 * c + 2 + i], 7 - c);
  for (int i = 0; i < 4; i++) {
    gs(v[i], v[i + 4], 3);
    gs(v[8 + i], v[12 + i], 2);
  }
  for (int i = 0; i < 8; i++) gs(v[i], v[i + 8], 1);
  for (int i = 0; i < 16; i++) store(p + 16 * i, v[i]);
}

VORN_API void mlkem_avx2_reduce_vec(int16_t* p) {
  for (int i = 0; i < 16; i++) {
    const __m256i t = barrett(load(p + 16 * i));
    store(p + 16 * i, _mm256_add_epi16(t, _mm256_and_si256(_mm256_srai_epi16(t, 15), bcast(kQ16))));
  }
}

VORN_API void mlkem_avx2_tomont_vec(int16_t* p) {
  const __m256i z = bcast(vorn::mlkem::kMont2), zq = bcast(qinv_of(vorn::mlkem::kMont2));
  for (int i = 0; i < 16; i++) store(p + 16 * i, fqmul(load(p + 16 * i), z, zq));
}

VORN_API void mlkem_avx2_tobytes_vec(uint8_t* r, const int16_t* p) {
  // Pairs c0 | c1 << 12 in 32-bit lanes, then the three low bytes of each.
  const __m256i pair = _mm256_set1_epi32(0x10000001);
  const __m256i pick = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                        9, 10, 12, 13, 14, -1, -1, -1, -1);
  for (int i = 0; i < 16; i++) {
    const __m256i w = _mm256_shuffle_epi8(_mm256_madd_epi16(load(p + 16 * i), pair), pick);
    const __m128i lo = _mm256_castsi256_si128(w), hi = _mm256_extracti128_si256(w, 1);
    uint8_t* out = r + 24 * i;
    // 16-byte stores whose last four bytes the next store overwrites; the
    // last register writes exactly its 12 bytes.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lo);
    if (i < 15) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), hi);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), hi);
      const int last = _mm_extract_epi32(hi, 2);
      __builtin_memcpy(out + 20, &last, 4);
    }
  }
}

VORN_API void mlkem_avx2_mulcache_vec(int16_t* cache, const int16_t* b) {
  for (int w = 0; w < 8; w++) {
    const __m256i f0 = fqmul(load(b + 32 * w), load(kT.mc[2 * w]), load(kT.mc_q[2 * w]));
    const __m256i f1 = fqmul(load(b + 32 * w + 16), load(kT.mc[2 * w + 1]), load(kT.mc_q[2 * w + 1]));
    // The odd lanes of both, in order.
    const __m256i packed = _mm256_packs_epi32(_mm256_srai_epi32(f0, 16), _mm256_srai_epi32(f1, 16));
    store(cache + 16 * w, _mm256_permute4x64_epi64(packed, 0xD8));
  }
}

VORN_API void mlkem_avx2_basemul_acc_k2_vec(int16_t* r, const int16_t* a, const int16_t* b, const int16_t* bc) {
  basemul_acc<2>(r, a, b, bc);
}
VORN_API void mlkem_avx2_basemul_acc_k3_vec(int16_t* r, const int16_t* a, const int16_t* b, const int16_t* bc) {
  basemul_acc<3>(r, a, b, bc);
}
VORN_API void mlkem_avx2_basemul_acc_k4_vec(int16_t* r, const int16_t* a, const int16_t* b, const int16_t* bc) {
  basemul_acc<4>(r, a, b, bc);
}

// The input is public (it comes from rho), so the table lookups by
// acceptance mask leak nothing.
VORN_API unsigned mlkem_avx2_rej_uniform_vec(int16_t* r, unsigned ctr, const uint8_t* buf, size_t len,
                                             size_t* used) {
  // Lane 2i takes bytes 3i, 3i+1; lane 2i+1 bytes 3i+1, 3i+2 (12 bytes per
  // 128-bit half; the upper half starts at byte 4 of its 16).
  const __m256i spread = _mm256_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11, 4, 5, 5, 6, 7, 8, 8,
                                          9, 10, 11, 11, 12, 13, 14, 14, 15);
  const __m256i mask12 = bcast(0x0FFF), q = bcast(kQ16);
  size_t pos = 0;
  while (ctr <= 256 - 16 && pos + 32 <= len) {
    __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + pos));
    raw = _mm256_permute4x64_epi64(raw, 0x94);  // bytes 0..15 | 8..23
    const __m256i v = _mm256_shuffle_epi8(raw, spread);
    const __m256i d = _mm256_blend_epi16(_mm256_and_si256(v, mask12), _mm256_srli_epi16(v, 4), 0xAA);
    const __m256i ok = _mm256_cmpgt_epi16(q, d);
    const unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(ok, ok)));
    const unsigned m0 = bits & 0xFF, m1 = (bits >> 16) & 0xFF;
    const __m128i lo = _mm_shuffle_epi8(_mm256_castsi256_si128(d),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(kT.rej[m0])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + ctr), lo);
    ctr += popcount8(m0);
    const __m128i hi = _mm_shuffle_epi8(_mm256_extracti128_si256(d, 1),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(kT.rej[m1])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r + ctr), hi);
    ctr += popcount8(m1);
    pos += 24;
  }
  *used = pos;
  return ctr;
}

VORN_API void mlkem_avx2_cbd2_vec(int16_t* r, const uint8_t* buf) {
  for (int i = 0; i < 4; i++) cbd2_block(r + 64 * i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + 32 * i)));
}

VORN_API void mlkem_avx2_cbd3_vec(int16_t* r, const uint8_t* buf) {
  const __m256i m = _mm256_set1_epi32(0x00249249);
  for (int i = 0; i < 8; i++) {
    const __m256i t = spread24(load24(buf, 24 * static_cast<size_t>(i), 192));
    const __m256i d = _mm256_add_epi32(_mm256_add_epi32(_mm256_and_si256(t, m), _mm256_and_si256(_mm256_srli_epi32(t, 1), m)),
                                       _mm256_and_si256(_mm256_srli_epi32(t, 2), m));
    __m256i c01, c23;
    cbd3_pairs(d, c01, c23);
    // Lane k of a half holds coefficients 4k..4k+3 once the pairs are
    // interleaved; the halves hold lanes 0..3 and 4..7.
    const __m256i lo = _mm256_unpacklo_epi32(c01, c23), hi = _mm256_unpackhi_epi32(c01, c23);
    store(r + 32 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
    store(r + 32 * i + 16, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
}

VORN_API void mlkem_avx2_compress_d4_vec(uint8_t* r, const int16_t* p) { compress_poly<4>(r, p); }
VORN_API void mlkem_avx2_compress_d5_vec(uint8_t* r, const int16_t* p) { compress_poly<5>(r, p); }
VORN_API void mlkem_avx2_compress_d10_vec(uint8_t* r, const int16_t* p) { compress_poly<10>(r, p); }
VORN_API void mlkem_avx2_compress_d11_vec(uint8_t* r, const int16_t* p) { compress_poly<11>(r, p); }
VORN_API void mlkem_avx2_decompress_d4_vec(int16_t* r, const uint8_t* in) { decompress_poly<4>(r, in); }
VORN_API void mlkem_avx2_decompress_d5_vec(int16_t* r, const uint8_t* in) { decompress_poly<5>(r, in); }
VORN_API void mlkem_avx2_decompress_d10_vec(int16_t* r, const uint8_t* in) { decompress_poly<10>(r, in); }
VORN_API void mlkem_avx2_decompress_d11_vec(int16_t* r, const uint8_t* in) { decompress_poly<11>(r, in); }

VORN_API void mlkem_avx2_frombytes_vec(int16_t* r, const uint8_t* in) {
  // As the rejection parser's split: lane 2i bytes 3i, 3i+1 masked to 12
  // bits, lane 2i+1 bytes 3i+1, 3i+2 shifted down by 4.
  const __m256i spread = _mm256_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11, 4, 5, 5, 6, 7, 8, 8,
                                          9, 10, 11, 11, 12, 13, 14, 14, 15);
  const __m256i mask12 = bcast(0x0FFF);
  for (int i = 0; i < 16; i++) {
    const __m256i v = _mm256_shuffle_epi8(load24(in, 24 * static_cast<size_t>(i), 384), spread);
    store(r + 16 * i, _mm256_blend_epi16(_mm256_and_si256(v, mask12), _mm256_srli_epi16(v, 4), 0xAA));
  }
}

VORN_API void mlkem_avx2_frommsg_vec(int16_t* r, const uint8_t* msg) {
  // Lane j of 16 tests bit j of two message bytes; the mask selects (q+1)/2.
  const __m256i bit = _mm256_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384,
                                        static_cast<int16_t>(-32768));
  const __m256i half = bcast(static_cast<int16_t>(vorn::mlkem::kHalfQ));
  for (int i = 0; i < 16; i++) {
    const int16_t w = static_cast<int16_t>(msg[2 * i] | msg[2 * i + 1] << 8);
    const __m256i set = _mm256_cmpeq_epi16(_mm256_and_si256(bcast(w), bit), bit);
    store(r + 16 * i, _mm256_and_si256(set, half));
  }
}

VORN_API void mlkem_avx2_tomsg_vec(uint8_t* msg, const int16_t* p) {
  // Compress_1 of u in [0, q) is 1 exactly for 833 <= u <= 2496.
  const __m256i lo = bcast(832), hi = bcast(2497);
  for (int i = 0; i < 8; i++) {
    __m256i m[2];
    for (int h = 0; h < 2; h++) {
      const __m256i u = load(p + 32 * i + 16 * h);
      m[h] = _mm256_and_si256(_mm256_cmpgt_epi16(u, lo), _mm256_cmpgt_epi16(hi, u));
    }
    const __m256i b = _mm256_permute4x64_epi64(_mm256_packs_epi16(m[0], m[1]), 0xD8);
    const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(b));
    __builtin_memcpy(msg + 4 * i, &bits, 4);  // little-endian host
  }
}

}  // extern "C"
