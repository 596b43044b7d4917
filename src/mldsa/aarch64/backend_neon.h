#pragma once
// The Advanced SIMD backend of the ML-DSA engine: the kernels of
// backend_ref.h replaced by the NEON kernels; everything above them is the
// same code as the portable copy, and both give bit-identical results.
#include <cstdint>

#include "hash/aarch64/keccak_neon.h"
#include "hash/fips202_impl.h"
#include "mldsa/aarch64/neon_routines.h"
#include "mldsa/backend_hooks.h"
#include "mldsa/backend_ref.h"
#include "mldsa/poly.h"
#include "mldsa/sampling_portable.h"
#include "platform/ct_check.h"
#include "platform/secure.h"

namespace vorn::mldsa {

struct NeonBackend {
  using Perm = hash::NeonPermutation;
  static constexpr BackendHooks kHooks{.challenge_place = true, .polyt1_unpack = true, .polyw1_pack = true};

  static void polyt1_unpack(Poly* r, const uint8_t* a) { vorn_mldsa_neon_polyt1_unpack(r->coeffs, a); }
  template <int32_t GAMMA2>
  static void polyw1_pack(uint8_t* r, const Poly* a) {
    if constexpr (GAMMA2 == (Q - 1) / 88)
      vorn_mldsa_neon_polyw1_pack_6(r, a->coeffs);
    else
      vorn_mldsa_neon_polyw1_pack_4(r, a->coeffs);
  }

  // SampleInBall's placements of the portable sampler's draws in one go,
  // instead of a masked pass over the coefficients per position.
  template <int TAU>
  static void challenge_place(Poly* c, const uint8_t* pos, uint64_t signs) {
    static_assert(TAU <= 64);
    vorn_mldsa_neon_sample_in_ball(c->coeffs, pos, signs, TAU);
  }

  static void poly_ntt(Poly* a) {
    mldsa_neon_ntt_asm(a->coeffs, mldsa_neon_aarch64_ntt_zetas_layer123456, mldsa_neon_aarch64_ntt_zetas_layer78);
  }
  static void poly_invntt_tomont(Poly* a) {
    mldsa_neon_intt_asm(a->coeffs, mldsa_neon_aarch64_intt_zetas_layer78, mldsa_neon_aarch64_intt_zetas_layer123456);
  }
  static void poly_pointwise_montgomery(Poly* c, const Poly* a, const Poly* b) {
    mldsa_neon_poly_pointwise_montgomery_asm(c->coeffs, a->coeffs, b->coeffs);
  }
  // The L polynomials of a vector are consecutive, as the kernels expect.
  template <int L>
  static void polyvecl_pointwise_acc_montgomery(Poly* w, const PolyVec<L>* u, const PolyVec<L>* v) {
    static_assert(sizeof(Poly) == 256 * sizeof(int32_t) && sizeof(PolyVec<L>) == L * sizeof(Poly));
    if constexpr (L == 4)
      mldsa_neon_polyvecl_pointwise_acc_montgomery_l4_asm(w->coeffs, u->vec[0].coeffs, v->vec[0].coeffs);
    else if constexpr (L == 5)
      mldsa_neon_polyvecl_pointwise_acc_montgomery_l5_asm(w->coeffs, u->vec[0].coeffs, v->vec[0].coeffs);
    else if constexpr (L == 7)
      mldsa_neon_polyvecl_pointwise_acc_montgomery_l7_asm(w->coeffs, u->vec[0].coeffs, v->vec[0].coeffs);
    else
      portable::polyvecl_pointwise_acc_montgomery<L>(w, u, v);
  }
  static void poly_caddq(Poly* a) { mldsa_neon_poly_caddq_asm(a->coeffs); }
  // 0 or all ones, as the portable check.
  static uint32_t poly_chknorm(const Poly* a, int32_t B) {
    const int r = mldsa_neon_poly_chknorm_asm(a->coeffs, B);
    if (r < 0) return portable::poly_chknorm(a, B);
    return 0u - static_cast<uint32_t>(r);
  }
  template <int32_t GAMMA2>
  static void poly_decompose(Poly* a1, Poly* a) {
    if constexpr (GAMMA2 == (Q - 1) / 88)
      mldsa_neon_poly_decompose_88_asm(a1->coeffs, a->coeffs);
    else
      mldsa_neon_poly_decompose_32_asm(a1->coeffs, a->coeffs);
  }
  // b may be a (the kernels read each vector before writing it).
  template <int32_t GAMMA2>
  static void poly_use_hint(Poly* b, const Poly* a, const Poly* h) {
    if constexpr (GAMMA2 == (Q - 1) / 88)
      mldsa_neon_poly_use_hint_88_asm(b->coeffs, a->coeffs, h->coeffs);
    else
      mldsa_neon_poly_use_hint_32_asm(b->coeffs, a->coeffs, h->coeffs);
  }
  template <int32_t GAMMA1>
  static void polyz_unpack(Poly* r, const uint8_t* a) {
    if constexpr (GAMMA1 == (1 << 17))
      mldsa_neon_polyz_unpack_17_asm(r->coeffs, a, mldsa_neon_polyz_unpack_17_indices);
    else
      mldsa_neon_polyz_unpack_19_asm(r->coeffs, a, mldsa_neon_polyz_unpack_19_indices);
  }

  // The kernels take whole chunks (24 bytes for the matrix sampler, 8 for
  // the eta samplers); a shorter tail continues in the portable loop.
  static int rej_uniform_first(int32_t* a, const uint8_t* buf, unsigned buflen) {
    int n = mldsa_neon_rej_uniform_asm(a, buf, buflen, mldsa_neon_rej_uniform_table);
    const unsigned done = buflen / 24 * 24;
    if (n >= 0 && n < N && done < buflen)
      n = static_cast<int>(portable::rej_uniform(a, static_cast<unsigned>(n), buf + done, buflen - done));
    return n;
  }
  template <int ETA>
  static int rej_eta_first(int32_t* a, const uint8_t* buf, unsigned buflen) {
    int n = ETA == 2 ? mldsa_neon_rej_uniform_eta2_asm(a, buf, buflen, mldsa_neon_rej_uniform_eta_table)
                     : mldsa_neon_rej_uniform_eta4_asm(a, buf, buflen, mldsa_neon_rej_uniform_eta_table);
    const unsigned done = buflen / 8 * 8;
    if (n >= 0 && n < N && done < buflen)
      n = static_cast<int>(portable::rej_eta<ETA>(a, static_cast<unsigned>(n), buf + done, buflen - done));
    return n;
  }
};

}  // namespace vorn::mldsa
