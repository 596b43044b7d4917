/*
 * Holds the engine's entry points as macro lists and expands them into C declarations. Each list
 * takes a macro X and applies it once per entry, handing P and S through untouched, so the choice
 * of X decides what an entry turns into. The parameter list and the argument list of an entry must
 * name the same variables in the order the target function expects, because the shim pastes both
 * as they stand. A new entry also needs a static function of that name in the type given as S when
 * the shims are defined. The last lines declare the portable builds.
 */
#pragma once
// Exported C names of the ML-DSA engine builds. Every build (backend x
// level) is an instantiation of the templates in engine.h; the names come
// from the X-lists below, which declare the names here, define the thin
// extern "C" shims (exports.h) and lay out the family's dispatch table
// (dispatch.h), so each entry point is written once.
//
//   VORN_MLDSA_DECLARE_COMMON(mldsa_ref_)      level-independent arithmetic
//   VORN_MLDSA_DECLARE_LEVEL(mldsa_ref44_)     one level
//
// Polynomial arguments are 256 signed 32-bit coefficients; matrices K*L
// polynomials, row-major. Expanded keys (void*) are expanded_bytes(secret)
// bytes, 32-byte aligned, in one layout for every build of a level; a
// secret one (expand_sk) also serves the verifiers.
#include <cstddef>
#include <cstdint>

#include "vorn/export.h"

// X(P, S, ret, name, (params), (args)): S is the type whose static `name`
// the shim forwards to. `sign` is the attached form (signature | message,
// the engine's sign_attached); the detached one is `signature`.

// The signing interface: the slots of the dispatch table.
#define VORN_MLDSA_SIGN_LIST(X, P, S)                                                                       \
  X(P, S, int, keypair_internal, (uint8_t * pk, uint8_t * sk, const uint8_t* seed), (pk, sk, seed))         \
  X(P, S, int, keypair, (uint8_t * pk, uint8_t * sk), (pk, sk))                                             \
  X(P, S, int, signature_internal,                                                                          \
    (uint8_t * sig, size_t * siglen, const uint8_t* m, size_t mlen, const uint8_t* pre, size_t prelen,      \
     const uint8_t* rnd, const uint8_t* sk, int externalmu),                                                \
    (sig, siglen, m, mlen, pre, prelen, rnd, sk, externalmu))                                               \
  X(P, S, int, signature,                                                                                   \
    (uint8_t * sig, size_t * siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx, size_t ctxlen,      \
     const uint8_t* sk),                                                                                    \
    (sig, siglen, m, mlen, ctx, ctxlen, sk))                                                                \
  X(P, S, int, signature_extmu, (uint8_t * sig, size_t * siglen, const uint8_t* mu, const uint8_t* sk),     \
    (sig, siglen, mu, sk))                                                                                  \
  X(P, S, int, sign,                                                                                        \
    (uint8_t * sm, size_t * smlen, const uint8_t* m, size_t mlen, const uint8_t* ctx, size_t ctxlen,        \
     const uint8_t* sk),                                                                                    \
    (sm, smlen, m, mlen, ctx, ctxlen, sk))                                                                  \
  X(P, S, int, verify_internal,                                                                             \
    (const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* pre, size_t prelen,   \
     const uint8_t* pk, int externalmu),                                                                    \
    (sig, siglen, m, mlen, pre, prelen, pk, externalmu))                                                    \
  X(P, S, int, verify,                                                                                      \
    (const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx, size_t ctxlen,   \
     const uint8_t* pk),                                                                                    \
    (sig, siglen, m, mlen, ctx, ctxlen, pk))                                                                \
  X(P, S, int, verify_extmu, (const uint8_t* sig, size_t siglen, const uint8_t* mu, const uint8_t* pk),     \
    (sig, siglen, mu, pk))                                                                                  \
  X(P, S, int, open,                                                                                        \
    (uint8_t * m, size_t * mlen, const uint8_t* sm, size_t smlen, const uint8_t* ctx, size_t ctxlen,        \
     const uint8_t* pk),                                                                                    \
    (m, mlen, sm, smlen, ctx, ctxlen, pk))                                                                  \
  X(P, S, int, signature_pre_hash_internal,                                                                 \
    (uint8_t * sig, size_t * siglen, const uint8_t* ph, size_t phlen, const uint8_t* ctx, size_t ctxlen,    \
     const uint8_t* rnd, const uint8_t* sk, int hashalg),                                                   \
    (sig, siglen, ph, phlen, ctx, ctxlen, rnd, sk, hashalg))                                                \
  X(P, S, int, verify_pre_hash_internal,                                                                    \
    (const uint8_t* sig, size_t siglen, const uint8_t* ph, size_t phlen, const uint8_t* ctx, size_t ctxlen, \
     const uint8_t* pk, int hashalg),                                                                       \
    (sig, siglen, ph, phlen, ctx, ctxlen, pk, hashalg))                                                     \
  X(P, S, size_t, expanded_bytes, (int secret), (secret))                                                   \
  X(P, S, int, expand_pk, (void* e, const uint8_t* pk), (e, pk))                                            \
  X(P, S, int, expand_sk, (void* e, const uint8_t* sk), (e, sk))                                            \
  X(P, S, int, public_from_sk, (uint8_t * pk, const uint8_t* sk), (pk, sk))                                 \
  X(P, S, int, signature_expanded_internal,                                                                 \
    (uint8_t * sig, size_t * siglen, const uint8_t* m, size_t mlen, const uint8_t* pre, size_t prelen,      \
     const uint8_t* rnd, const void* e, int externalmu),                                                    \
    (sig, siglen, m, mlen, pre, prelen, rnd, e, externalmu))                                                \
  X(P, S, int, signature_expanded,                                                                          \
    (uint8_t * sig, size_t * siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx, size_t ctxlen,      \
     const void* e),                                                                                        \
    (sig, siglen, m, mlen, ctx, ctxlen, e))                                                                 \
  X(P, S, int, verify_expanded_internal,                                                                    \
    (const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* pre, size_t prelen,   \
     const void* e, int externalmu),                                                                        \
    (sig, siglen, m, mlen, pre, prelen, e, externalmu))                                                     \
  X(P, S, int, verify_expanded,                                                                             \
    (const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx, size_t ctxlen,   \
     const void* e),                                                                                        \
    (sig, siglen, m, mlen, ctx, ctxlen, e))

// Per-polynomial operations that depend on the level (gamma2, tau, K x L).
#define VORN_MLDSA_LEVEL_POLY_LIST(X, P, S)                                                           \
  X(P, S, void, poly_decompose, (int32_t * a1, int32_t * a), (a1, a))                                 \
  X(P, S, unsigned, poly_make_hint, (int32_t * h, const int32_t* a0, const int32_t* a1), (h, a0, a1)) \
  X(P, S, void, poly_use_hint, (int32_t * b, const int32_t* a, const int32_t* h), (b, a, h))          \
  X(P, S, void, poly_challenge, (int32_t * c, const uint8_t* ctilde), (c, ctilde))                    \
  X(P, S, void, polyvec_matrix_expand, (int32_t * A, const uint8_t* rho), (A, rho))

// The arithmetic of one polynomial.
#define VORN_MLDSA_COMMON_LIST(X, P, S)                                                                  \
  X(P, S, void, poly_reduce, (int32_t * a), (a))                                                         \
  X(P, S, void, poly_caddq, (int32_t * a), (a))                                                          \
  X(P, S, void, poly_add, (int32_t * r, const int32_t* b), (r, b))                                       \
  X(P, S, void, poly_sub, (int32_t * r, const int32_t* b), (r, b))                                       \
  X(P, S, void, poly_shiftl, (int32_t * a), (a))                                                         \
  X(P, S, void, poly_ntt, (int32_t * a), (a))                                                            \
  X(P, S, void, poly_invntt_tomont, (int32_t * a), (a))                                                  \
  X(P, S, void, poly_pointwise_montgomery, (int32_t * c, const int32_t* a, const int32_t* b), (c, a, b)) \
  X(P, S, void, poly_power2round, (int32_t * a1, int32_t * a0, const int32_t* a), (a1, a0, a))           \
  X(P, S, uint32_t, poly_chknorm, (const int32_t* a, int32_t bound), (a, bound))

// Turns one list entry into a prototype by pasting the prefix onto the name. With P as
// mldsa_ref44_ and the keypair entry, the result is an exported int mldsa_ref44_keypair taking pk
// and sk. S and args are accepted but unused, since the lists pass six arguments to whichever
// macro they are given. The parameters arrive in parentheses, which keeps their commas from
// splitting them into separate macro arguments and also supplies the parentheses of the prototype.
// The semicolon belongs here because the lists put no separator between entries.
#define VORN_MLDSA_X_DECLARE(P, S, ret, name, params, args) VORN_API ret P##name params;

// Declares the 20 signing names and 5 polynomial names of one level, all starting with P. The
// underscore stands in for S, which declarations ignore; the defining macro passes a real type
// there. C linkage keeps the names unmangled, so callers link to exactly the pasted spelling, and
// the definitions are wrapped the same way. Since prototypes and shims expand from the same
// entries, changing a signature in a list changes both together, but the forwarded function must
// then be changed to match. The block closes itself, so a use needs no semicolon, unlike the
// defining macros, which end in an unfinished static_assert.
#define VORN_MLDSA_DECLARE_LEVEL(P)                      \
  extern "C" {                                           \
  VORN_MLDSA_SIGN_LIST(VORN_MLDSA_X_DECLARE, P, _)       \
  VORN_MLDSA_LEVEL_POLY_LIST(VORN_MLDSA_X_DECLARE, P, _) \
  }
// Declares the 10 names that need no level parameters, so a backend uses this once while it uses
// the level macro once per level. The prefix therefore carries no level number: mldsa_ref_ gives
// mldsa_ref_poly_ntt, whereas mldsa_ref44_ gives mldsa_ref44_poly_decompose. The trailing
// underscore is part of the prefix, as pasting adds no separator; without it the name would become
// mldsa_refpoly_ntt. An operation that comes to depend on gamma2, tau or the matrix size belongs
// in the level list instead, because the type behind these shims is given only a backend, not a
// parameter set.
#define VORN_MLDSA_DECLARE_COMMON(P)                 \
  extern "C" {                                       \
  VORN_MLDSA_COMMON_LIST(VORN_MLDSA_X_DECLARE, P, _) \
  }

// The portable builds.
VORN_MLDSA_DECLARE_COMMON(mldsa_ref_)
VORN_MLDSA_DECLARE_LEVEL(mldsa_ref44_)
VORN_MLDSA_DECLARE_LEVEL(mldsa_ref65_)
VORN_MLDSA_DECLARE_LEVEL(mldsa_ref87_)
