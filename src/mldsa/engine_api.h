/*
 * Declares the C entry points of one engine copy by expanding a single macro once per ML-DSA
 * level, so that the levels cannot drift apart in their function types. The caller supplies a name
 * prefix, and token pasting joins it to twelve fixed suffixes covering key generation, signing,
 * verification, opening and the pre-hash variants. The define macro in engine_exports.h expands
 * this same declaration before giving the bodies. Since C linkage rules out overloading, a
 * parameter list changed in one place and not in the other fails to compile.
 */
#pragma once
// C names of the engine copies' signing interface, as used by the ML-DSA
// family's dispatch table. The bodies are made by engine_exports.h.
#include <stddef.h>
#include <stdint.h>

#include "vorn/export.h"

// The ## operator pastes its operands exactly as written, without expanding them first, so this
// helper is reached through the wrapper below.
#define VORN_MLDSA_CAT2(a, b) a##b
// The extra step lets both arguments be macro-expanded before they are pasted, so a prefix that is
// itself a macro still works. For example, mldsa_ref44_ and keypair give mldsa_ref44_keypair; the
// underscore comes from the prefix, which must therefore end in one.
#define VORN_MLDSA_CAT(a, b) VORN_MLDSA_CAT2(a, b)

// Declarations of one level's signing interface (usable from C++ tests).
#define VORN_MLDSA_DECLARE_LEVEL(prefix)                                                                       \
  extern "C" {                                                                                                 \
  VORN_API int VORN_MLDSA_CAT(prefix, keypair_internal)(uint8_t * pk, uint8_t * sk, const uint8_t * seed);     \
  VORN_API int VORN_MLDSA_CAT(prefix, keypair)(uint8_t * pk, uint8_t * sk);                                    \
  VORN_API int VORN_MLDSA_CAT(prefix, signature_internal)(uint8_t * sig, size_t * siglen, const uint8_t * m,   \
                                                          size_t mlen, const uint8_t * pre, size_t prelen,     \
                                                          const uint8_t * rnd, const uint8_t * sk,             \
                                                          int externalmu);                                     \
  VORN_API int VORN_MLDSA_CAT(prefix, signature)(uint8_t * sig, size_t * siglen, const uint8_t * m,            \
                                                 size_t mlen, const uint8_t * ctx, size_t ctxlen,              \
                                                 const uint8_t * sk);                                          \
  VORN_API int VORN_MLDSA_CAT(prefix, signature_extmu)(uint8_t * sig, size_t * siglen, const uint8_t * mu,     \
                                                       const uint8_t * sk);                                    \
  VORN_API int VORN_MLDSA_CAT(prefix, sign)(uint8_t * sm, size_t * smlen, const uint8_t * m, size_t mlen,      \
                                            const uint8_t * ctx, size_t ctxlen, const uint8_t * sk);           \
  VORN_API int VORN_MLDSA_CAT(prefix, verify_internal)(const uint8_t * sig, size_t siglen, const uint8_t * m,  \
                                                       size_t mlen, const uint8_t * pre, size_t prelen,        \
                                                       const uint8_t * pk, int externalmu);                    \
  VORN_API int VORN_MLDSA_CAT(prefix, verify)(const uint8_t * sig, size_t siglen, const uint8_t * m,           \
                                              size_t mlen, const uint8_t * ctx, size_t ctxlen,                 \
                                              const uint8_t * pk);                                             \
  VORN_API int VORN_MLDSA_CAT(prefix, verify_extmu)(const uint8_t * sig, size_t siglen, const uint8_t * mu,    \
                                                    const uint8_t * pk);                                       \
  VORN_API int VORN_MLDSA_CAT(prefix, open)(uint8_t * m, size_t * mlen, const uint8_t * sm, size_t smlen,      \
                                            const uint8_t * ctx, size_t ctxlen, const uint8_t * pk);           \
  VORN_API int VORN_MLDSA_CAT(prefix, signature_pre_hash_internal)(                                            \
      uint8_t * sig, size_t * siglen, const uint8_t * ph, size_t phlen, const uint8_t * ctx, size_t ctxlen,    \
      const uint8_t * rnd, const uint8_t * sk, int hashalg);                                                   \
  VORN_API int VORN_MLDSA_CAT(prefix, verify_pre_hash_internal)(                                               \
      const uint8_t * sig, size_t siglen, const uint8_t * ph, size_t phlen, const uint8_t * ctx,               \
      size_t ctxlen, const uint8_t * pk, int hashalg);                                                         \
  }                                                                                                            \
  static_assert(true, "")

// Expand this at namespace scope, because extern "C" blocks are not allowed inside a function or
// class. The semicolon here completes the static_assert that ends the macro.
VORN_MLDSA_DECLARE_LEVEL(mldsa_ref44_);
VORN_MLDSA_DECLARE_LEVEL(mldsa_ref65_);
// A further level needs a line here and a matching VORN_MLDSA_DEFINE_LEVEL in one .cpp file; with
// the declaration alone, calls compile but do not link.
VORN_MLDSA_DECLARE_LEVEL(mldsa_ref87_);

// The NEON copy (AArch64 builds; src/mldsa/aarch64).
#ifdef VORN_MLDSA_HAVE_NEON
VORN_MLDSA_DECLARE_LEVEL(mldsa_neon44_);
// The separate prefix lets both copies live in one program without clashing symbols. Code that
// names these functions needs the same guard, since they are undeclared without it.
VORN_MLDSA_DECLARE_LEVEL(mldsa_neon65_);
VORN_MLDSA_DECLARE_LEVEL(mldsa_neon87_);
#endif
