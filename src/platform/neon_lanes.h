#pragma once
// Lane helpers shared by the Advanced SIMD routines of both lattice engines
// (AArch64 only). Everything has internal linkage, as the routines
// themselves.
#include <arm_neon.h>

namespace vorn::neon {
namespace {

// Reinterpretations between signed and unsigned lanes: the low-half
// products and a - h*q of the engines wrap on purpose and are computed on
// unsigned lanes, where wrapping is defined.
inline uint16x8_t u16(int16x8_t x) { return vreinterpretq_u16_s16(x); }
inline int16x8_t s16(uint16x8_t x) { return vreinterpretq_s16_u16(x); }
inline uint32x4_t u32(int32x4_t x) { return vreinterpretq_u32_s32(x); }
inline int32x4_t s32(uint32x4_t x) { return vreinterpretq_s32_u32(x); }

// Transposes the 4x4 matrix of 32-bit units held in four vectors:
// afterwards v_j holds units j, 4+j, 8+j, 12+j. Its own inverse.
inline void transpose_units(int32x4_t& v0, int32x4_t& v1, int32x4_t& v2, int32x4_t& v3) {
  const int32x4_t t0 = vtrn1q_s32(v0, v1), t1 = vtrn2q_s32(v0, v1);
  const int32x4_t t2 = vtrn1q_s32(v2, v3), t3 = vtrn2q_s32(v2, v3);
  v0 = vreinterpretq_s32_s64(vtrn1q_s64(vreinterpretq_s64_s32(t0), vreinterpretq_s64_s32(t2)));
  v2 = vreinterpretq_s32_s64(vtrn2q_s64(vreinterpretq_s64_s32(t0), vreinterpretq_s64_s32(t2)));
  v1 = vreinterpretq_s32_s64(vtrn1q_s64(vreinterpretq_s64_s32(t1), vreinterpretq_s64_s32(t3)));
  v3 = vreinterpretq_s32_s64(vtrn2q_s64(vreinterpretq_s64_s32(t1), vreinterpretq_s64_s32(t3)));
}

// The same on vectors of 16-bit values: a unit is a pair of them.
inline void transpose_units(int16x8_t& v0, int16x8_t& v1, int16x8_t& v2, int16x8_t& v3) {
  int32x4_t w0 = vreinterpretq_s32_s16(v0), w1 = vreinterpretq_s32_s16(v1);
  int32x4_t w2 = vreinterpretq_s32_s16(v2), w3 = vreinterpretq_s32_s16(v3);
  transpose_units(w0, w1, w2, w3);
  v0 = vreinterpretq_s16_s32(w0);
  v1 = vreinterpretq_s16_s32(w1);
  v2 = vreinterpretq_s16_s32(w2);
  v3 = vreinterpretq_s16_s32(w3);
}

}  // namespace
}  // namespace vorn::neon
