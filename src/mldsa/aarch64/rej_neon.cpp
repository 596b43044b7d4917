// ML-DSA rejection-sampling kernels with Advanced SIMD: the matrix sampler
// (23-bit candidates below q, public seed) and the eta samplers of the
// secret vectors. They branch only on the number of values accepted so far;
// the shuffle table is indexed by the acceptance mask, which for the eta
// samplers is the same information the portable sampler declassifies: which
// nibbles were rejected says nothing about the accepted coefficients.
#include <arm_neon.h>

#include <cstdint>
#include <cstring>

#include "mldsa/aarch64/neon_routines.h"
#include "platform/secure.h"

namespace {

constexpr unsigned kN = 256;
constexpr uint32_t kQ = 8380417;

// Appends the lanes of v selected by ok (all-ones lanes) at stage[ctr].
inline unsigned compact4(int32_t* stage, unsigned ctr, uint32x4_t v, uint32x4_t ok, const uint8_t* table) {
  static const uint32_t kBits[4] = {1, 2, 4, 8};
  const unsigned mask = vaddvq_u32(vandq_u32(ok, vld1q_u32(kBits)));
  const uint8x16_t packed = vqtbl1q_u8(vreinterpretq_u8_u32(v), vld1q_u8(table + 16 * mask));
  vst1q_u8(reinterpret_cast<uint8_t*>(stage + ctr), packed);
  return ctr + static_cast<unsigned>(-vaddvq_s32(vreinterpretq_s32_u32(ok)));
}

inline unsigned compact8(uint16_t* stage, unsigned ctr, uint16x8_t v, uint16x8_t ok, const uint8_t* table) {
  static const uint16_t kBits[8] = {1, 2, 4, 8, 16, 32, 64, 128};
  const unsigned mask = vaddvq_u16(vandq_u16(ok, vld1q_u16(kBits)));
  const uint8x16_t packed = vqtbl1q_u8(vreinterpretq_u8_u16(v), vld1q_u8(table + 16 * mask));
  vst1q_u8(reinterpret_cast<uint8_t*>(stage + ctr), packed);
  return ctr + static_cast<unsigned>(-vaddvq_s16(vreinterpretq_s16_u16(ok)));
}

// Byte indices of four 3-byte candidates per 32-bit lane (fourth byte zero).
alignas(16) const uint8_t kGather[4][16] = {
    {0, 1, 2, 0xFF, 3, 4, 5, 0xFF, 6, 7, 8, 0xFF, 9, 10, 11, 0xFF},
    {12, 13, 14, 0xFF, 15, 16, 17, 0xFF, 18, 19, 20, 0xFF, 21, 22, 23, 0xFF},
    {24, 25, 26, 0xFF, 27, 28, 29, 0xFF, 30, 31, 32, 0xFF, 33, 34, 35, 0xFF},
    {36, 37, 38, 0xFF, 39, 40, 41, 0xFF, 42, 43, 44, 0xFF, 45, 46, 47, 0xFF},
};

inline unsigned uniform_vec(int32_t* stage, unsigned ctr, uint32x4_t raw, const uint8_t* table) {
  const uint32x4_t v = vandq_u32(raw, vdupq_n_u32(0x7FFFFF));
  return compact4(stage, ctr, v, vcltq_u32(v, vdupq_n_u32(kQ)), table);
}

// Nibble candidates below Bound, low nibble first, from 8-byte chunks.
template <unsigned Bound>
inline unsigned stage_nibbles(uint16_t* stage, const uint8_t* buf, unsigned buflen, const uint8_t* table) {
  unsigned ctr = 0, pos = 0;
  while (ctr < kN && buflen - pos >= 8) {
    const uint8x8_t b = vld1_u8(buf + pos);
    pos += 8;
    const uint8x8_t lo = vand_u8(b, vdup_n_u8(0x0F)), hi = vshr_n_u8(b, 4);
    const uint16x8_t n0 = vmovl_u8(vzip1_u8(lo, hi)), n1 = vmovl_u8(vzip2_u8(lo, hi));
    ctr = compact8(stage, ctr, n0, vcltq_u16(n0, vdupq_n_u16(Bound)), table);
    ctr = compact8(stage, ctr, n1, vcltq_u16(n1, vdupq_n_u16(Bound)), table);
  }
  return ctr < kN ? ctr : kN;
}

}  // namespace

extern "C" {

int mldsa_neon_rej_uniform_asm(int32_t* r, const uint8_t* buf, unsigned buflen, const uint8_t* table) {
  // A chunk may start with 255 values staged and store four vectors of 4.
  alignas(16) int32_t stage[kN + 16];
  std::memset(stage, 0, sizeof stage);
  unsigned ctr = 0, pos = 0;
  while (ctr < kN && buflen - pos >= 48) {
    const uint8x16x3_t in = {{vld1q_u8(buf + pos), vld1q_u8(buf + pos + 16), vld1q_u8(buf + pos + 32)}};
    pos += 48;
    for (int m = 0; m < 4; m++)
      ctr = uniform_vec(stage, ctr, vreinterpretq_u32_u8(vqtbl3q_u8(in, vld1q_u8(kGather[m]))), table);
  }
  if (ctr < kN && buflen - pos >= 24) {
    // Exactly 24 bytes are read: 16 and then 8.
    const uint8x16x2_t in = {{vld1q_u8(buf + pos), vcombine_u8(vld1_u8(buf + pos + 16), vdup_n_u8(0))}};
    for (int m = 0; m < 2; m++)
      ctr = uniform_vec(stage, ctr, vreinterpretq_u32_u8(vqtbl2q_u8(in, vld1q_u8(kGather[m]))), table);
  }
  std::memcpy(r, stage, kN * sizeof(int32_t));
  return static_cast<int>(ctr < kN ? ctr : kN);
}

int mldsa_neon_rej_uniform_eta2_asm(int32_t* r, const uint8_t* buf, unsigned buflen, const uint8_t* table) {
  // Two stores of 8 lanes may follow a start at 255.
  alignas(16) uint16_t stage[kN + 16];
  std::memset(stage, 0, sizeof stage);
  const unsigned n = stage_nibbles<15>(stage, buf, buflen, table);
  // 2 - (x mod 5), with x / 5 = (2 * x * 0x199A) >> 16 for x < 15.
  for (unsigned i = 0; i < kN; i += 8) {
    const int16x8_t x = vreinterpretq_s16_u16(vld1q_u16(stage + i));
    const int16x8_t rem = vmlsq_n_s16(x, vqdmulhq_n_s16(x, 0x199A), 5);
    const int16x8_t c = vsubq_s16(vdupq_n_s16(2), rem);
    vst1q_s32(r + i, vmovl_s16(vget_low_s16(c)));
    vst1q_s32(r + i + 4, vmovl_high_s16(c));
  }
  vorn::secure_wipe(stage, sizeof stage);  // secret-derived
  return static_cast<int>(n);
}

int mldsa_neon_rej_uniform_eta4_asm(int32_t* r, const uint8_t* buf, unsigned buflen, const uint8_t* table) {
  alignas(16) uint16_t stage[kN + 16];
  std::memset(stage, 0, sizeof stage);
  const unsigned n = stage_nibbles<9>(stage, buf, buflen, table);
  for (unsigned i = 0; i < kN; i += 8) {
    const int16x8_t c = vsubq_s16(vdupq_n_s16(4), vreinterpretq_s16_u16(vld1q_u16(stage + i)));
    vst1q_s32(r + i, vmovl_s16(vget_low_s16(c)));
    vst1q_s32(r + i + 4, vmovl_high_s16(c));
  }
  vorn::secure_wipe(stage, sizeof stage);
  return static_cast<int>(n);
}

}  // extern "C"
