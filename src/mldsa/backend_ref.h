#pragma once
// The portable backend. A backend type carries exactly the routines an
// accelerated build replaces (the arithmetic kernels, z decoding, the
// rejection samplers' first pass and the Keccak permutation); everything else
// in the engine is shared. A NEON build supplies a NeonBackend with the same
// members and instantiates the engine under its own prefixes.
#include "hash/fips202.h"
#include "mldsa/poly.h"
#include "mldsa/sampling_portable.h"

namespace vorn::mldsa {

struct RefBackend {
  using Perm = hash::PortablePermutation;

  static void poly_ntt(Poly* a) { portable::poly_ntt(a); }
  static void poly_invntt_tomont(Poly* a) { portable::poly_invntt_tomont(a); }
  static void poly_pointwise_montgomery(Poly* c, const Poly* a, const Poly* b) {
    portable::poly_pointwise_montgomery(c, a, b);
  }
  template <int L>
  static void polyvecl_pointwise_acc_montgomery(Poly* w, const PolyVec<L>* u, const PolyVec<L>* v) {
    portable::polyvecl_pointwise_acc_montgomery<L>(w, u, v);
  }
  static void poly_caddq(Poly* a) { portable::poly_caddq(a); }
  // 0 or all ones.
  static uint32_t poly_chknorm(const Poly* a, int32_t B) { return portable::poly_chknorm(a, B); }
  template <int32_t GAMMA2>
  static void poly_decompose(Poly* a1, Poly* a) {
    portable::poly_decompose<GAMMA2>(a1, a);
  }
  template <int32_t GAMMA2>
  static void poly_use_hint(Poly* b, const Poly* a, const Poly* h) {
    portable::poly_use_hint<GAMMA2>(b, a, h);
  }
  template <int32_t GAMMA1>
  static void polyz_unpack(Poly* r, const uint8_t* a) {
    portable::polyz_unpack<GAMMA1>(r, a);
  }
  // First pass over a fresh lane's squeezed bytes: the number of accepted
  // values, or -1 to let the caller run the portable loop instead.
  static int rej_uniform_first(int32_t* a, const uint8_t* buf, unsigned buflen) {
    return static_cast<int>(portable::rej_uniform(a, 0, buf, buflen));
  }
  template <int ETA>
  static int rej_eta_first(int32_t* a, const uint8_t* buf, unsigned buflen) {
    return static_cast<int>(portable::rej_eta<ETA>(a, 0, buf, buflen));
  }
};

}  // namespace vorn::mldsa
