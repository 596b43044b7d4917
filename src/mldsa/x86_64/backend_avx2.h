#pragma once
// The AVX2 backend of the ML-DSA engine: the transforms, pointwise
// products, caddq and the norm check replaced by the AVX2 routines, and the
// AVX2 four-way Keccak for the samplers; the rest is the portable code.
// Results are bit-identical. Compiled without -mavx2: it only calls out.
#include <cstdint>

#include "mldsa/backend_ref.h"
#include "mldsa/poly.h"
#include "mldsa/x86_64/avx2_routines.h"
#include "hash/keccak_x4.h"

namespace vorn::mldsa {

struct Avx2Backend : RefBackend {
  using Perm = hash::VectorPermutation;

  static void poly_ntt(Poly* a) { mldsa_avx2_ntt_vec(a->coeffs); }
  static void poly_invntt_tomont(Poly* a) { mldsa_avx2_invntt_vec(a->coeffs); }
  static void poly_pointwise_montgomery(Poly* c, const Poly* a, const Poly* b) {
    mldsa_avx2_pointwise_vec(c->coeffs, a->coeffs, b->coeffs);
  }
  // The L polynomials of a vector are consecutive, as the routine expects.
  template <int L>
  static void polyvecl_pointwise_acc_montgomery(Poly* w, const PolyVec<L>* u, const PolyVec<L>* v) {
    static_assert(sizeof(PolyVec<L>) == L * sizeof(Poly));
    mldsa_avx2_pointwise_acc_vec(w->coeffs, u->vec[0].coeffs, v->vec[0].coeffs, L);
  }
  static void poly_caddq(Poly* a) { mldsa_avx2_caddq_vec(a->coeffs); }
  static uint32_t poly_chknorm(const Poly* a, int32_t B) { return mldsa_avx2_chknorm_vec(a->coeffs, B); }
};

}  // namespace vorn::mldsa
