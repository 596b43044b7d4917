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

#include "hash/fips202.h"
#include "mlkem/arith.h"
#include "mlkem/encode.h"

namespace vorn::mlkem {

struct RefBackend {
  using Hash = hash::Fips202<hash::PortablePermutation>;

  // Cooley-Tukey layers with distance 128 .. 2; each layer grows the
  // magnitude by less than q, so no reduction is needed in between.
  static void ntt(Poly* p) {
    int16_t* r = p->coeffs;
    unsigned k = 1;
    for (unsigned len = 128; len >= 2; len >>= 1) {
      for (unsigned start = 0; start < kN; start += 2 * len) {
        const int16_t zeta = kZetas.v[k++];
        for (unsigned j = start; j < start + len; j++) {
          const int16_t t = fqmul(zeta, r[j + len]);
          r[j + len] = static_cast<int16_t>(r[j] - t);
          r[j] = static_cast<int16_t>(r[j] + t);
        }
      }
    }
  }

  // Scaling first by 2^32/128 both divides by 128 and leaves the result in
  // the Montgomery domain; the Barrett step keeps the sums inside 16 bits.
  static void invntt_tomont(Poly* p) {
    int16_t* r = p->coeffs;
    for (int j = 0; j < kN; j++) r[j] = fqmul(r[j], kInvNttScale);
    unsigned k = 127;
    for (unsigned len = 2; len <= 128; len <<= 1) {
      for (unsigned start = 0; start < kN; start += 2 * len) {
        const int16_t zeta = kZetas.v[k--];
        for (unsigned j = start; j < start + len; j++) {
          const int16_t t = r[j];
          r[j] = barrett_reduce(static_cast<int16_t>(t + r[j + len]));
          r[j + len] = fqmul(zeta, static_cast<int16_t>(r[j + len] - t));
        }
      }
    }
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
  // count. The input is public (derived from rho), so branching is fine.
  static unsigned rej_uniform(int16_t* r, unsigned ctr, const uint8_t* buf, size_t len) {
    size_t pos = 0;
    while (ctr < kN && pos + 3 <= len) {
      const uint16_t d1 = static_cast<uint16_t>(buf[pos] | ((buf[pos + 1] & 15) << 8));
      const uint16_t d2 = static_cast<uint16_t>((buf[pos + 1] >> 4) | (buf[pos + 2] << 4));
      pos += 3;
      if (d1 < kQ) r[ctr++] = static_cast<int16_t>(d1);
      if (d2 < kQ && ctr < kN) r[ctr++] = static_cast<int16_t>(d2);
    }
    return ctr;
  }

  // Up to four PRF outputs SHAKE256(in_i); a zero length skips the lane.
  static void prf_x4(uint8_t* const out[4], const size_t outlen[4], const uint8_t* const in[4], size_t inlen) {
    for (int i = 0; i < 4; i++)
      if (outlen[i] != 0) Hash::shake256(out[i], outlen[i], in[i], inlen);
  }
};

}  // namespace vorn::mlkem
