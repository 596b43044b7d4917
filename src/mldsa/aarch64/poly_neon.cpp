// ML-DSA arithmetic kernels with AArch64 Advanced SIMD intrinsics: four
// 32-bit coefficients per vector. None branches on or indexes by a
// coefficient value.
#include <arm_neon.h>

#include <cstdint>
#include <cstring>

#include "mldsa/aarch64/neon_routines.h"
#include "platform/neon_lanes.h"  // u32, s32, transpose_units

namespace {

constexpr int32_t kQ = 8380417;
constexpr int32_t kQinv = 58728449;  // q^-1 mod 2^32
constexpr int32_t kFInv = 16382;     // 2^32 / 256 mod q
constexpr int32_t kFInvTwisted = 4197891;

using namespace vorn::neon;

// The low-half products and a - h*q below wrap modulo 2^32 on purpose; they
// are computed on unsigned lanes (u32, s32), where wrapping is defined.
inline int32x4_t sub_hq(uint32x4_t prod, int32x4_t h) { return s32(vmlsq_n_u32(prod, u32(h), kQ)); }

inline int32x4_t barmul(int32x4_t a, int32x4_t z, int32x4_t zt) {
  return sub_hq(vmulq_u32(u32(a), u32(z)), vqrdmulhq_s32(a, zt));
}
template <int L>
inline int32x4_t barmul_lane(int32x4_t a, int32x4_t t) {
  return sub_hq(vmulq_laneq_u32(u32(a), u32(t), L), vqrdmulhq_laneq_s32(a, t, L + 1));
}
inline int32x4_t barmul_n(int32x4_t a, int32_t z, int32_t zt) {
  return sub_hq(vmulq_n_u32(u32(a), static_cast<uint32_t>(z)), vqrdmulhq_n_s32(a, zt));
}

template <int L>
inline void ct_lane(int32x4_t& a, int32x4_t& b, int32x4_t t) {
  const int32x4_t m = barmul_lane<L>(b, t);
  b = vsubq_s32(a, m);
  a = vaddq_s32(a, m);
}
inline void ct_vec(int32x4_t& a, int32x4_t& b, const int32_t* group) {
  const int32x4_t m = barmul(b, vld1q_s32(group), vld1q_s32(group + 4));
  b = vsubq_s32(a, m);
  a = vaddq_s32(a, m);
}
// With negated twiddles: (a, b) <- (a + b, (a - b) * z).
template <int L>
inline void gs_lane(int32x4_t& a, int32x4_t& b, int32x4_t t) {
  const int32x4_t d = vsubq_s32(a, b);
  a = vaddq_s32(a, b);
  b = barmul_lane<L>(d, t);
}
inline void gs_vec(int32x4_t& a, int32x4_t& b, const int32_t* group) {
  const int32x4_t d = vsubq_s32(a, b);
  a = vaddq_s32(a, b);
  b = barmul(d, vld1q_s32(group), vld1q_s32(group + 4));
}

// a * b * 2^-32 mod q exactly as the portable reduction: with t the low
// half of a*b times q^-1, (a*b - t*q) / 2^32 is the difference of the high
// halves. The doubling high multiplies give twice those halves, floored, and
// their difference is even, so the halving subtract is exact.
inline int32x4_t montmul(int32x4_t a, int32x4_t b) {
  const int32x4_t t = s32(vmulq_n_u32(vmulq_u32(u32(a), u32(b)), kQinv));
  return vhsubq_s32(vqdmulhq_s32(a, b), vqdmulhq_n_s32(t, kQ));
}

// 64-bit lanes: (x - lo32(x)*q^-1*q) >> 32 for the two halves of a vector.
inline int32x4_t montgomery_reduce64(int64x2_t lo, int64x2_t hi) {
  const uint32x4_t l = vuzp1q_u32(vreinterpretq_u32_s64(lo), vreinterpretq_u32_s64(hi));
  const int32x4_t t = s32(vmulq_n_u32(l, kQinv));
  lo = vmlsl_s32(lo, vget_low_s32(t), vdup_n_s32(kQ));
  hi = vmlsl_high_s32(hi, t, vdupq_n_s32(kQ));
  return vuzp2q_s32(vreinterpretq_s32_s64(lo), vreinterpretq_s32_s64(hi));
}

template <int L>
inline void pointwise_acc(int32_t* w, const int32_t* u, const int32_t* v) {
  for (int i = 0; i < 256; i += 4) {
    int64x2_t lo = vdupq_n_s64(0), hi = vdupq_n_s64(0);
    for (int j = 0; j < L; j++) {
      const int32x4_t a = vld1q_s32(u + 256 * j + i), b = vld1q_s32(v + 256 * j + i);
      lo = vmlal_s32(lo, vget_low_s32(a), vget_low_s32(b));
      hi = vmlal_high_s32(hi, a, b);
    }
    vst1q_s32(w + i, montgomery_reduce64(lo, hi));
  }
}

// Decompose of four coefficients in [0, q) (the kernel description):
// a1 = round(a * C / 2^(31+S)); a0 = a - a1 * 2 gamma2; above q-1-gamma2 the
// high part wraps to 0 and a0 becomes a - q.
template <int32_t GAMMA2>
inline void decompose4(int32x4_t a, int32x4_t& a1, int32x4_t& a0) {
  constexpr int32_t kMul = GAMMA2 == (kQ - 1) / 88 ? 0x58160581 : 0x40100401;
  constexpr int kShift = GAMMA2 == (kQ - 1) / 88 ? 17 : 18;
  a1 = vrshrq_n_s32(vqdmulhq_n_s32(a, kMul), kShift);
  a0 = vmlsq_n_s32(a, a1, 2 * GAMMA2);
  const uint32x4_t wrap = vcgtq_s32(a, vdupq_n_s32(kQ - 1 - GAMMA2));
  a1 = vbicq_s32(a1, vreinterpretq_s32_u32(wrap));
  a0 = vaddq_s32(a0, vreinterpretq_s32_u32(wrap));  // all ones = -1
}

template <int32_t GAMMA2>
inline void decompose_poly(int32_t* a1, int32_t* a) {
  for (int i = 0; i < 256; i += 4) {
    int32x4_t h, l;
    decompose4<GAMMA2>(vld1q_s32(a + i), h, l);
    vst1q_s32(a1 + i, h);
    vst1q_s32(a + i, l);
  }
}

template <int32_t GAMMA2>
inline void use_hint_poly(int32_t* b, const int32_t* a, const int32_t* hint) {
  for (int i = 0; i < 256; i += 4) {
    int32x4_t a1, a0;
    decompose4<GAMMA2>(vld1q_s32(a + i), a1, a0);
    // +1 where a0 > 0, -1 elsewhere, times the hint.
    const int32x4_t pos = vreinterpretq_s32_u32(vcgtq_s32(a0, vdupq_n_s32(0)));  // -1 or 0
    const int32x4_t delta = vsubq_s32(vdupq_n_s32(-1), vaddq_s32(pos, pos));     // 1 or -1
    int32x4_t r = vmlaq_s32(a1, delta, vld1q_s32(hint + i));
    if constexpr (GAMMA2 == (kQ - 1) / 88) {
      // 44 wraps to 0 and -1 (read as unsigned) is limited to 43.
      r = vbicq_s32(r, vreinterpretq_s32_u32(vcgtq_s32(r, vdupq_n_s32(43))));
      r = vreinterpretq_s32_u32(vminq_u32(vreinterpretq_u32_s32(r), vdupq_n_u32(43)));
    } else {
      r = vandq_s32(r, vdupq_n_s32(15));
    }
    vst1q_s32(b + i, r);
  }
}

// Eight coefficients from a 32-byte window: gather three bytes per lane,
// shift by the lane's bit offset, mask, subtract from gamma1.
template <int BITS>
inline void unpack8(int32_t* r, uint8x16x2_t window, const uint8_t* idx) {
  constexpr int32_t kGamma1 = int32_t{1} << (BITS - 1);
  const int32x4_t shifts = BITS == 18 ? int32x4_t{0, -2, -4, -6} : int32x4_t{0, -4, 0, -4};
  const uint32x4_t mask = vdupq_n_u32((1u << BITS) - 1);
  for (int h = 0; h < 2; h++) {
    const uint32x4_t raw = vreinterpretq_u32_u8(vqtbl2q_u8(window, vld1q_u8(idx + 16 * h)));
    const uint32x4_t v = vandq_u32(vshlq_u32(raw, shifts), mask);
    vst1q_s32(r + 4 * h, vsubq_s32(vdupq_n_s32(kGamma1), vreinterpretq_s32_u32(v)));
  }
}

template <int BITS>
inline void polyz_unpack(int32_t* r, const uint8_t* a, const uint8_t* indices) {
  constexpr unsigned kStep = 2 * BITS;  // bytes per 16 coefficients
  auto sixteen = [&](int32_t* out, const uint8_t* p) {
    const uint8x16_t b0 = vld1q_u8(p), b1 = vld1q_u8(p + 16), b2 = vld1q_u8(p + 32);
    unpack8<BITS>(out, uint8x16x2_t{{b0, b1}}, indices);
    unpack8<BITS>(out + 8, uint8x16x2_t{{b1, b2}}, indices + 32);
  };
  for (int i = 0; i < 15; i++) sixteen(r + 16 * i, a + kStep * i);
  // The windows of the last step would reach past the packed bytes.
  uint8_t tail[48] = {};
  std::memcpy(tail, a + kStep * 15, kStep);
  sixteen(r + 240, tail);
}

}  // namespace

extern "C" {

void mldsa_neon_ntt_asm(int32_t* a, const int32_t* zetas123456, const int32_t* zetas78) {
  // Layers 1-3 (distances 128, 64, 32) across the eight 32-coefficient blocks.
  const int32x4_t p0 = vld1q_s32(zetas123456), p1 = vld1q_s32(zetas123456 + 4);
  const int32x4_t p2 = vld1q_s32(zetas123456 + 8), p3 = vld1q_s32(zetas123456 + 12);
  for (int c = 0; c < 32; c += 4) {
    int32x4_t v[8];
    for (int b = 0; b < 8; b++) v[b] = vld1q_s32(a + 32 * b + c);
    for (int b = 0; b < 4; b++) ct_lane<0>(v[b], v[b + 4], p0);
    ct_lane<2>(v[0], v[2], p0);
    ct_lane<2>(v[1], v[3], p0);
    ct_lane<0>(v[4], v[6], p1);
    ct_lane<0>(v[5], v[7], p1);
    ct_lane<2>(v[0], v[1], p1);
    ct_lane<0>(v[2], v[3], p2);
    ct_lane<2>(v[4], v[5], p2);
    ct_lane<0>(v[6], v[7], p3);
    for (int b = 0; b < 8; b++) vst1q_s32(a + 32 * b + c, v[b]);
  }
  // Layers 4-8 inside each block; layers 7 and 8 (distances 2 and 1) after
  // a 4x4 transpose of each 16 coefficients.
  for (int j = 0; j < 8; j++) {
    int32_t* x = a + 32 * j;
    const int32_t* row = zetas123456 + 16 + 16 * j;
    const int32x4_t r0 = vld1q_s32(row), r1 = vld1q_s32(row + 4), r2 = vld1q_s32(row + 8), r3 = vld1q_s32(row + 12);
    int32x4_t v[8];
    for (int i = 0; i < 8; i++) v[i] = vld1q_s32(x + 4 * i);
    for (int i = 0; i < 4; i++) ct_lane<0>(v[i], v[i + 4], r0);
    ct_lane<2>(v[0], v[2], r0);
    ct_lane<2>(v[1], v[3], r0);
    ct_lane<0>(v[4], v[6], r1);
    ct_lane<0>(v[5], v[7], r1);
    ct_lane<2>(v[0], v[1], r1);
    ct_lane<0>(v[2], v[3], r2);
    ct_lane<2>(v[4], v[5], r2);
    ct_lane<0>(v[6], v[7], r3);
    for (int h = 0; h < 2; h++) {
      int32x4_t* w = v + 4 * h;
      const int32_t* g = zetas78 + 24 * (2 * j + h);
      transpose_units(w[0], w[1], w[2], w[3]);
      ct_vec(w[0], w[2], g);
      ct_vec(w[1], w[3], g);
      ct_vec(w[0], w[1], g + 8);
      ct_vec(w[2], w[3], g + 16);
      transpose_units(w[0], w[1], w[2], w[3]);
    }
    for (int i = 0; i < 8; i++) vst1q_s32(x + 4 * i, v[i]);
  }
}

void mldsa_neon_intt_asm(int32_t* a, const int32_t* zetas78, const int32_t* zetas123456) {
  // Distances 1, 2 (transposed), 4 and 8 inside each 16 coefficients. No
  // reduction is needed anywhere: with |in| < q the sums stay below 256q.
  for (int t = 0; t < 16; t++) {
    int32_t* x = a + 16 * t;
    const int32_t* g = zetas78 + 24 * t;
    int32x4_t v0 = vld1q_s32(x), v1 = vld1q_s32(x + 4), v2 = vld1q_s32(x + 8), v3 = vld1q_s32(x + 12);
    transpose_units(v0, v1, v2, v3);
    gs_vec(v0, v1, g + 8);
    gs_vec(v2, v3, g + 16);
    gs_vec(v0, v2, g);
    gs_vec(v1, v3, g);
    transpose_units(v0, v1, v2, v3);
    const int32x4_t s0 = vld1q_s32(zetas123456 + 8 * t), s1 = vld1q_s32(zetas123456 + 8 * t + 4);
    gs_lane<0>(v0, v1, s1);
    gs_lane<2>(v2, v3, s1);
    gs_lane<0>(v0, v2, s0);
    gs_lane<0>(v1, v3, s0);
    vst1q_s32(x, v0);
    vst1q_s32(x + 4, v1);
    vst1q_s32(x + 8, v2);
    vst1q_s32(x + 12, v3);
  }
  // Distances 16 to 128 across the sixteen groups; the last layer folds in
  // the scaling: sums times f', differences times -f' * zeta_1.
  const int32_t* tail = zetas123456 + 128;
  int32x4_t z[8];
  for (int i = 0; i < 8; i++) z[i] = vld1q_s32(tail + 4 * i);
  for (int p = 0; p < 16; p += 4) {
    int32x4_t v[16];
    for (int b = 0; b < 16; b++) v[b] = vld1q_s32(a + 16 * b + p);
    gs_lane<2>(v[0], v[1], z[3]);    // zeta 15
    gs_lane<0>(v[2], v[3], z[4]);    // 14
    gs_lane<2>(v[4], v[5], z[4]);    // 13
    gs_lane<0>(v[6], v[7], z[5]);    // 12
    gs_lane<2>(v[8], v[9], z[5]);    // 11
    gs_lane<0>(v[10], v[11], z[6]);  // 10
    gs_lane<2>(v[12], v[13], z[6]);  // 9
    gs_lane<0>(v[14], v[15], z[7]);  // 8
    for (int g = 0; g < 4; g++) {
      for (int b = 4 * g; b < 4 * g + 2; b++) {
        switch (g) {  // zetas 7, 6, 5, 4
          case 0: gs_lane<2>(v[b], v[b + 2], z[1]); break;
          case 1: gs_lane<0>(v[b], v[b + 2], z[2]); break;
          case 2: gs_lane<2>(v[b], v[b + 2], z[2]); break;
          default: gs_lane<0>(v[b], v[b + 2], z[3]); break;
        }
      }
    }
    for (int b = 0; b < 4; b++) gs_lane<2>(v[b], v[b + 4], z[0]);      // zeta 3
    for (int b = 8; b < 12; b++) gs_lane<0>(v[b], v[b + 4], z[1]);     // zeta 2
    for (int b = 0; b < 8; b++) {
      const int32x4_t d = vsubq_s32(v[b], v[b + 8]);
      v[b] = barmul_n(vaddq_s32(v[b], v[b + 8]), kFInv, kFInvTwisted);
      v[b + 8] = barmul_lane<0>(d, z[0]);
    }
    for (int b = 0; b < 16; b++) vst1q_s32(a + 16 * b + p, v[b]);
  }
}

void mldsa_neon_poly_pointwise_montgomery_asm(int32_t* c, const int32_t* a, const int32_t* b) {
  for (int i = 0; i < 256; i += 4) vst1q_s32(c + i, montmul(vld1q_s32(a + i), vld1q_s32(b + i)));
}

void mldsa_neon_polyvecl_pointwise_acc_montgomery_l4_asm(int32_t* w, const int32_t* u, const int32_t* v) {
  pointwise_acc<4>(w, u, v);
}
void mldsa_neon_polyvecl_pointwise_acc_montgomery_l5_asm(int32_t* w, const int32_t* u, const int32_t* v) {
  pointwise_acc<5>(w, u, v);
}
void mldsa_neon_polyvecl_pointwise_acc_montgomery_l7_asm(int32_t* w, const int32_t* u, const int32_t* v) {
  pointwise_acc<7>(w, u, v);
}

void mldsa_neon_poly_caddq_asm(int32_t* a) {
  const int32x4_t q = vdupq_n_s32(kQ);
  for (int i = 0; i < 256; i += 4) {
    const int32x4_t x = vld1q_s32(a + i);
    vst1q_s32(a + i, vaddq_s32(x, vandq_s32(vshrq_n_s32(x, 31), q)));
  }
}

int mldsa_neon_poly_chknorm_asm(const int32_t* a, int32_t B) {
  // Saturating absolute value: -2^31 counts as too large, as it should.
  const int32x4_t bound = vdupq_n_s32(B);
  uint32x4_t over = vdupq_n_u32(0);
  for (int i = 0; i < 256; i += 4) over = vorrq_u32(over, vcgeq_s32(vqabsq_s32(vld1q_s32(a + i)), bound));
  return static_cast<int>(vmaxvq_u32(over) & 1);
}

void mldsa_neon_poly_decompose_88_asm(int32_t* a1, int32_t* a) { decompose_poly<(kQ - 1) / 88>(a1, a); }
void mldsa_neon_poly_decompose_32_asm(int32_t* a1, int32_t* a) { decompose_poly<(kQ - 1) / 32>(a1, a); }
void mldsa_neon_poly_use_hint_88_asm(int32_t* b, const int32_t* a, const int32_t* h) {
  use_hint_poly<(kQ - 1) / 88>(b, a, h);
}
void mldsa_neon_poly_use_hint_32_asm(int32_t* b, const int32_t* a, const int32_t* h) {
  use_hint_poly<(kQ - 1) / 32>(b, a, h);
}

void mldsa_neon_polyz_unpack_17_asm(int32_t* r, const uint8_t* a, const uint8_t* indices) {
  polyz_unpack<18>(r, a, indices);
}
void mldsa_neon_polyz_unpack_19_asm(int32_t* r, const uint8_t* a, const uint8_t* indices) {
  polyz_unpack<20>(r, a, indices);
}

}  // extern "C"
