#ifndef VORN_MLDSA_H
#define VORN_MLDSA_H
/* ML-DSA (FIPS 204) signatures: ML-DSA-44, ML-DSA-65, ML-DSA-87.
 *
 * Operations return 0 on success and a negative VORN_MLDSA_ERROR_* code on
 * failure. A NULL required argument gives VORN_MLDSA_ERROR_NULL_POINTER.
 * Buffers are sized with the VORN_MLDSA_*_BYTES constants of the level.
 * Signature lengths (*siglen, and *smlen of sign_concat) are the buffer's
 * capacity on entry and the length written on return; a capacity below the
 * signature size (signature plus message for sign_concat) gives
 * VORN_MLDSA_ERROR_BUFFER_TOO_SMALL and writes nothing. */
#include <stddef.h>
#include <stdint.h>

#include "vorn/export.h"
#include "vorn/platform.h"

VORN_EXTERN_C_BEGIN

#define VORN_MLDSA_SUCCESS 0
#define VORN_MLDSA_ERROR_GENERIC (-1)
#define VORN_MLDSA_ERROR_INVALID_ARGUMENT (-2)
#define VORN_MLDSA_ERROR_NULL_POINTER (-3)
#define VORN_MLDSA_ERROR_MEMORY_ALLOCATION (-4)
#define VORN_MLDSA_ERROR_RNG_FAILURE (-5)
#define VORN_MLDSA_ERROR_VERIFICATION_FAILED (-6)
#define VORN_MLDSA_ERROR_DECODING_FAILED (-7)
#define VORN_MLDSA_ERROR_NOT_IMPLEMENTED (-8)
#define VORN_MLDSA_ERROR_CRYPTO_FAILURE (-9)
#define VORN_MLDSA_ERROR_FILE_IO (-10)
#define VORN_MLDSA_ERROR_MEMORY (-11)
#define VORN_MLDSA_ERROR_ENCODING_FAILED (-12)
#define VORN_MLDSA_ERROR_BUFFER_TOO_SMALL (-13)
#define VORN_MLDSA_ERROR_INVALID_SIGNATURE (-14)

#define VORN_MLDSA_44_PUBLIC_KEY_BYTES 1312
#define VORN_MLDSA_44_SECRET_KEY_BYTES 2560
#define VORN_MLDSA_44_SIGNATURE_BYTES 2420
#define VORN_MLDSA_65_PUBLIC_KEY_BYTES 1952
#define VORN_MLDSA_65_SECRET_KEY_BYTES 4032
#define VORN_MLDSA_65_SIGNATURE_BYTES 3309
#define VORN_MLDSA_87_PUBLIC_KEY_BYTES 2592
#define VORN_MLDSA_87_SECRET_KEY_BYTES 4896
#define VORN_MLDSA_87_SIGNATURE_BYTES 4627
#define VORN_MLDSA_SEED_BYTES 32
#define VORN_MLDSA_RND_BYTES 32
#define VORN_MLDSA_MU_BYTES 64
#define VORN_MLDSA_MAX_CONTEXT_BYTES 255

/* Pre-hash identifiers of the pre-hash functions and the pre-hash length
 * each requires. 0 signs ph itself as a pure ML-DSA message. */
#define VORN_MLDSA_HASH_NONE 0
#define VORN_MLDSA_HASH_SHA2_224 1     /* 28 bytes */
#define VORN_MLDSA_HASH_SHA2_256 2     /* 32 */
#define VORN_MLDSA_HASH_SHA2_384 3     /* 48 */
#define VORN_MLDSA_HASH_SHA2_512 4     /* 64 */
#define VORN_MLDSA_HASH_SHA2_512_224 5 /* 28 */
#define VORN_MLDSA_HASH_SHA2_512_256 6 /* 32 */
#define VORN_MLDSA_HASH_SHA3_224 7     /* 28 */
#define VORN_MLDSA_HASH_SHA3_256 8     /* 32 */
#define VORN_MLDSA_HASH_SHA3_384 9     /* 48 */
#define VORN_MLDSA_HASH_SHA3_512 10    /* 64 */
#define VORN_MLDSA_HASH_SHAKE128 11    /* 32 */
#define VORN_MLDSA_HASH_SHAKE256 12    /* 64 */

/* The algorithm object. Its functions run the level's engine; verify and
 * verify_with_context take the message first. */
typedef struct VORN_MLDSA {
  const char *name;     /* "ML-DSA-44", "ML-DSA-65" or "ML-DSA-87" */
  const char *standard; /* "FIPS 204" */
  uint8_t level;        /* security category 2, 3 or 5 */
  uint16_t security_bits;
  uint8_t flags[3]; /* all 1; informational */
  size_t public_key_size;
  size_t secret_key_size;
  size_t signature_size;
  int (*keypair)(uint8_t *pk, uint8_t *sk);
  int (*sign)(uint8_t *sig, size_t *siglen, const uint8_t *m, size_t mlen, const uint8_t *sk);
  int (*sign_with_context)(uint8_t *sig, size_t *siglen, const uint8_t *m, size_t mlen, const uint8_t *ctx,
                           size_t ctxlen, const uint8_t *sk);
  int (*verify)(const uint8_t *m, size_t mlen, const uint8_t *sig, size_t siglen, const uint8_t *pk);
  int (*verify_with_context)(const uint8_t *m, size_t mlen, const uint8_t *sig, size_t siglen,
                             const uint8_t *ctx, size_t ctxlen, const uint8_t *pk);
  void *reserved[2];
} VORN_MLDSA;

/* Life cycle. init checks the random source (-5 when it fails); new
 * initialises on demand. */
VORN_API int VORN_MLDSA_init(void);
/* As init, with the start-up test run on the caller's random source (see
 * VORN_KEM_init_with_random). */
VORN_API int VORN_MLDSA_init_with_random(VORN_RANDOM_SOURCE source, void *arg);
VORN_API void VORN_MLDSA_cleanup(void);
VORN_API int VORN_MLDSA_is_initialized(void);
/* "ML-DSA-44"/"MLDSA44", "ML-DSA-65"/"MLDSA65", "ML-DSA-87"/"MLDSA87"; NULL otherwise. */
VORN_API VORN_MLDSA *VORN_MLDSA_new(const char *name);
VORN_API void VORN_MLDSA_free(VORN_MLDSA *obj);

/* Operations on an object. Contexts are at most 255 bytes. */
VORN_API int VORN_MLDSA_keypair(const VORN_MLDSA *obj, uint8_t *pk, uint8_t *sk);
VORN_API int VORN_MLDSA_sign(const VORN_MLDSA *obj, uint8_t *sig, size_t *siglen, const uint8_t *m, size_t mlen,
                             const uint8_t *sk);
VORN_API int VORN_MLDSA_sign_with_context(const VORN_MLDSA *obj, uint8_t *sig, size_t *siglen, const uint8_t *m,
                                          size_t mlen, const uint8_t *ctx, size_t ctxlen, const uint8_t *sk);
VORN_API int VORN_MLDSA_verify(const VORN_MLDSA *obj, const uint8_t *sig, size_t siglen, const uint8_t *m,
                               size_t mlen, const uint8_t *pk);
VORN_API int VORN_MLDSA_verify_with_context(const VORN_MLDSA *obj, const uint8_t *sig, size_t siglen,
                                            const uint8_t *m, size_t mlen, const uint8_t *ctx, size_t ctxlen,
                                            const uint8_t *pk);
VORN_API int VORN_MLDSA_keypair_internal(const VORN_MLDSA *obj, uint8_t *pk, uint8_t *sk, const uint8_t *seed);
/* Signs M' = pre | m with the given 32-byte rnd (all zero: deterministic);
 * with externalmu set, m is the 64-byte mu and pre is ignored. */
VORN_API int VORN_MLDSA_sign_internal(const VORN_MLDSA *obj, uint8_t *sig, size_t *siglen, const uint8_t *m,
                                      size_t mlen, const uint8_t *pre, size_t prelen, const uint8_t *rnd,
                                      const uint8_t *sk, int externalmu);
VORN_API int VORN_MLDSA_sign_extmu(const VORN_MLDSA *obj, uint8_t *sig, size_t *siglen, const uint8_t *mu,
                                   const uint8_t *sk);
/* sm = signature | message (m may overlap sm); *smlen = signature + mlen. */
VORN_API int VORN_MLDSA_sign_concat(const VORN_MLDSA *obj, uint8_t *sm, size_t *smlen, const uint8_t *m,
                                    size_t mlen, const uint8_t *ctx, size_t ctxlen, const uint8_t *sk);
VORN_API int VORN_MLDSA_sign_pre_hash_internal(const VORN_MLDSA *obj, uint8_t *sig, size_t *siglen,
                                               const uint8_t *ph, size_t phlen, const uint8_t *ctx, size_t ctxlen,
                                               const uint8_t *rnd, const uint8_t *sk, int hashalg);
VORN_API int VORN_MLDSA_verify_internal(const VORN_MLDSA *obj, const uint8_t *sig, size_t siglen,
                                        const uint8_t *m, size_t mlen, const uint8_t *pre, size_t prelen,
                                        const uint8_t *pk, int externalmu);
VORN_API int VORN_MLDSA_verify_extmu(const VORN_MLDSA *obj, const uint8_t *sig, size_t siglen, const uint8_t *mu,
                                     const uint8_t *pk);
/* Checks and strips the signature; on failure *mlen is 0 and the message
 * part of m is zeroed. m needs room for smlen - signature bytes. */
VORN_API int VORN_MLDSA_open(const VORN_MLDSA *obj, uint8_t *m, size_t *mlen, const uint8_t *sm, size_t smlen,
                             const uint8_t *ctx, size_t ctxlen, const uint8_t *pk);
VORN_API int VORN_MLDSA_verify_pre_hash_internal(const VORN_MLDSA *obj, const uint8_t *sig, size_t siglen,
                                                 const uint8_t *ph, size_t phlen, const uint8_t *ctx,
                                                 size_t ctxlen, const uint8_t *pk, int hashalg);

/* Expanded keys, for keys used many times: the matrix A sampled from rho,
 * the key's vectors (s1, s2, t0 of a secret key, t1 * 2^d of a public key)
 * decoded and moved into the NTT domain, and tr = H(pk), each once instead
 * of on every call as the byte-taking functions above must. The object is
 * opaque, read-only after creation (one key may serve several threads at
 * once) and holds a copy of everything it needs: the key bytes may be wiped
 * or freed after expansion. Signatures and verdicts are identical to those
 * of the byte-taking functions of the level with the same key and inputs.
 * Like the object functions, these take the level from an algorithm object
 * (VORN_MLDSA_new) at expansion; there are no per-level copies.
 *
 * VORN_MLDSA_expand_public_key makes one from a public key (it verifies
 * only), VORN_MLDSA_expand_secret_key from a secret key (it signs, and
 * verifies through the public key it recomputes). Both store the new object
 * in *out and return 0; on failure *out is set to NULL (when out is not
 * NULL) and they return VORN_MLDSA_ERROR_NULL_POINTER (NULL argument),
 * VORN_MLDSA_ERROR_INVALID_ARGUMENT (object of no known level),
 * VORN_MLDSA_ERROR_DECODING_FAILED (a secret key that key generation cannot
 * have made: s1 or s2 outside [-eta, eta], or t0 and tr not those of
 * A*s1 + s2) or VORN_MLDSA_ERROR_MEMORY_ALLOCATION. A secret object sits in
 * locked memory where the system allows it; VORN_MLDSA_expanded_key_free
 * wipes any object before freeing it (NULL is accepted). */
typedef struct VORN_MLDSA_EXPANDED_KEY VORN_MLDSA_EXPANDED_KEY;
VORN_API int VORN_MLDSA_expand_public_key(const VORN_MLDSA *obj, const uint8_t *pk, VORN_MLDSA_EXPANDED_KEY **out);
VORN_API int VORN_MLDSA_expand_secret_key(const VORN_MLDSA *obj, const uint8_t *sk, VORN_MLDSA_EXPANDED_KEY **out);
/* As VORN_MLDSA_expand_secret_key, with the expanded key held in memory from
 * the caller's allocator (see VORN_KEM_expand_secret_key_in). */
VORN_API int VORN_MLDSA_expand_secret_key_in(const VORN_MLDSA *obj, const uint8_t *sk,
                                             const VORN_SECRET_ALLOCATOR *allocator, VORN_MLDSA_EXPANDED_KEY **out);
VORN_API void VORN_MLDSA_expanded_key_free(VORN_MLDSA_EXPANDED_KEY *key);
/* The public key (public_key_size bytes) of a secret key: rho from the key,
 * t1 from t = A*s1 + s2. 0, or the errors of VORN_MLDSA_expand_secret_key
 * (the same checks; nothing is written to pk on failure). For private keys
 * stored without their public key. */
VORN_API int VORN_MLDSA_public_key_from_secret(const VORN_MLDSA *obj, const uint8_t *sk, uint8_t *pk);
/* The key's security level (2, 3, 5), 0 for NULL; 1 if it can sign, else 0. */
VORN_API int VORN_MLDSA_expanded_key_security_level(const VORN_MLDSA_EXPANDED_KEY *key);
VORN_API int VORN_MLDSA_expanded_key_has_secret(const VORN_MLDSA_EXPANDED_KEY *key);
/* Signing (VORN_MLDSA_ERROR_INVALID_ARGUMENT with a public object):
 * sign_expanded is VORN_MLDSA_sign_with_context (fresh randomness, context
 * of at most 255 bytes); sign_expanded_internal is VORN_MLDSA_sign_internal
 * (M' = pre | m with the caller's rnd, all zero for the deterministic
 * variant; with externalmu set, m is the 64-byte mu and pre is ignored). */
VORN_API int VORN_MLDSA_sign_expanded(const VORN_MLDSA_EXPANDED_KEY *key, uint8_t *sig, size_t *siglen,
                                      const uint8_t *m, size_t mlen, const uint8_t *ctx, size_t ctxlen);
VORN_API int VORN_MLDSA_sign_expanded_internal(const VORN_MLDSA_EXPANDED_KEY *key, uint8_t *sig, size_t *siglen,
                                               const uint8_t *m, size_t mlen, const uint8_t *pre, size_t prelen,
                                               const uint8_t *rnd, int externalmu);
/* Verification with either kind of object, as VORN_MLDSA_verify_with_context
 * and VORN_MLDSA_verify_internal: 0, or VORN_MLDSA_ERROR_VERIFICATION_FAILED. */
VORN_API int VORN_MLDSA_verify_expanded(const VORN_MLDSA_EXPANDED_KEY *key, const uint8_t *sig, size_t siglen,
                                        const uint8_t *m, size_t mlen, const uint8_t *ctx, size_t ctxlen);
VORN_API int VORN_MLDSA_verify_expanded_internal(const VORN_MLDSA_EXPANDED_KEY *key, const uint8_t *sig,
                                                 size_t siglen, const uint8_t *m, size_t mlen, const uint8_t *pre,
                                                 size_t prelen, int externalmu);

/* Per-level functions (no object): VORN_MLDSA_ML_DSA_44_keypair and so on,
 * the same operations as the object functions of the same name (sign_pre_hash
 * and verify_pre_hash are sign_pre_hash_internal and
 * verify_pre_hash_internal). One list, X(P, A, name, (params), (args)), gives
 * the declarations here and the library's definitions. */
#define VORN_MLDSA_LEVEL_API_LIST(X, P, A)                                                                  \
  X(P, A, keypair, (uint8_t * pk, uint8_t * sk), (pk, sk))                                                  \
  X(P, A, sign, (uint8_t * sig, size_t * siglen, const uint8_t *m, size_t mlen, const uint8_t *sk),         \
    (sig, siglen, m, mlen, sk))                                                                             \
  X(P, A, verify, (const uint8_t *sig, size_t siglen, const uint8_t *m, size_t mlen, const uint8_t *pk),    \
    (sig, siglen, m, mlen, pk))                                                                             \
  X(P, A, keypair_internal, (uint8_t * pk, uint8_t * sk, const uint8_t *seed), (pk, sk, seed))              \
  X(P, A, sign_internal,                                                                                    \
    (uint8_t * sig, size_t * siglen, const uint8_t *m, size_t mlen, const uint8_t *pre, size_t prelen,      \
     const uint8_t *rnd, const uint8_t *sk, int externalmu),                                                \
    (sig, siglen, m, mlen, pre, prelen, rnd, sk, externalmu))                                               \
  X(P, A, sign_extmu, (uint8_t * sig, size_t * siglen, const uint8_t *mu, const uint8_t *sk),               \
    (sig, siglen, mu, sk))                                                                                  \
  X(P, A, sign_concat,                                                                                      \
    (uint8_t * sm, size_t * smlen, const uint8_t *m, size_t mlen, const uint8_t *ctx, size_t ctxlen,        \
     const uint8_t *sk),                                                                                    \
    (sm, smlen, m, mlen, ctx, ctxlen, sk))                                                                  \
  X(P, A, verify_internal,                                                                                  \
    (const uint8_t *sig, size_t siglen, const uint8_t *m, size_t mlen, const uint8_t *pre, size_t prelen,   \
     const uint8_t *pk, int externalmu),                                                                    \
    (sig, siglen, m, mlen, pre, prelen, pk, externalmu))                                                    \
  X(P, A, verify_extmu, (const uint8_t *sig, size_t siglen, const uint8_t *mu, const uint8_t *pk),          \
    (sig, siglen, mu, pk))                                                                                  \
  X(P, A, open,                                                                                             \
    (uint8_t * m, size_t * mlen, const uint8_t *sm, size_t smlen, const uint8_t *ctx, size_t ctxlen,        \
     const uint8_t *pk),                                                                                    \
    (m, mlen, sm, smlen, ctx, ctxlen, pk))                                                                  \
  X(P, A, sign_pre_hash,                                                                                    \
    (uint8_t * sig, size_t * siglen, const uint8_t *ph, size_t phlen, const uint8_t *ctx, size_t ctxlen,    \
     const uint8_t *rnd, const uint8_t *sk, int hashalg),                                                   \
    (sig, siglen, ph, phlen, ctx, ctxlen, rnd, sk, hashalg))                                                \
  X(P, A, verify_pre_hash,                                                                                  \
    (const uint8_t *sig, size_t siglen, const uint8_t *ph, size_t phlen, const uint8_t *ctx, size_t ctxlen, \
     const uint8_t *pk, int hashalg),                                                                       \
    (sig, siglen, ph, phlen, ctx, ctxlen, pk, hashalg))

#define VORN_MLDSA_X_DECLARE_LEVEL_API(P, A, name, params, args) VORN_API int P##name params;
VORN_MLDSA_LEVEL_API_LIST(VORN_MLDSA_X_DECLARE_LEVEL_API, VORN_MLDSA_ML_DSA_44_, _)
VORN_MLDSA_LEVEL_API_LIST(VORN_MLDSA_X_DECLARE_LEVEL_API, VORN_MLDSA_ML_DSA_65_, _)
VORN_MLDSA_LEVEL_API_LIST(VORN_MLDSA_X_DECLARE_LEVEL_API, VORN_MLDSA_ML_DSA_87_, _)

/* Queries. */
VORN_API const char *VORN_MLDSA_get_algorithm_name(const VORN_MLDSA *obj);
VORN_API size_t VORN_MLDSA_get_public_key_bytes(const VORN_MLDSA *obj);
VORN_API size_t VORN_MLDSA_get_secret_key_bytes(const VORN_MLDSA *obj);
VORN_API size_t VORN_MLDSA_get_signature_bytes(const VORN_MLDSA *obj);
VORN_API int VORN_MLDSA_get_security_level(const VORN_MLDSA *obj);
VORN_API int VORN_MLDSA_alg_count(void);
VORN_API const char *VORN_MLDSA_alg_identifier(int i);
VORN_API int VORN_MLDSA_alg_is_enabled(const char *name);
VORN_API int VORN_MLDSA_supports_ctx_str(const char *name);
VORN_API const char *VORN_MLDSA_get_error_string(int code);

/* Helpers by security level (2, 3, 5). */
VORN_API const char *mldsa_get_version(void);
VORN_API const char *mldsa_get_algorithm_name(int level);
VORN_API size_t mldsa_get_public_key_bytes(int level);
VORN_API size_t mldsa_get_secret_key_bytes(int level);
VORN_API size_t mldsa_get_signature_bytes(int level);

VORN_EXTERN_C_END

#endif
