/*
 * Turns the engine's template members into flat C-linkage functions. Each list row holds a return
 * type, a bare name, a parameter list and a parenthesised call, and the macro passed as X decides
 * whether the row becomes a prototype or a body, so one edit to a row changes both. Including the
 * header expands only the prototypes of the portable builds; the define macros wait for a .cpp
 * with the engine types in scope. The functions keep no state: they hand the caller's pointers on
 * and return the engine's status, or a constant 0 in the indcpa rows, whose engine members return
 * void.
 */
#pragma once
// Exported C names of the ML-KEM engine builds. Every build (backend x
// level) is an instantiation of the templates in engine.h; the names come
// from the X-lists below, which both declare and (VORN_MLKEM_DEFINE_*, used
// by each build's .cpp) define the thin extern "C" shims, so no body of code
// exists twice.
//
//   VORN_MLKEM_DECLARE_COMMON(mlkem_ref_)          level-independent part
//   VORN_MLKEM_DECLARE_LEVEL(mlkem_ref768_)        one level
//   VORN_MLKEM_DECLARE_ETA2(mlkem_ref512_)         levels 512 and 1024
//   VORN_MLKEM_DECLARE_ETA1122(mlkem_ref512_)      level 512 only
//
// Polyvec arguments point to k consecutive polys; matrices to k*k (row-major).
// Expanded keys (void*) are expanded_bytes() bytes, 32-byte aligned, in one
// layout per level that every backend of the level reads.
#include <cstddef>
#include <cstdint>

#include "mlkem/arith.h"
#include "vorn/export.h"

// The list rows expand at global scope, where an unqualified Poly would not be found, so they
// spell the type through this alias. It is the same type and not a wrapper, which lets a shim pass
// its pointers on to the engine without a cast.
typedef vorn::mlkem::Poly mlk_poly;
// Holds values derived from the second factor of a base multiplication. The engine fills it from b
// after b's NTT and then passes both to polyvec_basemul_acc_montgomery_cached, so the cache must
// be computed again whenever b changes. The polyvec form writes k of these, one for each poly of
// b.
typedef vorn::mlkem::PolyMulcache mlk_poly_mulcache;

// X(P, ret, name, (params), (call)); Ops is the PolyOps<B> type.
#define VORN_MLKEM_COMMON_LIST(X, P, Ops)                                                                     \
  X(P, void, poly_compress_d4, (uint8_t * r, const mlk_poly* a), (Ops::template compress<4>(r, a)))           \
  X(P, void, poly_compress_d5, (uint8_t * r, const mlk_poly* a), (Ops::template compress<5>(r, a)))           \
  X(P, void, poly_compress_d10, (uint8_t * r, const mlk_poly* a), (Ops::template compress<10>(r, a)))         \
  X(P, void, poly_compress_d11, (uint8_t * r, const mlk_poly* a), (Ops::template compress<11>(r, a)))         \
  X(P, void, poly_decompress_d4, (mlk_poly * r, const uint8_t* a), (Ops::template decompress<4>(r, a)))       \
  X(P, void, poly_decompress_d5, (mlk_poly * r, const uint8_t* a), (Ops::template decompress<5>(r, a)))       \
  X(P, void, poly_decompress_d10, (mlk_poly * r, const uint8_t* a), (Ops::template decompress<10>(r, a)))     \
  X(P, void, poly_decompress_d11, (mlk_poly * r, const uint8_t* a), (Ops::template decompress<11>(r, a)))     \
  X(P, void, poly_tobytes, (uint8_t * r, const mlk_poly* a), (Ops::tobytes(r, a)))                            \
  X(P, void, poly_frombytes, (mlk_poly * r, const uint8_t* a), (Ops::frombytes(r, a)))                        \
  X(P, void, poly_frommsg, (mlk_poly * r, const uint8_t* msg), (Ops::frommsg(r, msg)))                        \
  X(P, void, poly_tomsg, (uint8_t * msg, const mlk_poly* a), (Ops::tomsg(msg, a)))                            \
  X(P, void, poly_tomont, (mlk_poly * r), (Ops::tomont(r)))                                                   \
  X(P, void, poly_reduce, (mlk_poly * r), (Ops::reduce(r)))                                                   \
  X(P, void, poly_add, (mlk_poly * r, const mlk_poly* b), (Ops::add(r, b)))                                   \
  X(P, void, poly_sub, (mlk_poly * r, const mlk_poly* b), (Ops::sub(r, b)))                                   \
  X(P, void, poly_mulcache_compute, (mlk_poly_mulcache * x, const mlk_poly* a), (Ops::mulcache_compute(x, a))) \
  X(P, void, poly_ntt, (mlk_poly * r), (Ops::ntt(r)))                                                         \
  X(P, void, poly_invntt_tomont, (mlk_poly * r), (Ops::invntt_tomont(r)))                                     \
  X(P, void, poly_rej_uniform, (mlk_poly * r, const uint8_t* seed), (Ops::rej_uniform(r, seed)))              \
  X(P, void, poly_rej_uniform_x4,                                                                             \
    (mlk_poly * r0, mlk_poly * r1, mlk_poly * r2, mlk_poly * r3, const uint8_t* seeds),                       \
    (Ops::rej_uniform_x4(r0, r1, r2, r3, seeds)))                                                             \
  X(P, void, poly_cbd2, (mlk_poly * r, const uint8_t* buf), (Ops::cbd2(r, buf)))                              \
  X(P, void, poly_cbd3, (mlk_poly * r, const uint8_t* buf), (Ops::cbd3(r, buf)))

// E is the Engine<P, B> type.
#define VORN_MLKEM_LEVEL_LIST(X, P, E)                                                                           \
  X(P, void, polyvec_compress_du, (uint8_t * r, const mlk_poly* a), (E::polyvec_compress_du(r, a)))              \
  X(P, void, polyvec_decompress_du, (mlk_poly * r, const uint8_t* a), (E::polyvec_decompress_du(r, a)))          \
  X(P, void, polyvec_tobytes, (uint8_t * r, const mlk_poly* a), (E::polyvec_tobytes(r, a)))                      \
  X(P, void, polyvec_frombytes, (mlk_poly * r, const uint8_t* a), (E::polyvec_frombytes(r, a)))                  \
  X(P, void, polyvec_ntt, (mlk_poly * r), (E::polyvec_ntt(r)))                                                   \
  X(P, void, polyvec_invntt_tomont, (mlk_poly * r), (E::polyvec_invntt_tomont(r)))                               \
  X(P, void, polyvec_reduce, (mlk_poly * r), (E::polyvec_reduce(r)))                                             \
  X(P, void, polyvec_tomont, (mlk_poly * r), (E::polyvec_tomont(r)))                                             \
  X(P, void, polyvec_add, (mlk_poly * r, const mlk_poly* b), (E::polyvec_add(r, b)))                             \
  X(P, void, polyvec_mulcache_compute, (mlk_poly_mulcache * x, const mlk_poly* a),                               \
    (E::polyvec_mulcache_compute(x, a)))                                                                         \
  X(P, void, polyvec_basemul_acc_montgomery_cached,                                                              \
    (mlk_poly * r, const mlk_poly* a, const mlk_poly* b, const mlk_poly_mulcache* bc),                           \
    (E::polyvec_basemul_acc_montgomery_cached(r, a, b, bc)))                                                     \
  X(P, void, poly_getnoise_eta1_4x,                                                                              \
    (mlk_poly * r0, mlk_poly * r1, mlk_poly * r2, mlk_poly * r3, const uint8_t* seed, uint8_t n0, uint8_t n1,    \
     uint8_t n2, uint8_t n3),                                                                                    \
    (E::poly_getnoise_eta1_4x(r0, r1, r2, r3, seed, n0, n1, n2, n3)))                                            \
  X(P, void, gen_matrix, (mlk_poly * a, const uint8_t* seed, int transposed),                                    \
    (E::gen_matrix(a, seed, transposed != 0)))                                                                   \
  X(P, int, indcpa_keypair_derand, (uint8_t * pk, uint8_t * sk, const uint8_t* coins),                           \
    (E::indcpa_keypair_derand(pk, sk, coins), 0))                                                                \
  X(P, int, indcpa_enc, (uint8_t * c, const uint8_t* m, const uint8_t* pk, const uint8_t* coins),                \
    (E::indcpa_enc(c, m, pk, coins), 0))                                                                         \
  X(P, int, indcpa_dec, (uint8_t * m, const uint8_t* c, const uint8_t* sk), (E::indcpa_dec(m, c, sk), 0))         \
  X(P, int, check_pk, (const uint8_t* pk), (E::check_pk(pk)))                                                    \
  X(P, int, check_sk, (const uint8_t* sk), (E::check_sk(sk)))                                                    \
  X(P, int, keypair_derand, (uint8_t * pk, uint8_t * sk, const uint8_t* seed), (E::keypair_derand(pk, sk, seed))) \
  X(P, int, keypair, (uint8_t * pk, uint8_t * sk), (E::keypair(pk, sk)))                                         \
  X(P, int, enc_derand, (uint8_t * c, uint8_t * ss, const uint8_t* pk, const uint8_t* coins),                    \
    (E::enc_derand(c, ss, pk, coins)))                                                                           \
  X(P, int, enc, (uint8_t * c, uint8_t * ss, const uint8_t* pk), (E::enc(c, ss, pk)))                            \
  X(P, int, dec, (uint8_t * ss, const uint8_t* c, const uint8_t* sk), (E::dec(ss, c, sk)))                     \
  X(P, size_t, expanded_bytes, (void), (sizeof(E::Expanded)))                                                    \
  X(P, int, expand_pk, (void* e, const uint8_t* pk), (E::expand_pk(static_cast<E::Expanded*>(e), pk)))           \
  X(P, int, expand_sk, (void* e, const uint8_t* sk), (E::expand_sk(static_cast<E::Expanded*>(e), sk)))           \
  X(P, int, keypair_expanded_derand, (uint8_t * pk, uint8_t * sk, const uint8_t* seed, void* e),                \
    (E::keypair_derand(pk, sk, seed, static_cast<E::Expanded*>(e))))                                           \
  X(P, int, enc_expanded, (uint8_t * c, uint8_t * ss, const void* e),                                            \
    (E::enc_expanded(c, ss, static_cast<const E::Expanded*>(e))))                                                \
  X(P, int, enc_expanded_derand, (uint8_t * c, uint8_t * ss, const void* e, const uint8_t* coins),               \
    (E::enc_expanded_derand(c, ss, static_cast<const E::Expanded*>(e), coins)))                                  \
  X(P, int, dec_expanded, (uint8_t * ss, const uint8_t* c, const void* e),                                       \
    (E::dec_expanded(ss, c, static_cast<const E::Expanded*>(e))))

// Kept out of the level list because the 768 engine never draws a single eta2 poly: there eta1
// equals eta2, and e2 takes the fourth slot of the call that samples e1. The other levels have no
// free slot, so e2 is drawn alone under the next unused nonce: 4 at level 512, after 0 to 3, and 8
// at level 1024, after 0 to 7. Reusing a nonce under one seed would repeat the same noise.
#define VORN_MLKEM_ETA2_LIST(X, P, E) \
  X(P, void, poly_getnoise_eta2, (mlk_poly * r, const uint8_t* seed, uint8_t nonce), (E::poly_getnoise_eta2(r, seed, nonce)))

// Mixes two noise widths in one four-way call, which pays only where eta1 and eta2 differ.
// Encryption with k = 2 passes r[0], r[1], e1[0], e1[1] with nonces 0, 1, 2, 3, so the order of
// the pointers matters: the first two get the eta1 distribution and the last two get eta2. At the
// other levels the widths are equal and poly_getnoise_eta1_4x does the same work.
#define VORN_MLKEM_ETA1122_LIST(X, P, E)                                                                      \
  X(P, void, poly_getnoise_eta1122_4x,                                                                        \
    (mlk_poly * r0, mlk_poly * r1, mlk_poly * r2, mlk_poly * r3, const uint8_t* seed, uint8_t n0, uint8_t n1, \
     uint8_t n2, uint8_t n3),                                                                                 \
    (E::poly_getnoise_eta1122_4x(r0, r1, r2, r3, seed, n0, n1, n2, n3)))

// Drops the call argument and keeps the rest. With the prefix mlkem_ref_, the row poly_ntt becomes
// VORN_API void mlkem_ref_poly_ntt(mlk_poly * r); and nothing more. Rows must keep both params and
// call in parentheses, because the preprocessor would otherwise split them at their inner commas
// and hand X too many arguments.
#define VORN_MLKEM_X_DECLARE(P, ret, name, params, call) VORN_API ret P##name params;

// The underscore fills the place of the Ops type. It lands only in the call text, which the
// declaring macro discards, so no such name has to exist and the header does not need the engine
// templates.
#define VORN_MLKEM_DECLARE_COMMON(P) extern "C" { VORN_MLKEM_COMMON_LIST(VORN_MLKEM_X_DECLARE, P, _) }
// Prototypes are identical across levels, so the compiler cannot notice a buffer of the wrong
// level; a public key, for example, is 800, 1184 or 1568 bytes. Among the rows, enc_derand and dec
// check their key and return -1 if it fails, but a ciphertext that does not match still gives 0
// from dec, with the rejection key in ss. The expanded forms do not repeat the key checks, so
// expand_pk or expand_sk must have returned 0 first. dec_expanded returns -1 for a key made by
// expand_pk, since has_secret stays 0.
#define VORN_MLKEM_DECLARE_LEVEL(P) extern "C" { VORN_MLKEM_LEVEL_LIST(VORN_MLKEM_X_DECLARE, P, _) }
// Takes the same prefix as the level's main list, so the extra function sits beside the others
// under one naming scheme. Without an expansion for 768, a call to its eta2 sampler stops at
// compile time as an undeclared name.
#define VORN_MLKEM_DECLARE_ETA2(P) extern "C" { VORN_MLKEM_ETA2_LIST(VORN_MLKEM_X_DECLARE, P, _) }
// Each declaring expansion needs a defining one with the same prefix in some .cpp. If that is
// absent, the header still compiles and the gap shows only at link time, once something calls the
// function.
#define VORN_MLKEM_DECLARE_ETA1122(P) extern "C" { VORN_MLKEM_ETA1122_LIST(VORN_MLKEM_X_DECLARE, P, _) }

// The portable builds.
VORN_MLKEM_DECLARE_COMMON(mlkem_ref_)
VORN_MLKEM_DECLARE_LEVEL(mlkem_ref512_)
VORN_MLKEM_DECLARE_LEVEL(mlkem_ref768_)
VORN_MLKEM_DECLARE_LEVEL(mlkem_ref1024_)
VORN_MLKEM_DECLARE_ETA2(mlkem_ref512_)
VORN_MLKEM_DECLARE_ETA2(mlkem_ref1024_)
VORN_MLKEM_DECLARE_ETA1122(mlkem_ref512_)

// Shims: one inline body each, forwarding to the template.
#define VORN_MLKEM_X_DEFINE(P, ret, name, params, call) \
  VORN_API ret P##name params { return static_cast<ret> call; }

#define VORN_MLKEM_DEFINE_COMMON(P, Ops) extern "C" { VORN_MLKEM_COMMON_LIST(VORN_MLKEM_X_DEFINE, P, Ops) }
#define VORN_MLKEM_DEFINE_LEVEL(P, E) extern "C" { VORN_MLKEM_LEVEL_LIST(VORN_MLKEM_X_DEFINE, P, E) }
#define VORN_MLKEM_DEFINE_ETA2(P, E) extern "C" { VORN_MLKEM_ETA2_LIST(VORN_MLKEM_X_DEFINE, P, E) }
#define VORN_MLKEM_DEFINE_ETA1122(P, E) extern "C" { VORN_MLKEM_ETA1122_LIST(VORN_MLKEM_X_DEFINE, P, E) }
