// ML-KEM polynomial routines with AArch64 Advanced SIMD intrinsics: eight
// 16-bit coefficients per vector. None of them branches on or indexes by a
// coefficient value.
#include <arm_neon.h>

#include <cstdint>

#include "mlkem/aarch64/neon_routines.h"
#include "platform/neon_lanes.h"  // u16, s16, transpose_units

namespace {

constexpr int16_t kQ = 3329;
constexpr int16_t kQinv = -3327;         // q^-1 mod 2^16
constexpr int16_t kBarrettV = 20159;     // round(2^26 / q)
constexpr int16_t kMont = -1044;         // 2^16 mod q
constexpr int16_t kMontTwisted = -10276;  // its companion
constexpr int16_t kInvScale = 512;       // 2^16 / 128 mod q
constexpr int16_t kInvScaleTwisted = 5040;

using namespace vorn::neon;

// The low-half products and a - h*q below wrap modulo 2^16 on purpose; they
// are computed on unsigned lanes (u16, s16), where wrapping is defined.
inline int16x8_t sub_hq(uint16x8_t prod, int16x8_t h) { return s16(vmlsq_n_u16(prod, u16(h), kQ)); }

// a * z mod q, |result| < q, for a twiddle z with companion zt.
inline int16x8_t barmul(int16x8_t a, int16x8_t z, int16x8_t zt) {
  return sub_hq(vmulq_u16(u16(a), u16(z)), vqrdmulhq_s16(a, zt));
}

// The same with the twiddle pair at lanes L, L+1 of a table vector.
template <int L>
inline int16x8_t barmul_lane(int16x8_t a, int16x8_t t) {
  return sub_hq(vmulq_laneq_u16(u16(a), u16(t), L), vqrdmulhq_laneq_s16(a, t, L + 1));
}

inline int16x8_t barmul_n(int16x8_t a, int16_t z, int16_t zt) {
  return sub_hq(vmulq_n_u16(u16(a), static_cast<uint16_t>(z)), vqrdmulhq_n_s16(a, zt));
}

// Representative of a in about (-q/2, q/2]: a - q * round(a * 20159 / 2^26).
inline int16x8_t barrett(int16x8_t a) {
  const int16x8_t t = vrshrq_n_s16(vqdmulhq_n_s16(a, kBarrettV), 11);
  return sub_hq(u16(a), t);
}

// Cooley-Tukey butterfly: (a, b) <- (a + b*z, a - b*z).
template <int L>
inline void ct_lane(int16x8_t& a, int16x8_t& b, int16x8_t t) {
  const int16x8_t m = barmul_lane<L>(b, t);
  b = vsubq_s16(a, m);
  a = vaddq_s16(a, m);
}
inline void ct_vec(int16x8_t& a, int16x8_t& b, int16x8_t z, int16x8_t zt) {
  const int16x8_t m = barmul(b, z, zt);
  b = vsubq_s16(a, m);
  a = vaddq_s16(a, m);
}

// Gentleman-Sande butterfly with a negated twiddle: (a, b) <- (a + b, (a - b) * z).
template <int L>
inline void gs_lane(int16x8_t& a, int16x8_t& b, int16x8_t t) {
  const int16x8_t d = vsubq_s16(a, b);
  a = vaddq_s16(a, b);
  b = barmul_lane<L>(d, t);
}
inline void gs_vec(int16x8_t& a, int16x8_t& b, int16x8_t z, int16x8_t zt) {
  const int16x8_t d = vsubq_s16(a, b);
  a = vaddq_s16(a, b);
  b = barmul(d, z, zt);
}

// Sum over k of the base products of a_m and b_m, reduced once per output.
template <int K>
inline void basemul_acc(int16_t* r, const int16_t* a, const int16_t* b, const int16_t* bc) {
  const int16x8_t q = vdupq_n_s16(kQ);
  for (int i = 0; i < 16; i++) {
    int32x4_t ev_lo = vdupq_n_s32(0), ev_hi = vdupq_n_s32(0), od_lo = vdupq_n_s32(0), od_hi = vdupq_n_s32(0);
    for (int m = 0; m < K; m++) {
      const int16x8x2_t av = vld2q_s16(a + 256 * m + 16 * i);  // even, odd coefficients
      const int16x8x2_t bv = vld2q_s16(b + 256 * m + 16 * i);
      const int16x8_t cv = vld1q_s16(bc + 128 * m + 8 * i);
      ev_lo = vmlal_s16(ev_lo, vget_low_s16(av.val[0]), vget_low_s16(bv.val[0]));
      ev_hi = vmlal_high_s16(ev_hi, av.val[0], bv.val[0]);
      ev_lo = vmlal_s16(ev_lo, vget_low_s16(av.val[1]), vget_low_s16(cv));
      ev_hi = vmlal_high_s16(ev_hi, av.val[1], cv);
      od_lo = vmlal_s16(od_lo, vget_low_s16(av.val[0]), vget_low_s16(bv.val[1]));
      od_hi = vmlal_high_s16(od_hi, av.val[0], bv.val[1]);
      od_lo = vmlal_s16(od_lo, vget_low_s16(av.val[1]), vget_low_s16(bv.val[0]));
      od_hi = vmlal_high_s16(od_hi, av.val[1], bv.val[0]);
    }
    // Montgomery reduction: t = lo16(x) * q^-1, result = (x - t*q) >> 16,
    // whose low half is zero, so the high halves are the result.
    auto reduce = [&](int32x4_t lo, int32x4_t hi) {
      const int16x8_t t = s16(vmulq_n_u16(vuzp1q_u16(vreinterpretq_u16_s32(lo), vreinterpretq_u16_s32(hi)),
                                          static_cast<uint16_t>(kQinv)));
      lo = vmlsl_s16(lo, vget_low_s16(t), vget_low_s16(q));
      hi = vmlsl_high_s16(hi, t, q);
      return vuzp2q_s16(vreinterpretq_s16_s32(lo), vreinterpretq_s16_s32(hi));
    };
    int16x8x2_t out;
    out.val[0] = reduce(ev_lo, ev_hi);
    out.val[1] = reduce(od_lo, od_hi);
    vst2q_s16(r + 16 * i, out);
  }
}

}  // namespace

extern "C" {

void mlkem_neon_ntt_asm(int16_t* p, const int16_t* zetas12345, const int16_t* zetas67) {
  // Layers 1-3 (distances 128, 64, 32) column by column: one vector from
  // each of the eight 32-coefficient blocks at the same position.
  const int16x8_t z0 = vld1q_s16(zetas12345), z1 = vld1q_s16(zetas12345 + 8);
  for (int c = 0; c < 32; c += 8) {
    int16x8_t v[8];
    for (int b = 0; b < 8; b++) v[b] = vld1q_s16(p + 32 * b + c);
    for (int b = 0; b < 4; b++) ct_lane<0>(v[b], v[b + 4], z0);
    ct_lane<2>(v[0], v[2], z0);
    ct_lane<2>(v[1], v[3], z0);
    ct_lane<4>(v[4], v[6], z0);
    ct_lane<4>(v[5], v[7], z0);
    ct_lane<6>(v[0], v[1], z0);
    ct_lane<0>(v[2], v[3], z1);
    ct_lane<2>(v[4], v[5], z1);
    ct_lane<4>(v[6], v[7], z1);
    for (int b = 0; b < 8; b++) vst1q_s16(p + 32 * b + c, v[b]);
  }
  // Layers 4-7 inside each block; layers 6 and 7 (distances 4 and 2) after
  // transposing coefficient pairs so each lane meets its own twiddle.
  for (int blk = 0; blk < 8; blk++) {
    int16_t* x = p + 32 * blk;
    const int16x8_t row = vld1q_s16(zetas12345 + 16 + 8 * blk);
    const int16_t* t67 = zetas67 + 48 * blk;
    int16x8_t v0 = vld1q_s16(x), v1 = vld1q_s16(x + 8), v2 = vld1q_s16(x + 16), v3 = vld1q_s16(x + 24);
    ct_lane<0>(v0, v2, row);
    ct_lane<0>(v1, v3, row);
    ct_lane<2>(v0, v1, row);
    ct_lane<4>(v2, v3, row);
    transpose_units(v0, v1, v2, v3);
    const int16x8_t z6 = vld1q_s16(t67), z6t = vld1q_s16(t67 + 8);
    ct_vec(v0, v2, z6, z6t);
    ct_vec(v1, v3, z6, z6t);
    ct_vec(v0, v1, vld1q_s16(t67 + 16), vld1q_s16(t67 + 24));
    ct_vec(v2, v3, vld1q_s16(t67 + 32), vld1q_s16(t67 + 40));
    transpose_units(v0, v1, v2, v3);
    vst1q_s16(x, v0);
    vst1q_s16(x + 8, v1);
    vst1q_s16(x + 16, v2);
    vst1q_s16(x + 24, v3);
  }
}

void mlkem_neon_intt_asm(int16_t* p, const int16_t* zetas12345, const int16_t* zetas67) {
  // Layers 7-4 inside each block. Bounds: after the scaling |a| < q; the
  // sums double per layer, so the sums of layer 5 (< 8q) are reduced before
  // layer 4 takes them to < 2q.
  for (int blk = 0; blk < 8; blk++) {
    int16_t* x = p + 32 * blk;
    const int16_t* t67 = zetas67 + 48 * blk;
    const int16x8_t row = vld1q_s16(zetas12345 + 8 * blk);
    int16x8_t v0 = barmul_n(vld1q_s16(x), kInvScale, kInvScaleTwisted);
    int16x8_t v1 = barmul_n(vld1q_s16(x + 8), kInvScale, kInvScaleTwisted);
    int16x8_t v2 = barmul_n(vld1q_s16(x + 16), kInvScale, kInvScaleTwisted);
    int16x8_t v3 = barmul_n(vld1q_s16(x + 24), kInvScale, kInvScaleTwisted);
    transpose_units(v0, v1, v2, v3);
    gs_vec(v0, v1, vld1q_s16(t67 + 16), vld1q_s16(t67 + 24));
    gs_vec(v2, v3, vld1q_s16(t67 + 32), vld1q_s16(t67 + 40));
    const int16x8_t z6 = vld1q_s16(t67), z6t = vld1q_s16(t67 + 8);
    gs_vec(v0, v2, z6, z6t);
    gs_vec(v1, v3, z6, z6t);
    transpose_units(v0, v1, v2, v3);
    gs_lane<2>(v0, v1, row);
    gs_lane<4>(v2, v3, row);
    v0 = barrett(v0);
    v2 = barrett(v2);
    gs_lane<0>(v0, v2, row);
    gs_lane<0>(v1, v3, row);
    vst1q_s16(x, v0);
    vst1q_s16(x + 8, v1);
    vst1q_s16(x + 16, v2);
    vst1q_s16(x + 24, v3);
  }
  // Layers 3-1 column by column (inputs < 2q); the sums of layer 2 that
  // reach 8q and all sums of layer 1 are reduced, leaving |a| < q.
  const int16x8_t z0 = vld1q_s16(zetas12345 + 64), z1 = vld1q_s16(zetas12345 + 72);
  for (int c = 0; c < 32; c += 8) {
    int16x8_t v[8];
    for (int b = 0; b < 8; b++) v[b] = vld1q_s16(p + 32 * b + c);
    gs_lane<6>(v[0], v[1], z0);  // zeta 7
    gs_lane<0>(v[2], v[3], z1);  // zeta 6
    gs_lane<2>(v[4], v[5], z1);  // zeta 5
    gs_lane<4>(v[6], v[7], z1);  // zeta 4
    gs_lane<2>(v[0], v[2], z0);  // zeta 3
    gs_lane<2>(v[1], v[3], z0);
    gs_lane<4>(v[4], v[6], z0);  // zeta 2
    gs_lane<4>(v[5], v[7], z0);
    // Only these two sums can reach 8q; v[1] and v[5] stay below 2q.
    v[0] = barrett(v[0]);
    v[4] = barrett(v[4]);
    for (int b = 0; b < 4; b++) {
      gs_lane<0>(v[b], v[b + 4], z0);  // zeta 1
      v[b] = barrett(v[b]);
    }
    for (int b = 0; b < 8; b++) vst1q_s16(p + 32 * b + c, v[b]);
  }
}

void mlkem_neon_poly_mulcache_compute_asm(int16_t* cache, const int16_t* b, const int16_t* zetas,
                                          const int16_t* zetas_twisted) {
  // cache[j] = b[2j+1] * gamma_j: the odd coefficients against the table.
  for (int i = 0; i < 16; i++) {
    const int16x8_t odd = vld2q_s16(b + 16 * i).val[1];
    vst1q_s16(cache + 8 * i, barmul(odd, vld1q_s16(zetas + 8 * i), vld1q_s16(zetas_twisted + 8 * i)));
  }
}

void mlkem_neon_poly_reduce_asm(int16_t* p) {
  const int16x8_t q = vdupq_n_s16(kQ);
#pragma GCC unroll 4
  for (int i = 0; i < 256; i += 8) {
    const int16x8_t r = barrett(vld1q_s16(p + i));
    // Add q where negative, by the sign mask.
    vst1q_s16(p + i, vaddq_s16(r, vandq_s16(vshrq_n_s16(r, 15), q)));
  }
}

void mlkem_neon_poly_tomont_asm(int16_t* p) {
#pragma GCC unroll 4
  for (int i = 0; i < 256; i += 8) vst1q_s16(p + i, barmul_n(vld1q_s16(p + i), kMont, kMontTwisted));
}

void mlkem_neon_poly_tobytes_asm(uint8_t* r, const int16_t* p) {
  // 16 coefficient pairs (x, y) become 48 bytes: x, x >> 8 | y << 4, y >> 4.
  for (int i = 0; i < 8; i++) {
    const uint16x8x2_t a = vld2q_u16(reinterpret_cast<const uint16_t*>(p) + 32 * i);
    const uint16x8x2_t b = vld2q_u16(reinterpret_cast<const uint16_t*>(p) + 32 * i + 16);
    uint8x16x3_t out;
    out.val[0] = vmovn_high_u16(vmovn_u16(a.val[0]), b.val[0]);
    out.val[1] = vmovn_high_u16(vmovn_u16(vorrq_u16(vshrq_n_u16(a.val[0], 8), vshlq_n_u16(a.val[1], 4))),
                                vorrq_u16(vshrq_n_u16(b.val[0], 8), vshlq_n_u16(b.val[1], 4)));
    out.val[2] = vmovn_high_u16(vmovn_u16(vshrq_n_u16(a.val[1], 4)), vshrq_n_u16(b.val[1], 4));
    vst3q_u8(r + 48 * i, out);
  }
}

void mlkem_neon_polyvec_basemul_acc_montgomery_cached_asm_k2(int16_t* r, const int16_t* a, const int16_t* b,
                                                             const int16_t* b_cache) {
  basemul_acc<2>(r, a, b, b_cache);
}
void mlkem_neon_polyvec_basemul_acc_montgomery_cached_asm_k3(int16_t* r, const int16_t* a, const int16_t* b,
                                                             const int16_t* b_cache) {
  basemul_acc<3>(r, a, b, b_cache);
}
void mlkem_neon_polyvec_basemul_acc_montgomery_cached_asm_k4(int16_t* r, const int16_t* a, const int16_t* b,
                                                             const int16_t* b_cache) {
  basemul_acc<4>(r, a, b, b_cache);
}

}  // extern "C"
