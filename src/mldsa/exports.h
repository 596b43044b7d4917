#pragma once
// Definitions of the exported C names of one ML-DSA engine build, from the
// lists in mldsa.h. A build is a few lines at namespace scope in one .cpp
// file (see mldsa_ref.cpp):
//
//   VORN_MLDSA_DEFINE_COMMON(mldsa_ref_, vorn::mldsa::RefBackend)
//   VORN_MLDSA_DEFINE_LEVEL(mldsa_ref44_, vorn::mldsa::MlDsa44, vorn::mldsa::RefBackend)
//
// The flat-array forms copy polynomials through an aligned local so callers
// need not align their buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "mldsa/engine.h"
#include "mldsa/mldsa.h"
#include "vorn/export.h"

namespace vorn::mldsa {

// The level-independent arithmetic over plain coefficient arrays.
template <class B>
struct FlatPoly {
  static void poly_reduce(int32_t* a) {
    for (int i = 0; i < N; i++) a[i] = reduce32(a[i]);
  }
  static void poly_caddq(int32_t* a) {
    through(a, [](Poly* p) { B::poly_caddq(p); });
  }
  static void poly_add(int32_t* r, const int32_t* b) {
    for (int i = 0; i < N; i++) r[i] += b[i];
  }
  static void poly_sub(int32_t* r, const int32_t* b) {
    for (int i = 0; i < N; i++) r[i] -= b[i];
  }
  static void poly_shiftl(int32_t* a) {
    for (int i = 0; i < N; i++) a[i] = static_cast<int32_t>(static_cast<uint32_t>(a[i]) << D);
  }
  static void poly_ntt(int32_t* a) {
    through(a, [](Poly* p) { B::poly_ntt(p); });
  }
  static void poly_invntt_tomont(int32_t* a) {
    through(a, [](Poly* p) { B::poly_invntt_tomont(p); });
  }
  static void poly_pointwise_montgomery(int32_t* c, const int32_t* a, const int32_t* b) {
    Poly pc, pa, pb;
    std::memcpy(pa.coeffs, a, sizeof pa.coeffs);
    std::memcpy(pb.coeffs, b, sizeof pb.coeffs);
    B::poly_pointwise_montgomery(&pc, &pa, &pb);
    std::memcpy(c, pc.coeffs, sizeof pc.coeffs);
  }
  static void poly_power2round(int32_t* a1, int32_t* a0, const int32_t* a) {
    for (int i = 0; i < N; i++) a1[i] = power2round(&a0[i], a[i]);
  }
  static uint32_t poly_chknorm(const int32_t* a, int32_t bound) {
    Poly p;
    std::memcpy(p.coeffs, a, sizeof p.coeffs);
    return B::poly_chknorm(&p, bound);
  }

  // Runs fn on an aligned copy of a, then copies the result back.
  template <class Fn>
  static void through(int32_t* a, Fn fn) {
    Poly p;
    std::memcpy(p.coeffs, a, sizeof p.coeffs);
    fn(&p);
    std::memcpy(a, p.coeffs, sizeof p.coeffs);
  }
};

// One level's engine plus its per-polynomial operations over plain arrays.
// The array forms hide the engine's Poly forms of the same name; they call
// those explicitly.
template <class P, class B>
struct FlatLevel : Engine<P, B> {
  using E = Engine<P, B>;
  static void poly_decompose(int32_t* a1, int32_t* a) {
    Poly h, l;
    std::memcpy(l.coeffs, a, sizeof l.coeffs);
    B::template poly_decompose<P::GAMMA2>(&h, &l);
    std::memcpy(a1, h.coeffs, sizeof h.coeffs);
    std::memcpy(a, l.coeffs, sizeof l.coeffs);
  }
  static unsigned poly_make_hint(int32_t* h, const int32_t* a0, const int32_t* a1) {
    unsigned n = 0;
    for (int i = 0; i < N; i++) {
      h[i] = static_cast<int32_t>(make_hint<P::GAMMA2>(a0[i], a1[i]));
      n += static_cast<unsigned>(h[i]);
    }
    return n;
  }
  static void poly_use_hint(int32_t* b, const int32_t* a, const int32_t* h) {
    Poly pb, pa, ph;
    std::memcpy(pa.coeffs, a, sizeof pa.coeffs);
    std::memcpy(ph.coeffs, h, sizeof ph.coeffs);
    B::template poly_use_hint<P::GAMMA2>(&pb, &pa, &ph);
    std::memcpy(b, pb.coeffs, sizeof pb.coeffs);
  }
  static void poly_challenge(int32_t* c, const uint8_t* ctilde) {
    Poly pc;
    E::poly_challenge(&pc, ctilde);
    std::memcpy(c, pc.coeffs, sizeof pc.coeffs);
  }
  static void polyvec_matrix_expand(int32_t* A, const uint8_t* rho) {
    typename E::Mat m;
    E::polyvec_matrix_expand(&m, rho);
    std::memcpy(A, &m, sizeof m);
  }

  // The C name <prefix>sign predates the engine's clearer name; it stays
  // for the callers that link to it.
  static int sign(uint8_t* sm, size_t* smlen, const uint8_t* m, size_t mlen, const uint8_t* ctx, size_t ctxlen,
                  const uint8_t* sk) {
    return E::sign_attached(sm, smlen, m, mlen, ctx, ctxlen, sk);
  }

  // Expanded keys behind void*: a secret form starts with its public form.
  using Pub = typename E::ExpandedPublic;
  using Sec = typename E::ExpandedSecret;
  static_assert(std::is_standard_layout_v<Sec> && offsetof(Sec, pub) == 0);
  static size_t expanded_bytes(int secret) { return secret ? sizeof(Sec) : sizeof(Pub); }
  static int expand_pk(void* e, const uint8_t* pk) { return E::expand_public(static_cast<Pub*>(e), pk); }
  static int expand_sk(void* e, const uint8_t* sk) { return E::expand_secret(static_cast<Sec*>(e), sk); }
  static int public_from_sk(uint8_t* pk, const uint8_t* sk) { return E::public_from_secret(pk, sk); }
  static int signature_expanded_internal(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen,
                                         const uint8_t* pre, size_t prelen, const uint8_t* rnd, const void* e,
                                         int externalmu) {
    return E::sign_expanded_internal(sig, siglen, m, mlen, pre, prelen, rnd, static_cast<const Sec*>(e),
                                     externalmu);
  }
  static int signature_expanded(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx,
                                size_t ctxlen, const void* e) {
    return E::sign_expanded(sig, siglen, m, mlen, ctx, ctxlen, static_cast<const Sec*>(e));
  }
  static int verify_expanded_internal(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen,
                                      const uint8_t* pre, size_t prelen, const void* e, int externalmu) {
    return E::verify_expanded_internal(sig, siglen, m, mlen, pre, prelen, static_cast<const Pub*>(e), externalmu);
  }
  static int verify_expanded(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx,
                             size_t ctxlen, const void* e) {
    return E::verify_expanded(sig, siglen, m, mlen, ctx, ctxlen, static_cast<const Pub*>(e));
  }
};

}  // namespace vorn::mldsa

#define VORN_MLDSA_X_DEFINE(P, S, ret, name, params, args) \
  VORN_API ret P##name params { return S::name args; }

// The shims' type gets a name first: a template argument list cannot pass
// through the lists' macro arguments.
#define VORN_MLDSA_DEFINE_LEVEL(P, PARAMS, BACKEND)            \
  namespace {                                                  \
  using P##shims = vorn::mldsa::FlatLevel<PARAMS, BACKEND>;    \
  }                                                            \
  extern "C" {                                                 \
  VORN_MLDSA_SIGN_LIST(VORN_MLDSA_X_DEFINE, P, P##shims)       \
  VORN_MLDSA_LEVEL_POLY_LIST(VORN_MLDSA_X_DEFINE, P, P##shims) \
  }                                                            \
  static_assert(true, "")
#define VORN_MLDSA_DEFINE_COMMON(P, BACKEND)                                     \
  extern "C" {                                                                   \
  VORN_MLDSA_COMMON_LIST(VORN_MLDSA_X_DEFINE, P, vorn::mldsa::FlatPoly<BACKEND>) \
  }                                                                              \
  static_assert(true, "")
