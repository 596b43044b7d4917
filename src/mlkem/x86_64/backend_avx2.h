#pragma once
// The AVX2 backend of the ML-KEM engine: the routines of backend_ref.h
// replaced by the AVX2 routines, and the vector four-way Keccak. The rest of
// the engine is the same code; results are byte-identical. This header is
// compiled without -mavx2: it only calls out to avx2_routines.h.
#include <cstddef>
#include <cstdint>

#include "hash/fips202.h"
#include "hash/keccak_x4.h"
#include "mlkem/arith.h"
#include "mlkem/backend_ref.h"
#include "mlkem/x86_64/avx2_routines.h"

namespace vorn::mlkem {

struct Avx2Backend {
  using Hash = hash::Fips202<hash::VectorPermutation>;
  static constexpr PolyHooks kHooks{.compress = true, .decompress = true, .frombytes = true, .frommsg = true,
                                    .tomsg = true, .cbd2 = true, .cbd3 = true};

  static void ntt(Poly* p) { mlkem_avx2_ntt_vec(p->coeffs); }
  static void invntt_tomont(Poly* p) { mlkem_avx2_invntt_vec(p->coeffs); }
  static void reduce(Poly* p) { mlkem_avx2_reduce_vec(p->coeffs); }
  static void tomont(Poly* p) { mlkem_avx2_tomont_vec(p->coeffs); }
  static void tobytes(uint8_t* out, const Poly* p) { mlkem_avx2_tobytes_vec(out, p->coeffs); }
  static void mulcache_compute(PolyMulcache* x, const Poly* b) { mlkem_avx2_mulcache_vec(x->coeffs, b->coeffs); }

  template <int K>
  static void basemul_acc(Poly* r, const Poly* a, const Poly* b, const PolyMulcache* bc) {
    // Polys and mulcaches of a vector are consecutive, as the routines expect.
    static_assert(sizeof(Poly) == 256 * sizeof(int16_t) && sizeof(PolyMulcache) == 128 * sizeof(int16_t));
    if constexpr (K == 2)
      mlkem_avx2_basemul_acc_k2_vec(r->coeffs, a->coeffs, b->coeffs, bc->coeffs);
    else if constexpr (K == 3)
      mlkem_avx2_basemul_acc_k3_vec(r->coeffs, a->coeffs, b->coeffs, bc->coeffs);
    else if constexpr (K == 4)
      mlkem_avx2_basemul_acc_k4_vec(r->coeffs, a->coeffs, b->coeffs, bc->coeffs);
    else
      RefBackend::basemul_acc<K>(r, a, b, bc);
  }

  // Sixteen candidates per step while the vector parser can take them; the
  // few left (short tail, last values) go through the portable loop.
  static unsigned rej_uniform(int16_t* r, unsigned ctr, const uint8_t* buf, size_t len) {
    size_t used = 0;
    ctr = mlkem_avx2_rej_uniform_vec(r, ctr, buf, len, &used);
    return RefBackend::rej_uniform(r, ctr, buf + used, len - used);
  }

  // The noise, compression and message routines (optional in a backend;
  // PolyOps falls back to its portable code without them).
  template <int D>
  static void compress(uint8_t* out, const Poly* a) {
    if constexpr (D == 4) mlkem_avx2_compress_d4_vec(out, a->coeffs);
    else if constexpr (D == 5) mlkem_avx2_compress_d5_vec(out, a->coeffs);
    else if constexpr (D == 10) mlkem_avx2_compress_d10_vec(out, a->coeffs);
    else mlkem_avx2_compress_d11_vec(out, a->coeffs);
  }
  template <int D>
  static void decompress(Poly* r, const uint8_t* in) {
    if constexpr (D == 4) mlkem_avx2_decompress_d4_vec(r->coeffs, in);
    else if constexpr (D == 5) mlkem_avx2_decompress_d5_vec(r->coeffs, in);
    else if constexpr (D == 10) mlkem_avx2_decompress_d10_vec(r->coeffs, in);
    else mlkem_avx2_decompress_d11_vec(r->coeffs, in);
  }
  static void cbd2(Poly* r, const uint8_t* buf) { mlkem_avx2_cbd2_vec(r->coeffs, buf); }
  static void cbd3(Poly* r, const uint8_t* buf) { mlkem_avx2_cbd3_vec(r->coeffs, buf); }
  static void frombytes(Poly* r, const uint8_t* in) { mlkem_avx2_frombytes_vec(r->coeffs, in); }
  static void frommsg(Poly* r, const uint8_t* msg) { mlkem_avx2_frommsg_vec(r->coeffs, msg); }
  static void tomsg(uint8_t* msg, const Poly* a) { mlkem_avx2_tomsg_vec(msg, a->coeffs); }

  static void prf_x4(uint8_t* const out[4], const size_t outlen[4], const uint8_t* const in[4], size_t inlen) {
    prf_x4_with<Hash>(out, outlen, in, inlen);
  }
};

}  // namespace vorn::mlkem
