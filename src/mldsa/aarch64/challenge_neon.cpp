// SampleInBall's placements with Advanced SIMD. The portable sampler moves
// each coefficient with a masked pass over all positions up to i (the
// position is secret while a signature may still be rejected), about 60k
// instructions for ML-DSA-65. Here the challenge lives in sixteen vector
// registers as 256 signed bytes, so one masked pass is 16 vectors, and it is
// widened to 32 bits once at the end.
#include <arm_neon.h>

#include <cstdint>

#include "mldsa/aarch64/neon_routines.h"

namespace {

// Positions i >= 192, so the target of c[i] is one of the last four vectors.
constexpr unsigned kMaxTau = 64;

}  // namespace

void vorn_mldsa_neon_sample_in_ball(int32_t* c, const uint8_t* pos, uint64_t signs, unsigned tau) noexcept {
  if (tau > kMaxTau) tau = kMaxTau;  // the ML-DSA sets use 39, 49 and 60
  static const uint8_t kLanes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const uint8x16_t lanes = vld1q_u8(kLanes);
  const uint8x16_t sixteen = vdupq_n_u8(16);
  uint8x16_t s[16];
#pragma GCC unroll 16
  for (int r = 0; r < 16; r++) s[r] = vdupq_n_u8(0);

  for (unsigned k = 0; k < tau; k++) {
    const unsigned i = 256 - tau + k;  // public; pos[k] <= i is not
    // +1 or -1 (0xFF) from bit k of the signs, without a branch.
    const uint8x16_t sign = vdupq_n_u8(static_cast<uint8_t>(1 - 2 * static_cast<int>((signs >> k) & 1)));
    // Lane j of vector r matches b when b - 16r == j (mod 256).
    uint8x16_t b = vdupq_n_u8(pos[k]);
    uint8x16_t moved = vdupq_n_u8(0);
#pragma GCC unroll 16
    for (int r = 0; r < 16; r++) {
      const uint8x16_t m = vceqq_u8(lanes, b);
      moved = vorrq_u8(moved, vandq_u8(s[r], m));  // c[b]
      s[r] = vbslq_u8(m, sign, s[r]);              // c[b] = sign
      b = vsubq_u8(b, sixteen);
    }
    // c[i] was 0 until now (no earlier position exceeds its own i), and it
    // is the sign just placed when b = i, in which case c[b] was 0: so
    // c[i] |= old c[b] gives both cases. At most one lane of `moved` is set.
    const uint8x16_t old = vdupq_n_u8(vaddvq_u8(moved));
    const uint8x16_t at_i = vandq_u8(vceqq_u8(lanes, vdupq_n_u8(static_cast<uint8_t>(i & 15))), old);
#pragma GCC unroll 4
    for (unsigned r = 12; r < 16; r++)
      if (r == i >> 4) s[r] = vorrq_u8(s[r], at_i);
  }

#pragma GCC unroll 16
  for (int r = 0; r < 16; r++) {
    const int8x16_t v = vreinterpretq_s8_u8(s[r]);
    const int16x8_t lo = vmovl_s8(vget_low_s8(v)), hi = vmovl_high_s8(v);
    vst1q_s32(c + 16 * r, vmovl_s16(vget_low_s16(lo)));
    vst1q_s32(c + 16 * r + 4, vmovl_high_s16(lo));
    vst1q_s32(c + 16 * r + 8, vmovl_s16(vget_low_s16(hi)));
    vst1q_s32(c + 16 * r + 12, vmovl_high_s16(hi));
  }
}
