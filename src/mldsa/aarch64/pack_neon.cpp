// Bit packings of the ML-DSA verification path with Advanced SIMD: t1 of
// the public key (10 bits) and w1 (4 bits for gamma2 = (q-1)/32, 6 bits for
// (q-1)/88). Bit-identical to the portable packing, least significant bit
// first, including its masking of each value to the field width. The data
// only moves through lanes; no branch or address depends on it.
#include <arm_neon.h>

#include <cstdint>
#include <cstring>

#include "mldsa/aarch64/neon_routines.h"

// 16 coefficients from 20 bytes per step. Coefficient j of the step starts
// at bit 10j: bytes 10j/8 and the next one, shifted right by 10j mod 8.
// The first eight lie in bytes 0..9 and the last eight in bytes 10..19,
// gathered from a load at byte 4, so no byte beyond the 320 is read.
void vorn_mldsa_neon_polyt1_unpack(int32_t* r, const uint8_t* a) noexcept {
  static const uint8_t kLow[16] = {0, 1, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9};
  static const uint8_t kHigh[16] = {6, 7, 7, 8, 8, 9, 9, 10, 11, 12, 12, 13, 13, 14, 14, 15};
  static const int16_t kShift[8] = {0, -2, -4, -6, 0, -2, -4, -6};
  const uint8x16_t lo_idx = vld1q_u8(kLow), hi_idx = vld1q_u8(kHigh);
  const int16x8_t shift = vld1q_s16(kShift);
  const uint16x8_t mask = vdupq_n_u16(0x3FF);
  for (int i = 0; i < 256; i += 16, a += 20, r += 16) {
    const uint16x8_t x0 = vreinterpretq_u16_u8(vqtbl1q_u8(vld1q_u8(a), lo_idx));
    const uint16x8_t x1 = vreinterpretq_u16_u8(vqtbl1q_u8(vld1q_u8(a + 4), hi_idx));
    const uint16x8_t v0 = vandq_u16(vshlq_u16(x0, shift), mask);
    const uint16x8_t v1 = vandq_u16(vshlq_u16(x1, shift), mask);
    vst1q_s32(r, vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(v0))));
    vst1q_s32(r + 4, vreinterpretq_s32_u32(vmovl_high_u16(v0)));
    vst1q_s32(r + 8, vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(v1))));
    vst1q_s32(r + 12, vreinterpretq_s32_u32(vmovl_high_u16(v1)));
  }
}

// 32 coefficients to 16 bytes per step: the low bytes of the coefficients,
// masked to 4 bits, then each pair (even, odd) as even | odd << 4.
void vorn_mldsa_neon_polyw1_pack_4(uint8_t* r, const int32_t* a) noexcept {
  const uint8x16_t nibble = vdupq_n_u8(0x0F);
  for (int i = 0; i < 256; i += 32, a += 32, r += 16) {
    uint16x8_t h[4];
    for (int k = 0; k < 4; k++)
      h[k] = vuzp1q_u16(vreinterpretq_u16_s32(vld1q_s32(a + 8 * k)), vreinterpretq_u16_s32(vld1q_s32(a + 8 * k + 4)));
    const uint8x16_t b0 = vandq_u8(vuzp1q_u8(vreinterpretq_u8_u16(h[0]), vreinterpretq_u8_u16(h[1])), nibble);
    const uint8x16_t b1 = vandq_u8(vuzp1q_u8(vreinterpretq_u8_u16(h[2]), vreinterpretq_u8_u16(h[3])), nibble);
    // In each 16-bit lane (even | odd << 8) + (that >> 4) has even | odd << 4
    // in its low byte.
    const uint16x8_t p0 = vsraq_n_u16(vreinterpretq_u16_u8(b0), vreinterpretq_u16_u8(b0), 4);
    const uint16x8_t p1 = vsraq_n_u16(vreinterpretq_u16_u8(b1), vreinterpretq_u16_u8(b1), 4);
    vst1q_u8(r, vuzp1q_u8(vreinterpretq_u8_u16(p0), vreinterpretq_u8_u16(p1)));
  }
}

// 16 coefficients to 12 bytes per step: four at a time into the low 24 bits
// of a 32-bit lane (each shift-insert keeps only the bits below it, which
// masks the value before), then the three low bytes of each lane.
void vorn_mldsa_neon_polyw1_pack_6(uint8_t* r, const int32_t* a) noexcept {
  static const uint8_t kBytes[16] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8x16_t idx = vld1q_u8(kBytes);
  for (int i = 0; i < 256; i += 16, a += 16, r += 12) {
    const uint32x4x4_t c = vld4q_u32(reinterpret_cast<const uint32_t*>(a));
    uint32x4_t v = vsliq_n_u32(c.val[0], c.val[1], 6);
    v = vsliq_n_u32(v, c.val[2], 12);
    v = vsliq_n_u32(v, c.val[3], 18);
    const uint8x16_t b = vqtbl1q_u8(vreinterpretq_u8_u32(v), idx);
    vst1_u8(r, vget_low_u8(b));
    const uint32_t tail = vgetq_lane_u32(vreinterpretq_u32_u8(b), 2);
    std::memcpy(r + 8, &tail, 4);
  }
}
