/*
 * Checks the arguments of each public call at one ML-DSA level, passes them to an engine build and
 * turns the engine's result into a public code. Functions run in a fixed order: null pointers
 * first, then the output capacity, then the engine call, so a refused call never reaches the
 * engine. Signing and key generation results go through map_sign_result, verification and opening
 * results through map_verify_result. Three entry points ask for a backend on each call; the rest,
 * including the obj_ group, go through the level's dispatch table. No state is kept here.
 */
#pragma once
// Argument checks and result mapping of the per-level ML-DSA entry points
// and of the algorithm object's functions, one template per level.
#include <cstddef>
#include <cstdint>

#include "mldsa/dispatch.h"
#include "vorn/mldsa.h"

namespace vorn::mldsa {

// Indexed by the same level number that selects the dispatch table: 0 is ML-DSA-44, 1 is
// ML-DSA-65, 2 is ML-DSA-87. Reordering it would check capacities against the wrong level.
inline constexpr size_t kSignatureBytes[3] = {VORN_MLDSA_44_SIGNATURE_BYTES, VORN_MLDSA_65_SIGNATURE_BYTES,
                                              VORN_MLDSA_87_SIGNATURE_BYTES};

// A length with a NULL pointer is a missing argument.
inline bool missing(const void* p, size_t len) { return p == nullptr && len != 0; }

template <int I>
struct LevelApi {
  static const LevelImpl& table() { return mldsa_dispatch(I); }

  // Output lengths are capacities on entry: a buffer that cannot take the
  // signature (and, for sign_concat, the message after it) is refused
  // before anything is written.
  static bool too_small(const size_t* cap, size_t after = 0) {
    // The first comparison guards the subtraction: size_t would wrap if the capacity were below
    // the signature size. Subtracting also avoids the overflow that adding a huge message length
    // could cause. With a 2420-byte signature, a capacity of 2500 and 100 bytes after it, 80 is
    // less than 100, so the buffer is refused. A null cap counts as not too small, leaving null
    // handling to the caller.
    return cap != nullptr && (*cap < kSignatureBytes[I] || *cap - kSignatureBytes[I] < after);
  }

  // Backend chosen on every call, no init needed.
  static int keypair(uint8_t* pk, uint8_t* sk) {
    if (!pk || !sk) return VORN_MLDSA_ERROR_NULL_POINTER;
    return map_sign_result(mldsa_backend_for_call(I).keypair(pk, sk));
  }
  static int sign(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* sk) {
    // The null test must precede too_small, which cannot report a missing length. A null m is
    // refused even when mlen is 0.
    if (!sig || !siglen || !m || !sk) return VORN_MLDSA_ERROR_NULL_POINTER;
    if (too_small(siglen)) return VORN_MLDSA_ERROR_BUFFER_TOO_SMALL;
    // The null, zero-length pair means an empty context; verify passes the same pair, so both
    // sides agree.
    return map_sign_result(mldsa_backend_for_call(I).signature(sig, siglen, m, mlen, nullptr, 0, sk));
  }
  static int verify(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* pk) {
    if (!sig || !m || !pk) return VORN_MLDSA_ERROR_NULL_POINTER;
    return map_verify_result(mldsa_backend_for_call(I).verify(sig, siglen, m, mlen, nullptr, 0, pk));
  }

  // Through the dispatch table.
  static int keypair_internal(uint8_t* pk, uint8_t* sk, const uint8_t* seed) {
    if (!pk || !sk || !seed) return VORN_MLDSA_ERROR_NULL_POINTER;
    return map_sign_result(table().keypair_internal(pk, sk, seed));
  }
  static int sign_internal(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                           size_t prelen, const uint8_t* rnd, const uint8_t* sk, int externalmu) {
    // The prefix is tested only when externalmu is zero. A null pre with prelen 0 is accepted as
    // an empty prefix.
    if (!sig || !siglen || !m || !rnd || !sk || (!externalmu && missing(pre, prelen)))
      return VORN_MLDSA_ERROR_NULL_POINTER;
    if (too_small(siglen)) return VORN_MLDSA_ERROR_BUFFER_TOO_SMALL;
    return map_sign_result(table().signature_internal(sig, siglen, m, mlen, pre, prelen, rnd, sk, externalmu));
  }
  static int sign_extmu(uint8_t* sig, size_t* siglen, const uint8_t* mu, const uint8_t* sk) {
    if (!sig || !siglen || !mu || !sk) return VORN_MLDSA_ERROR_NULL_POINTER;
    if (too_small(siglen)) return VORN_MLDSA_ERROR_BUFFER_TOO_SMALL;
    return map_sign_result(table().signature_extmu(sig, siglen, mu, sk));
  }
  static int sign_concat(uint8_t* sm, size_t* smlen, const uint8_t* m, size_t mlen, const uint8_t* ctx,
                         size_t ctxlen, const uint8_t* sk) {
    if (!sm || !smlen || !m || !sk || missing(ctx, ctxlen)) return VORN_MLDSA_ERROR_NULL_POINTER;
    // The output holds signature and message together, so the capacity must cover the signature
    // size plus mlen.
    if (too_small(smlen, mlen)) return VORN_MLDSA_ERROR_BUFFER_TOO_SMALL;
    return map_sign_result(table().sign(sm, smlen, m, mlen, ctx, ctxlen, sk));  // the engine's sign_attached
  }
  static int verify_internal(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                             size_t prelen, const uint8_t* pk, int externalmu) {
    if (!sig || !m || !pk || (!externalmu && missing(pre, prelen))) return VORN_MLDSA_ERROR_NULL_POINTER;
    return map_verify_result(table().verify_internal(sig, siglen, m, mlen, pre, prelen, pk, externalmu));
  }
  static int verify_extmu(const uint8_t* sig, size_t siglen, const uint8_t* mu, const uint8_t* pk) {
    if (!sig || !mu || !pk) return VORN_MLDSA_ERROR_NULL_POINTER;
    return map_verify_result(table().verify_extmu(sig, siglen, mu, pk));
  }
  static int open(uint8_t* m, size_t* mlen, const uint8_t* sm, size_t smlen, const uint8_t* ctx, size_t ctxlen,
                  const uint8_t* pk) {
    if (!m || !mlen || !sm || !pk || missing(ctx, ctxlen)) return VORN_MLDSA_ERROR_NULL_POINTER;
    return map_verify_result(table().open(m, mlen, sm, smlen, ctx, ctxlen, pk));
  }
  static int sign_pre_hash(uint8_t* sig, size_t* siglen, const uint8_t* ph, size_t phlen, const uint8_t* ctx,
                           size_t ctxlen, const uint8_t* rnd, const uint8_t* sk, int hashalg) {
    if (!sig || !siglen || !ph || !rnd || !sk || missing(ctx, ctxlen)) return VORN_MLDSA_ERROR_NULL_POINTER;
    if (too_small(siglen)) return VORN_MLDSA_ERROR_BUFFER_TOO_SMALL;
    return map_sign_result(
        table().signature_pre_hash_internal(sig, siglen, ph, phlen, ctx, ctxlen, rnd, sk, hashalg));
  }
  static int verify_pre_hash(const uint8_t* sig, size_t siglen, const uint8_t* ph, size_t phlen, const uint8_t* ctx,
                             size_t ctxlen, const uint8_t* pk, int hashalg) {
    if (!sig || !ph || !pk || missing(ctx, ctxlen)) return VORN_MLDSA_ERROR_NULL_POINTER;
    return map_verify_result(table().verify_pre_hash_internal(sig, siglen, ph, phlen, ctx, ctxlen, pk, hashalg));
  }

  // The algorithm object's fields (message first for the verifiers).
  static int obj_keypair(uint8_t* pk, uint8_t* sk) { return map_sign_result(table().keypair(pk, sk)); }
  static int obj_sign(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* sk) {
    // Only the capacity is examined in the obj_ signers; pointers are forwarded as given.
    if (too_small(siglen)) return VORN_MLDSA_ERROR_BUFFER_TOO_SMALL;
    return map_sign_result(table().signature(sig, siglen, m, mlen, nullptr, 0, sk));
  }
  static int obj_sign_with_ctx(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx,
                               size_t ctxlen, const uint8_t* sk) {
    if (too_small(siglen)) return VORN_MLDSA_ERROR_BUFFER_TOO_SMALL;
    return map_sign_result(table().signature(sig, siglen, m, mlen, ctx, ctxlen, sk));
  }
  // Takes the message before the signature, while the table slot takes the signature first, so the
  // pairs are swapped in the forwarded call.
  static int obj_verify(const uint8_t* m, size_t mlen, const uint8_t* sig, size_t siglen, const uint8_t* pk) {
    return map_verify_result(table().verify(sig, siglen, m, mlen, nullptr, 0, pk));
  }
  static int obj_verify_with_ctx(const uint8_t* m, size_t mlen, const uint8_t* sig, size_t siglen,
                                 const uint8_t* ctx, size_t ctxlen, const uint8_t* pk) {
    return map_verify_result(table().verify(sig, siglen, m, mlen, ctx, ctxlen, pk));
  }
};

}  // namespace vorn::mldsa
