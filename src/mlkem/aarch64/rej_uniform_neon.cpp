// Uniform rejection parse of ML-KEM (SampleNTT) with Advanced SIMD. The
// candidates come from the public matrix seed, so branching on the number of
// accepted values and indexing the shuffle table by the acceptance mask
// reveal nothing secret.
#include <arm_neon.h>

#include <cstdint>
#include <cstring>

#include "mlkem/aarch64/neon_routines.h"

namespace {

constexpr unsigned kN = 256;
constexpr uint16_t kQ = 3329;

// Acceptance masks of four vectors of 8 candidates at once: byte i of the
// result is the 8-bit mask of vector i, and the popcounts come from the
// same four bytes.
inline uint32_t masks4(uint16x8_t ok0, uint16x8_t ok1, uint16x8_t ok2, uint16x8_t ok3) {
  static const uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bits = vld1q_u8(kBits);
  const uint8x16_t a = vandq_u8(vuzp1q_u8(vreinterpretq_u8_u16(ok0), vreinterpretq_u8_u16(ok1)), bits);
  const uint8x16_t b = vandq_u8(vuzp1q_u8(vreinterpretq_u8_u16(ok2), vreinterpretq_u8_u16(ok3)), bits);
  uint8x16_t t = vpaddq_u8(a, b);
  t = vpaddq_u8(t, t);
  t = vpaddq_u8(t, t);
  return vgetq_lane_u32(vreinterpretq_u32_u8(t), 0);
}

inline uint32_t popcounts4(uint32_t masks) {
  return vget_lane_u32(vreinterpret_u32_u8(vcnt_u8(vcreate_u8(masks))), 0);
}

// Moves the accepted lanes of v to the front and stores the vector at dst
// (8 lanes; those after the accepted ones are zero).
inline void compact_store(int16_t* dst, uint16x8_t v, unsigned mask, const uint8_t* table) {
  vst1q_u8(reinterpret_cast<uint8_t*>(dst), vqtbl1q_u8(vreinterpretq_u8_u16(v), vld1q_u8(table + 16 * mask)));
}

// 12-bit candidates of byte groups (b0, b1, b2), in buffer order:
// d1 = b0 | (b1 & 15) << 8, d2 = b1 >> 4 | b2 << 4.
inline void candidates(uint8x16_t b0, uint8x16_t b1, uint8x16_t b2, uint16x8_t c[4]) {
  const uint16x8_t mask = vdupq_n_u16(0x0FFF);
  const uint16x8_t d1lo = vandq_u16(vreinterpretq_u16_u8(vzip1q_u8(b0, b1)), mask);
  const uint16x8_t d1hi = vandq_u16(vreinterpretq_u16_u8(vzip2q_u8(b0, b1)), mask);
  const uint16x8_t d2lo = vshrq_n_u16(vreinterpretq_u16_u8(vzip1q_u8(b1, b2)), 4);
  const uint16x8_t d2hi = vshrq_n_u16(vreinterpretq_u16_u8(vzip2q_u8(b1, b2)), 4);
  c[0] = vzip1q_u16(d1lo, d2lo);
  c[1] = vzip2q_u16(d1lo, d2lo);
  c[2] = vzip1q_u16(d1hi, d2hi);
  c[3] = vzip2q_u16(d1hi, d2hi);
}

// One step of 4 vectors (n = 4) or of the first 2 (n = 2), stored at
// dst[ctr] onwards.
inline unsigned step(int16_t* dst, unsigned ctr, const uint16x8_t c[4], int n, const uint8_t* table) {
  const uint16x8_t q = vdupq_n_u16(kQ);
  const uint16x8_t zero = vdupq_n_u16(0);
  const uint32_t masks = masks4(vcltq_u16(c[0], q), vcltq_u16(c[1], q), n > 2 ? vcltq_u16(c[2], q) : zero,
                                n > 2 ? vcltq_u16(c[3], q) : zero);
  const uint32_t counts = popcounts4(masks);
  for (int i = 0; i < n; i++) {
    compact_store(dst + ctr, c[i], (masks >> (8 * i)) & 0xFF, table);
    ctr += (counts >> (8 * i)) & 0xFF;
  }
  return ctr;
}

}  // namespace

// While a whole step fits (at least 32 places left) the vectors go straight
// into r; closer to the end they go to the staging area, indexed like r,
// which has room for a step that starts at 255 and overshoots by 32.
extern "C" int mlkem_neon_rej_uniform_asm(int16_t* r, const uint8_t* buf, unsigned buflen, const uint8_t* table) {
  alignas(16) int16_t stage[kN + 32];
  unsigned ctr = 0, pos = 0, direct = 0;  // r[0, direct) holds accepted values
  uint16x8_t c[4];
  auto run = [&](int n) {
    if (ctr <= kN - 32) {
      ctr = step(r, ctr, c, n, table);
      direct = ctr < kN ? ctr : kN;
    } else {
      ctr = step(stage, ctr, c, n, table);
    }
  };
  while (ctr < kN && buflen - pos >= 48) {
    const uint8x16x3_t in = vld3q_u8(buf + pos);
    pos += 48;
    candidates(in.val[0], in.val[1], in.val[2], c);
    run(4);
  }
  if (ctr < kN && buflen - pos >= 24) {
    const uint8x8x3_t in = vld3_u8(buf + pos);
    candidates(vcombine_u8(in.val[0], in.val[0]), vcombine_u8(in.val[1], in.val[1]),
               vcombine_u8(in.val[2], in.val[2]), c);
    run(2);
  }
  // Values accepted past the 256th are dropped; entries after the last
  // accepted value are zero.
  const unsigned n = ctr < kN ? ctr : kN;
  if (n > direct) std::memcpy(r + direct, stage + direct, (n - direct) * sizeof(int16_t));
  if (n < kN) std::memset(r + n, 0, (kN - n) * sizeof(int16_t));
  return static_cast<int>(n);
}
