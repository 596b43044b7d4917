#pragma once
// The Advanced SIMD backend of the ML-KEM engine: the routines of
// backend_ref.h replaced by the NEON routines, the rest of the engine being
// the same code. Both backends give byte-identical results.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hash/aarch64/keccak_neon.h"
#include "hash/fips202.h"
#include "mlkem/aarch64/neon_routines.h"
#include "mlkem/arith.h"
#include "mlkem/backend_ref.h"
#include "platform/secure.h"

namespace vorn::mlkem {

struct NeonBackend {
  using Hash = hash::Fips202<hash::NeonPermutation>;
  static constexpr PolyHooks kHooks{};  // the portable routines of PolyOps

  static void ntt(Poly* p) {
    mlkem_neon_ntt_asm(p->coeffs, mlkem_neon_aarch64_ntt_zetas_layer12345, mlkem_neon_aarch64_ntt_zetas_layer67);
  }
  static void invntt_tomont(Poly* p) {
    mlkem_neon_intt_asm(p->coeffs, mlkem_neon_aarch64_invntt_zetas_layer12345,
                        mlkem_neon_aarch64_invntt_zetas_layer67);
  }
  static void reduce(Poly* p) { mlkem_neon_poly_reduce_asm(p->coeffs); }
  static void tomont(Poly* p) { mlkem_neon_poly_tomont_asm(p->coeffs); }
  static void tobytes(uint8_t* out, const Poly* p) { mlkem_neon_poly_tobytes_asm(out, p->coeffs); }
  static void mulcache_compute(PolyMulcache* x, const Poly* b) {
    mlkem_neon_poly_mulcache_compute_asm(x->coeffs, b->coeffs, mlkem_neon_aarch64_zetas_mulcache_native,
                                         mlkem_neon_aarch64_zetas_mulcache_twisted_native);
  }

  template <int K>
  static void basemul_acc(Poly* r, const Poly* a, const Poly* b, const PolyMulcache* bc) {
    // Polys and mulcaches of a vector are consecutive, as the routines expect.
    static_assert(sizeof(Poly) == 256 * sizeof(int16_t) && sizeof(PolyMulcache) == 128 * sizeof(int16_t));
    if constexpr (K == 2)
      mlkem_neon_polyvec_basemul_acc_montgomery_cached_asm_k2(r->coeffs, a->coeffs, b->coeffs, bc->coeffs);
    else if constexpr (K == 3)
      mlkem_neon_polyvec_basemul_acc_montgomery_cached_asm_k3(r->coeffs, a->coeffs, b->coeffs, bc->coeffs);
    else if constexpr (K == 4)
      mlkem_neon_polyvec_basemul_acc_montgomery_cached_asm_k4(r->coeffs, a->coeffs, b->coeffs, bc->coeffs);
    else
      RefBackend::basemul_acc<K>(r, a, b, bc);
  }

  // The first parse of a fresh polynomial goes through the vector parser,
  // which takes whole 24-byte groups; a shorter tail and every later block
  // continue in the portable loop from the current count.
  static unsigned rej_uniform(int16_t* r, unsigned ctr, const uint8_t* buf, size_t len) {
    if (ctr == 0 && len <= 0xFFFFFFFFu) {
      const int n = mlkem_neon_rej_uniform_asm(r, buf, static_cast<unsigned>(len), mlkem_neon_rej_uniform_table);
      if (n >= 0) {
        const size_t done = len / 24 * 24;
        ctr = static_cast<unsigned>(n);
        if (ctr < static_cast<unsigned>(kN) && done < len) ctr = RefBackend::rej_uniform(r, ctr, buf + done, len - done);
        return ctr;
      }
    }
    return RefBackend::rej_uniform(r, ctr, buf, len);
  }

  // All four PRF lanes in one four-way SHAKE256 call of the NEON layer.
  static void prf_x4(uint8_t* const out[4], const size_t outlen[4], const uint8_t* const in[4], size_t inlen) {
    prf_x4_with<Hash>(out, outlen, in, inlen);
  }
};

}  // namespace vorn::mlkem
