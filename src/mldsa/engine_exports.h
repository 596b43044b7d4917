#pragma once
// Exported C names of one engine copy. A copy is two lines at namespace scope
// in one .cpp file (see mldsa_ref.cpp):
//
//   VORN_MLDSA_DEFINE_COMMON(mldsa_ref_, vorn::mldsa::RefBackend)
//   VORN_MLDSA_DEFINE_LEVEL(mldsa_ref44_, vorn::mldsa::MlDsa44, vorn::mldsa::RefBackend)
//
// Polynomial arguments are 256 signed 32-bit coefficients; the shims copy
// them through an aligned local so callers need not align their buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mldsa/engine.h"
#include "mldsa/engine_api.h"
#include "vorn/export.h"

// Level-dependent names: the signing interface plus the per-polynomial
// operations that depend on gamma2 or on the level's hashing.
#define VORN_MLDSA_DEFINE_LEVEL(prefix, PARAMS, BACKEND)                                                       \
  VORN_MLDSA_DECLARE_LEVEL(prefix);                                                                            \
  extern "C" {                                                                                                 \
  VORN_API int VORN_MLDSA_CAT(prefix, keypair_internal)(uint8_t * pk, uint8_t * sk, const uint8_t * seed) {    \
    return vorn::mldsa::Engine<PARAMS, BACKEND>::keypair_internal(pk, sk, seed);                               \
  }                                                                                                            \
  VORN_API int VORN_MLDSA_CAT(prefix, keypair)(uint8_t * pk, uint8_t * sk) {                                   \
    return vorn::mldsa::Engine<PARAMS, BACKEND>::keypair(pk, sk);                                              \
  }                                                                                                            \
  VORN_API int VORN_MLDSA_CAT(prefix, signature_internal)(uint8_t * sig, size_t * siglen, const uint8_t * m,   \
                                                          size_t mlen, const uint8_t * pre, size_t prelen,     \
                                                          const uint8_t * rnd, const uint8_t * sk,             \
                                                          int externalmu) {                                    \
    return vorn::mldsa::Engine<PARAMS, BACKEND>::signature_internal(sig, siglen, m, mlen, pre, prelen, rnd, sk, \
                                                                    externalmu);                               \
  }                                                                                                            \
  VORN_API int VORN_MLDSA_CAT(prefix, signature)(uint8_t * sig, size_t * siglen, const uint8_t * m,            \
                                                 size_t mlen, const uint8_t * ctx, size_t ctxlen,              \
                                                 const uint8_t * sk) {                                         \
    return vorn::mldsa::Engine<PARAMS, BACKEND>::signature(sig, siglen, m, mlen, ctx, ctxlen, sk);             \
  }                                                                                                            \
  VORN_API int VORN_MLDSA_CAT(prefix, signature_extmu)(uint8_t * sig, size_t * siglen, const uint8_t * mu,     \
                                                       const uint8_t * sk) {                                   \
    return vorn::mldsa::Engine<PARAMS, BACKEND>::signature_extmu(sig, siglen, mu, sk);                         \
  }                                                                                                            \
  VORN_API int VORN_MLDSA_CAT(prefix, sign)(uint8_t * sm, size_t * smlen, const uint8_t * m, size_t mlen,      \
                                            const uint8_t * ctx, size_t ctxlen, const uint8_t * sk) {          \
    return vorn::mldsa::Engine<PARAMS, BACKEND>::sign(sm, smlen, m, mlen, ctx, ctxlen, sk);                    \
  }                                                                                                            \
  VORN_API int VORN_MLDSA_CAT(prefix, verify_internal)(const uint8_t * sig, size_t siglen, const uint8_t * m,  \
                                                       size_t mlen, const uint8_t * pre, size_t prelen,        \
                                                       const uint8_t * pk, int externalmu) {                   \
    return vorn::mldsa::Engine<PARAMS, BACKEND>::verify_internal(sig, siglen, m, mlen, pre, prelen, pk,        \
                                                                 externalmu);                                  \
  }                                                                                                            \
  VORN_API int VORN_MLDSA_CAT(prefix, verify)(const uint8_t * sig, size_t siglen, const uint8_t * m,           \
                                              size_t mlen, const uint8_t * ctx, size_t ctxlen,                 \
                                              const uint8_t * pk) {                                            \
    return vorn::mldsa::Engine<PARAMS, BACKEND>::verify(sig, siglen, m, mlen, ctx, ctxlen, pk);                \
  }                                                                                                            \
  VORN_API int VORN_MLDSA_CAT(prefix, verify_extmu)(const uint8_t * sig, size_t siglen, const uint8_t * mu,    \
                                                    const uint8_t * pk) {                                      \
    return vorn::mldsa::Engine<PARAMS, BACKEND>::verify_extmu(sig, siglen, mu, pk);                            \
  }                                                                                                            \
  VORN_API int VORN_MLDSA_CAT(prefix, open)(uint8_t * m, size_t * mlen, const uint8_t * sm, size_t smlen,      \
                                            const uint8_t * ctx, size_t ctxlen, const uint8_t * pk) {          \
    return vorn::mldsa::Engine<PARAMS, BACKEND>::open(m, mlen, sm, smlen, ctx, ctxlen, pk);                    \
  }                                                                                                            \
  VORN_API int VORN_MLDSA_CAT(prefix, signature_pre_hash_internal)(                                            \
      uint8_t * sig, size_t * siglen, const uint8_t * ph, size_t phlen, const uint8_t * ctx, size_t ctxlen,    \
      const uint8_t * rnd, const uint8_t * sk, int hashalg) {                                                  \
    return vorn::mldsa::Engine<PARAMS, BACKEND>::signature_pre_hash_internal(sig, siglen, ph, phlen, ctx,      \
                                                                             ctxlen, rnd, sk, hashalg);        \
  }                                                                                                            \
  VORN_API int VORN_MLDSA_CAT(prefix, verify_pre_hash_internal)(                                               \
      const uint8_t * sig, size_t siglen, const uint8_t * ph, size_t phlen, const uint8_t * ctx,               \
      size_t ctxlen, const uint8_t * pk, int hashalg) {                                                        \
    return vorn::mldsa::Engine<PARAMS, BACKEND>::verify_pre_hash_internal(sig, siglen, ph, phlen, ctx, ctxlen, \
                                                                          pk, hashalg);                        \
  }                                                                                                            \
  VORN_API void VORN_MLDSA_CAT(prefix, poly_decompose)(int32_t * a1, int32_t * a) {                            \
    vorn::mldsa::Poly h, l;                                                                                    \
    std::memcpy(l.coeffs, a, sizeof l.coeffs);                                                                 \
    BACKEND::template poly_decompose<PARAMS::GAMMA2>(&h, &l);                                                  \
    std::memcpy(a1, h.coeffs, sizeof h.coeffs);                                                                \
    std::memcpy(a, l.coeffs, sizeof l.coeffs);                                                                 \
  }                                                                                                            \
  VORN_API unsigned VORN_MLDSA_CAT(prefix, poly_make_hint)(int32_t * h, const int32_t* a0, const int32_t* a1) { \
    unsigned n = 0;                                                                                            \
    for (int i = 0; i < vorn::mldsa::N; i++) {                                                                 \
      h[i] = static_cast<int32_t>(vorn::mldsa::make_hint<PARAMS::GAMMA2>(a0[i], a1[i]));                       \
      n += static_cast<unsigned>(h[i]);                                                                        \
    }                                                                                                          \
    return n;                                                                                                  \
  }                                                                                                            \
  VORN_API void VORN_MLDSA_CAT(prefix, poly_use_hint)(int32_t * b, const int32_t* a, const int32_t* h) {       \
    vorn::mldsa::Poly pb, pa, ph;                                                                              \
    std::memcpy(pa.coeffs, a, sizeof pa.coeffs);                                                               \
    std::memcpy(ph.coeffs, h, sizeof ph.coeffs);                                                               \
    BACKEND::template poly_use_hint<PARAMS::GAMMA2>(&pb, &pa, &ph);                                            \
    std::memcpy(b, pb.coeffs, sizeof pb.coeffs);                                                               \
  }                                                                                                            \
  VORN_API void VORN_MLDSA_CAT(prefix, poly_challenge)(int32_t * c, const uint8_t* ctilde) {                   \
    vorn::mldsa::Poly pc;                                                                                      \
    vorn::mldsa::Engine<PARAMS, BACKEND>::poly_challenge(&pc, ctilde);                                         \
    std::memcpy(c, pc.coeffs, sizeof pc.coeffs);                                                               \
  }                                                                                                            \
  VORN_API void VORN_MLDSA_CAT(prefix, polyvec_matrix_expand)(int32_t * A, const uint8_t* rho) {               \
    vorn::mldsa::PolyMat<PARAMS::K, PARAMS::L> m;                                                              \
    vorn::mldsa::Engine<PARAMS, BACKEND>::polyvec_matrix_expand(&m, rho);                                      \
    std::memcpy(A, &m, sizeof m);                                                                              \
  }                                                                                                            \
  }                                                                                                            \
  static_assert(true, "")

// Level-independent names of a copy: the arithmetic of one polynomial.
#define VORN_MLDSA_DEFINE_COMMON(prefix, BACKEND)                                                              \
  extern "C" {                                                                                                 \
  VORN_API void VORN_MLDSA_CAT(prefix, poly_reduce)(int32_t * a) {                                             \
    for (int i = 0; i < vorn::mldsa::N; i++) a[i] = vorn::mldsa::reduce32(a[i]);                               \
  }                                                                                                            \
  VORN_API void VORN_MLDSA_CAT(prefix, poly_caddq)(int32_t * a) {                                              \
    vorn::mldsa::Poly p;                                                                                       \
    std::memcpy(p.coeffs, a, sizeof p.coeffs);                                                                 \
    BACKEND::poly_caddq(&p);                                                                                   \
    std::memcpy(a, p.coeffs, sizeof p.coeffs);                                                                 \
  }                                                                                                            \
  VORN_API void VORN_MLDSA_CAT(prefix, poly_add)(int32_t * r, const int32_t* b) {                              \
    for (int i = 0; i < vorn::mldsa::N; i++) r[i] += b[i];                                                     \
  }                                                                                                            \
  VORN_API void VORN_MLDSA_CAT(prefix, poly_sub)(int32_t * r, const int32_t* b) {                              \
    for (int i = 0; i < vorn::mldsa::N; i++) r[i] -= b[i];                                                     \
  }                                                                                                            \
  VORN_API void VORN_MLDSA_CAT(prefix, poly_shiftl)(int32_t * a) {                                             \
    for (int i = 0; i < vorn::mldsa::N; i++)                                                                   \
      a[i] = static_cast<int32_t>(static_cast<uint32_t>(a[i]) << vorn::mldsa::D);                              \
  }                                                                                                            \
  VORN_API void VORN_MLDSA_CAT(prefix, poly_ntt)(int32_t * a) {                                                \
    vorn::mldsa::Poly p;                                                                                       \
    std::memcpy(p.coeffs, a, sizeof p.coeffs);                                                                 \
    BACKEND::poly_ntt(&p);                                                                                     \
    std::memcpy(a, p.coeffs, sizeof p.coeffs);                                                                 \
  }                                                                                                            \
  VORN_API void VORN_MLDSA_CAT(prefix, poly_invntt_tomont)(int32_t * a) {                                      \
    vorn::mldsa::Poly p;                                                                                       \
    std::memcpy(p.coeffs, a, sizeof p.coeffs);                                                                 \
    BACKEND::poly_invntt_tomont(&p);                                                                           \
    std::memcpy(a, p.coeffs, sizeof p.coeffs);                                                                 \
  }                                                                                                            \
  VORN_API void VORN_MLDSA_CAT(prefix, poly_pointwise_montgomery)(int32_t * c, const int32_t* a,               \
                                                                  const int32_t* b) {                          \
    vorn::mldsa::Poly pc, pa, pb;                                                                              \
    std::memcpy(pa.coeffs, a, sizeof pa.coeffs);                                                               \
    std::memcpy(pb.coeffs, b, sizeof pb.coeffs);                                                               \
    BACKEND::poly_pointwise_montgomery(&pc, &pa, &pb);                                                         \
    std::memcpy(c, pc.coeffs, sizeof pc.coeffs);                                                               \
  }                                                                                                            \
  VORN_API void VORN_MLDSA_CAT(prefix, poly_power2round)(int32_t * a1, int32_t * a0, const int32_t* a) {       \
    for (int i = 0; i < vorn::mldsa::N; i++) a1[i] = vorn::mldsa::power2round(&a0[i], a[i]);                   \
  }                                                                                                            \
  VORN_API uint32_t VORN_MLDSA_CAT(prefix, poly_chknorm)(const int32_t* a, int32_t bound) {                    \
    vorn::mldsa::Poly p;                                                                                       \
    std::memcpy(p.coeffs, a, sizeof p.coeffs);                                                                 \
    return BACKEND::poly_chknorm(&p, bound);                                                                   \
  }                                                                                                            \
  }                                                                                                            \
  static_assert(true, "")
