#pragma once
// The portable backend: exactly the routines an accelerated backend may
// replace (transforms, reductions, 12-bit encoding, the cached base
// multiplication, the rejection parser, the noise PRF batch and the Keccak
// permutation). Everything else in the engine is shared by all backends.
//
// A backend B provides:
//   using Hash = hash::Fips202<...>;                 the Keccak layer
//   static void ntt(Poly*);                          |in| < q   -> |out| < 8q
//   static void invntt_tomont(Poly*);                any        -> |out| < q
//   static void reduce(Poly*);                       any        -> [0, q)
//   static void tomont(Poly*);                       any        -> |out| < q
//   static void tobytes(uint8_t[384], const Poly*);  [0, q)     -> ByteEncode12
//   static void mulcache_compute(PolyMulcache*, const Poly*);
//   template <int K> static void basemul_acc(Poly* r, const Poly* a, const Poly* b, const PolyMulcache* bc);
//   static unsigned rej_uniform(int16_t* r, unsigned ctr, const uint8_t* buf, size_t len);
//   static void prf_x4(uint8_t* out[4], const size_t outlen[4], const uint8_t* in[4], size_t inlen);
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hash/fips202.h"
#include "mlkem/arith.h"
#include "mlkem/encode.h"
#include "mlkem/poly_hooks.h"
#include "hash/keccak_x4.h"
#include "platform/secure.h"

namespace vorn::mlkem {

// The transforms' layers, shaped for the compiler's vectoriser. Layers
// with distance 16 or more are loops over contiguous rows with one twiddle
// (each row length its own function, so the compiler vectorises the row
// rather than across rows). For distance 8, 4 and 2 the butterfly operands
// are first gathered into two rows of 128 (the lower and the upper operand
// of every butterfly, in block order), transformed in one loop with a
// twiddle per lane, and put back. Same arithmetic, same order of operations
// per coefficient, same results as the textbook loops.
namespace ntt_detail {

template <int N>
[[gnu::noinline]] inline void ct_row(int16_t* __restrict lo, int16_t* __restrict hi, int16_t zeta) {
  for (int j = 0; j < N; j++) {
    const int16_t t = fqmul(zeta, hi[j]);
    const int16_t a = lo[j];
    hi[j] = static_cast<int16_t>(a - t);
    lo[j] = static_cast<int16_t>(a + t);
  }
}

template <int N>
[[gnu::noinline]] inline void gs_row(int16_t* __restrict lo, int16_t* __restrict hi, int16_t zeta) {
  for (int j = 0; j < N; j++) {
    const int16_t a = lo[j], b = hi[j];
    lo[j] = barrett_reduce(static_cast<int16_t>(a + b));
    hi[j] = fqmul(zeta, static_cast<int16_t>(b - a));
  }
}

// Distance Len; the blocks take twiddles z[0], z[1], ... (forward) or
// z[0], z[-1], ... (inverse).
template <int Len>
inline void ct_layer(int16_t* r, const int16_t* z) {
  for (int start = 0, b = 0; start < kN; start += 2 * Len, b++) ct_row<Len>(r + start, r + start + Len, z[b]);
}
template <int Len>
inline void gs_layer(int16_t* r, const int16_t* z) {
  for (int start = 0, b = 0; start < kN; start += 2 * Len, b++) gs_row<Len>(r + start, r + start + Len, z[-b]);
}

// Twiddle of every lane of the gathered rows: lane j belongs to block
// j / Len, which takes twiddle 128/Len + block forward and 256/Len - 1 -
// block inverse.
struct LaneZetas {
  int16_t fwd[3][128];  // distance 8, 4, 2
  int16_t inv[3][128];
};
constexpr LaneZetas make_lane_zetas() {
  LaneZetas z{};
  for (int d = 0; d < 3; d++) {
    const int len = 8 >> d, first = 128 / len;
    for (int j = 0; j < 128; j++) {
      z.fwd[d][j] = kZetas.v[first + j / len];
      z.inv[d][j] = kZetas.v[2 * first - 1 - j / len];
    }
  }
  return z;
}
inline constexpr LaneZetas kLaneZetas = make_lane_zetas();

template <int Len>
inline void gather(int16_t* __restrict lo, int16_t* __restrict hi, const int16_t* __restrict r) {
  for (int b = 0; b < 128 / Len; b++)
    for (int l = 0; l < Len; l++) {
      lo[Len * b + l] = r[2 * Len * b + l];
      hi[Len * b + l] = r[2 * Len * b + Len + l];
    }
}
template <int Len>
inline void scatter(int16_t* __restrict r, const int16_t* __restrict lo, const int16_t* __restrict hi) {
  for (int b = 0; b < 128 / Len; b++)
    for (int l = 0; l < Len; l++) {
      r[2 * Len * b + l] = lo[Len * b + l];
      r[2 * Len * b + Len + l] = hi[Len * b + l];
    }
}

template <int Len>
inline void ct_layer_gathered(int16_t* r, const int16_t* __restrict z, int16_t* __restrict lo, int16_t* __restrict hi) {
  gather<Len>(lo, hi, r);
  for (int j = 0; j < 128; j++) {
    const int16_t t = fqmul(z[j], hi[j]);
    const int16_t a = lo[j];
    hi[j] = static_cast<int16_t>(a - t);
    lo[j] = static_cast<int16_t>(a + t);
  }
  scatter<Len>(r, lo, hi);
}
template <int Len>
inline void gs_layer_gathered(int16_t* r, const int16_t* __restrict z, int16_t* __restrict lo, int16_t* __restrict hi) {
  gather<Len>(lo, hi, r);
  for (int j = 0; j < 128; j++) {
    const int16_t a = lo[j], b = hi[j];
    lo[j] = barrett_reduce(static_cast<int16_t>(a + b));
    hi[j] = fqmul(z[j], static_cast<int16_t>(b - a));
  }
  scatter<Len>(r, lo, hi);
}

}  // namespace ntt_detail

// Up to four PRF outputs SHAKE256(in_i) through a Keccak layer H; a zero
// length skips the lane. All lanes go through one four-way SHAKE256 run to the
// longest length (SHAKE output is prefix-consistent); shorter or skipped lanes
// receive theirs through scratch. Both backends use this with their own layer.
template <class H>
void prf_x4_with(uint8_t* const out[4], const size_t outlen[4], const uint8_t* const in[4], size_t inlen) {
  constexpr size_t kMax = 64 * 3;  // the largest PRF output (eta 3)
  size_t len = 0;
  for (int i = 0; i < 4; i++) len = outlen[i] > len ? outlen[i] : len;
  if (len > kMax) {
    for (int i = 0; i < 4; i++)
      if (outlen[i] != 0) H::shake256(out[i], outlen[i], in[i], inlen);
    return;
  }
  uint8_t scratch[4][kMax];
  uint8_t* dst[4];
  for (int i = 0; i < 4; i++) dst[i] = outlen[i] == len ? out[i] : scratch[i];
  H::shake256x4(dst[0], dst[1], dst[2], dst[3], len, in[0], in[1], in[2], in[3], inlen);
  for (int i = 0; i < 4; i++)
    if (dst[i] != out[i] && outlen[i] != 0) std::memcpy(out[i], scratch[i], outlen[i]);
  secure_wipe(scratch, sizeof scratch);
}

struct RefBackend {
  using Hash = hash::Fips202<hash::DispatchedPermutation>;
  static constexpr PolyHooks kHooks{};  // the portable routines of PolyOps

  // Cooley-Tukey layers with distance 128 .. 2; each layer grows the
  // magnitude by less than q, so no reduction is needed in between.
  // Twiddles are taken in the order of FIPS 203 (k = 1 .. 127).
  static void ntt(Poly* p) {
    int16_t* r = p->coeffs;
    ntt_detail::ct_layer<128>(r, &kZetas.v[1]);
    ntt_detail::ct_layer<64>(r, &kZetas.v[2]);
    ntt_detail::ct_layer<32>(r, &kZetas.v[4]);
    ntt_detail::ct_layer<16>(r, &kZetas.v[8]);
    // Room for the gathered operands; they are secret, so wiped after.
    alignas(32) int16_t rows[2][128];
    ntt_detail::ct_layer_gathered<8>(r, ntt_detail::kLaneZetas.fwd[0], rows[0], rows[1]);
    ntt_detail::ct_layer_gathered<4>(r, ntt_detail::kLaneZetas.fwd[1], rows[0], rows[1]);
    ntt_detail::ct_layer_gathered<2>(r, ntt_detail::kLaneZetas.fwd[2], rows[0], rows[1]);
    secure_wipe(rows, sizeof rows);
  }

  // Scaling first by 2^32/128 both divides by 128 and leaves the result in
  // the Montgomery domain; the Barrett step keeps the sums inside 16 bits.
  // Twiddles run from k = 127 down to 1.
  static void invntt_tomont(Poly* p) {
    int16_t* r = p->coeffs;
    for (int j = 0; j < kN; j++) r[j] = fqmul(r[j], kInvNttScale);
    alignas(32) int16_t rows[2][128];
    ntt_detail::gs_layer_gathered<2>(r, ntt_detail::kLaneZetas.inv[2], rows[0], rows[1]);
    ntt_detail::gs_layer_gathered<4>(r, ntt_detail::kLaneZetas.inv[1], rows[0], rows[1]);
    ntt_detail::gs_layer_gathered<8>(r, ntt_detail::kLaneZetas.inv[0], rows[0], rows[1]);
    secure_wipe(rows, sizeof rows);
    ntt_detail::gs_layer<16>(r, &kZetas.v[15]);
    ntt_detail::gs_layer<32>(r, &kZetas.v[7]);
    ntt_detail::gs_layer<64>(r, &kZetas.v[3]);
    ntt_detail::gs_layer<128>(r, &kZetas.v[1]);
  }

  static void reduce(Poly* p) {
    for (int16_t& c : p->coeffs) {
      const int16_t t = barrett_reduce(c);
      // Add q where negative, by the sign mask.
      c = static_cast<int16_t>(t + ((t >> 15) & kQ));
    }
  }

  static void tomont(Poly* p) {
    for (int16_t& c : p->coeffs) c = fqmul(c, kMont2);
  }

  static void tobytes(uint8_t* out, const Poly* p) {
    for (int i = 0; i < kN / 2; i++) {
      const uint16_t x = static_cast<uint16_t>(p->coeffs[2 * i]);
      const uint16_t y = static_cast<uint16_t>(p->coeffs[2 * i + 1]);
      out[3 * i] = static_cast<uint8_t>(x);
      out[3 * i + 1] = static_cast<uint8_t>((x >> 8) | ((y & 15) << 4));
      out[3 * i + 2] = static_cast<uint8_t>(y >> 4);
    }
  }

  // gamma alternates between +zeta and -zeta of one table entry for the two
  // residues of each quadruple.
  static void mulcache_compute(PolyMulcache* x, const Poly* b) {
    for (int i = 0; i < 64; i++) {
      const int16_t zeta = kZetas.v[64 + i];
      x->coeffs[2 * i] = fqmul(b->coeffs[4 * i + 1], zeta);
      x->coeffs[2 * i + 1] = fqmul(b->coeffs[4 * i + 3], static_cast<int16_t>(-zeta));
    }
  }

  // r = sum_m a_m o b_m * 2^-16. With a in [0, 4096), |b| < 8q and |cache|
  // < q the 2K products fit in 32 bits for K <= 4, so one reduction per
  // output coefficient suffices.
  template <int K>
  static void basemul_acc(Poly* r, const Poly* a, const Poly* b, const PolyMulcache* bc) {
    static_assert(K >= 1 && K <= 4);
    for (int i = 0; i < kN / 2; i++) {
      int32_t even = 0, odd = 0;
      for (int m = 0; m < K; m++) {
        const int32_t a0 = a[m].coeffs[2 * i], a1 = a[m].coeffs[2 * i + 1];
        const int32_t b0 = b[m].coeffs[2 * i], b1 = b[m].coeffs[2 * i + 1];
        even += a0 * b0 + a1 * bc[m].coeffs[i];
        odd += a0 * b1 + a1 * b0;
      }
      r->coeffs[2 * i] = montgomery_reduce(even);
      r->coeffs[2 * i + 1] = montgomery_reduce(odd);
    }
  }

  // Parses 12-bit candidates from buf into r[ctr..256); returns the new
  // count. The input is public (derived from rho), so branching is fine;
  // the main loop avoids it anyway, since a rejection every fifth value or
  // so defeats branch prediction: each candidate is stored and the count
  // advances only when it is accepted. That loop stops two slots before the
  // end, so its stores stay inside r; the last values go one by one.
  static unsigned rej_uniform(int16_t* r, unsigned ctr, const uint8_t* buf, size_t len) {
    size_t pos = 0;
    while (ctr + 2 <= kN && pos + 3 <= len) {
      const uint16_t d1 = static_cast<uint16_t>(buf[pos] | ((buf[pos + 1] & 15) << 8));
      const uint16_t d2 = static_cast<uint16_t>((buf[pos + 1] >> 4) | (buf[pos + 2] << 4));
      pos += 3;
      r[ctr] = static_cast<int16_t>(d1);
      ctr += d1 < kQ ? 1u : 0u;
      r[ctr] = static_cast<int16_t>(d2);
      ctr += d2 < kQ ? 1u : 0u;
    }
    while (ctr < kN && pos + 3 <= len) {
      const uint16_t d1 = static_cast<uint16_t>(buf[pos] | ((buf[pos + 1] & 15) << 8));
      const uint16_t d2 = static_cast<uint16_t>((buf[pos + 1] >> 4) | (buf[pos + 2] << 4));
      pos += 3;
      if (d1 < kQ) r[ctr++] = static_cast<int16_t>(d1);
      if (d2 < kQ && ctr < kN) r[ctr++] = static_cast<int16_t>(d2);
    }
    return ctr;
  }

  static void prf_x4(uint8_t* const out[4], const size_t outlen[4], const uint8_t* const in[4], size_t inlen) {
    prf_x4_with<Hash>(out, outlen, in, inlen);
  }
};

}  // namespace vorn::mlkem
