#ifndef VORN_SLHDSA_H
#define VORN_SLHDSA_H
/* SLH-DSA (FIPS 205): the twelve parameter sets over SHA-2 and SHAKE.
 *
 * Two layers are exported:
 *  - the engine: parameter-set descriptors (slh_dsa_sha2_128s ...), key
 *    generation, pure and internal signing and verification, HashSLH-DSA;
 *  - the VORN_SLHDSA_* family: algorithm objects chosen by name, per-set entry
 *    points, argument checks and the family's error codes. */
#include <stddef.h>
#include <stdint.h>

#include "vorn/export.h"
#include "vorn/platform.h"

VORN_EXTERN_C_BEGIN

/* ------------------------------------------------------------------------ */
/* Engine                                                                   */
/* ------------------------------------------------------------------------ */

/* Per-operation key context (keys, current address, precomputed hash
 * states). Private to the engine; callers only ever see pointers to it. */
struct slh_var;
struct slh_param;

typedef struct slh_param {
  const char *alg_id; /* "SLH-DSA-SHA2-128s" ... */
  uint32_t n;         /* security parameter, bytes */
  uint32_t h;         /* total tree height */
  uint32_t d;         /* hypertree layers */
  uint32_t hp;        /* height of one XMSS tree, h / d */
  uint32_t a;         /* FORS tree height */
  uint32_t k;         /* number of FORS trees */
  uint32_t lg_w;      /* log2 of the Winternitz parameter */
  uint32_t m;         /* H_msg output bytes */
  /* Hash instantiation (SHA-2 or SHAKE). Each reads the address and keys
   * from the key context; ctxlen 256 means "no context prefix". */
  void (*mk_var)(struct slh_var *ctx, const uint8_t *pk, const uint8_t *sk, const struct slh_param *prm);
  void (*chain)(struct slh_var *ctx, uint8_t *out, const uint8_t *in, uint32_t start, uint32_t steps);
  void (*wots_chain)(struct slh_var *ctx, uint8_t *out, uint32_t steps);
  void (*fors_hash)(struct slh_var *ctx, uint8_t *out, int mode);
  void (*h_msg)(struct slh_var *ctx, uint8_t *out, const uint8_t *r, const uint8_t *msg, size_t msglen,
                const uint8_t *ctxstr, size_t ctxlen);
  void (*prf)(struct slh_var *ctx, uint8_t *out);
  void (*prf_msg)(struct slh_var *ctx, uint8_t *out, const uint8_t *opt_rand, const uint8_t *msg, size_t msglen,
                  const uint8_t *ctxstr, size_t ctxlen);
  void (*hash_f)(struct slh_var *ctx, uint8_t *out, const uint8_t *in);
  void (*hash_h)(struct slh_var *ctx, uint8_t *out, const uint8_t *left, const uint8_t *right);
  void (*hash_t)(struct slh_var *ctx, uint8_t *out, const uint8_t *in, size_t inlen);
} slh_param;

VORN_API extern const slh_param slh_dsa_sha2_128s;
VORN_API extern const slh_param slh_dsa_sha2_128f;
VORN_API extern const slh_param slh_dsa_sha2_192s;
VORN_API extern const slh_param slh_dsa_sha2_192f;
VORN_API extern const slh_param slh_dsa_sha2_256s;
VORN_API extern const slh_param slh_dsa_sha2_256f;
VORN_API extern const slh_param slh_dsa_shake_128s;
VORN_API extern const slh_param slh_dsa_shake_128f;
VORN_API extern const slh_param slh_dsa_shake_192s;
VORN_API extern const slh_param slh_dsa_shake_192f;
VORN_API extern const slh_param slh_dsa_shake_256s;
VORN_API extern const slh_param slh_dsa_shake_256f;

/* Randomness callback of key generation: 0 on success, nonzero on failure. */
typedef int (*slh_rbg_fn)(uint8_t *buf, int len);

/* Key pair from the three n-byte seeds; sk is 4n bytes, pk 2n. Returns 0. */
VORN_API int slh_keygen_internal(uint8_t *sk, uint8_t *pk, const uint8_t *sk_seed, const uint8_t *sk_prf,
                                 const uint8_t *pk_seed, const slh_param *prm);
/* Draws 3n bytes through rbg; nonzero (and nothing written) if it fails. */
VORN_API int slh_keygen(uint8_t *sk, uint8_t *pk, slh_rbg_fn rbg, const slh_param *prm);

/* Pure SLH-DSA with a context string (at most 255 bytes). opt_rand is the
 * n-byte additional randomness, or NULL for the deterministic variant.
 * Returns the signature length, 0 on failure (nothing written). */
VORN_API size_t slh_sign(uint8_t *sig, const uint8_t *msg, size_t msglen, const uint8_t *ctx, size_t ctxlen,
                         const uint8_t *sk, const uint8_t *opt_rand, const slh_param *prm);
/* The internal interface: the message is signed unchanged. */
VORN_API size_t slh_sign_internal(uint8_t *sig, const uint8_t *msg, size_t msglen, const uint8_t *sk,
                                  const uint8_t *opt_rand, const slh_param *prm);
/* 1 if the signature is valid, 0 otherwise. */
VORN_API int slh_verify(const uint8_t *msg, size_t msglen, const uint8_t *sig, size_t siglen, const uint8_t *ctx,
                        size_t ctxlen, const uint8_t *pk, const slh_param *prm);
VORN_API int slh_verify_internal(const uint8_t *msg, size_t msglen, const uint8_t *sig, size_t siglen,
                                 const uint8_t *pk, const slh_param *prm);

VORN_API size_t slh_sig_sz(const slh_param *prm);
VORN_API size_t slh_pk_sz(const slh_param *prm);
VORN_API size_t slh_sk_sz(const slh_param *prm);
VORN_API const char *slh_alg_id(const slh_param *prm);

/* HashSLH-DSA. ph names the pre-hash function exactly: "SHA2-224",
 * "SHA2-256", "SHA2-384", "SHA2-512", "SHA2-512/224", "SHA2-512/256",
 * "SHA3-224", "SHA3-256", "SHA3-384", "SHA3-512", "SHAKE-128", "SHAKE-256".
 * An unknown name or a context over 255 bytes: signing returns 0 and
 * verification 0. */
VORN_API size_t hash_slh_sign(uint8_t *sig, const uint8_t *msg, size_t msglen, const uint8_t *ctx, size_t ctxlen,
                              const char *ph, const uint8_t *sk, const uint8_t *opt_rand, const slh_param *prm);
VORN_API int hash_slh_verify(const uint8_t *msg, size_t msglen, const uint8_t *sig, size_t siglen,
                             const uint8_t *ctx, size_t ctxlen, const char *ph, const uint8_t *pk,
                             const slh_param *prm);

/* ------------------------------------------------------------------------ */
/* VORN_SLHDSA family                                                       */
/* ------------------------------------------------------------------------ */

/* Result codes (shared with the ML-DSA family). */
#define VORN_SLHDSA_SUCCESS 0
#define VORN_SLHDSA_ERROR_GENERIC (-1)
#define VORN_SLHDSA_ERROR_INVALID_ARGUMENT (-2)
#define VORN_SLHDSA_ERROR_NULL_POINTER (-3)
#define VORN_SLHDSA_ERROR_MEMORY_ALLOCATION (-4)
#define VORN_SLHDSA_ERROR_RNG_FAILURE (-5)
#define VORN_SLHDSA_ERROR_VERIFICATION_FAILED (-6)
#define VORN_SLHDSA_ERROR_DECODING_FAILED (-7)
#define VORN_SLHDSA_ERROR_NOT_IMPLEMENTED (-8)
#define VORN_SLHDSA_ERROR_CRYPTO_FAILURE (-9)
#define VORN_SLHDSA_ERROR_FILE_IO (-10)
#define VORN_SLHDSA_ERROR_MEMORY (-11)
#define VORN_SLHDSA_ERROR_ENCODING_FAILED (-12)
#define VORN_SLHDSA_ERROR_BUFFER_TOO_SMALL (-13)
#define VORN_SLHDSA_ERROR_INVALID_SIGNATURE (-14)

/* Largest sizes over all sets, for callers that size buffers statically. */
#define VORN_SLHDSA_MAX_PUBLIC_KEY_BYTES 64
#define VORN_SLHDSA_MAX_SECRET_KEY_BYTES 128
#define VORN_SLHDSA_MAX_SIGNATURE_BYTES 49856

/* Algorithm object: one per parameter set, made by VORN_SLHDSA_new. */
typedef struct VORN_SLHDSA {
  const char *name;     /* "SLH-DSA-SHA2-128s" ... */
  const char *standard; /* "FIPS 205" */
  uint8_t level;        /* NIST category 1, 3 or 5 */
  uint16_t security_bits;
  uint8_t flags[3];     /* 1, 0, 1; informational */
  size_t public_key_size;
  size_t secret_key_size;
  size_t signature_size;
  int (*keypair)(uint8_t *pk, uint8_t *sk);
  int (*sign)(uint8_t *sig, size_t *siglen, const uint8_t *m, size_t mlen, const uint8_t *sk);
  int (*sign_with_context)(uint8_t *sig, size_t *siglen, const uint8_t *m, size_t mlen, const uint8_t *ctx,
                           size_t ctxlen, const uint8_t *sk);
  int (*verify)(const uint8_t *m, size_t mlen, const uint8_t *sig, size_t siglen, const uint8_t *pk);
  int (*verify_with_context)(const uint8_t *m, size_t mlen, const uint8_t *sig, size_t siglen, const uint8_t *ctx,
                             size_t ctxlen, const uint8_t *pk);
  int set; /* set number 1 ... 12 */
} VORN_SLHDSA;

VORN_API int VORN_SLHDSA_init(void);
/* As init, with the start-up test run on the caller's random source (see
 * VORN_KEM_init_with_random). */
VORN_API int VORN_SLHDSA_init_with_random(VORN_RANDOM_SOURCE source, void *arg);
VORN_API void VORN_SLHDSA_cleanup(void);
VORN_API int VORN_SLHDSA_is_initialized(void);
VORN_API VORN_SLHDSA *VORN_SLHDSA_new(const char *name);
VORN_API void VORN_SLHDSA_free(VORN_SLHDSA *obj);

VORN_API int VORN_SLHDSA_keypair(const VORN_SLHDSA *obj, uint8_t *pk, uint8_t *sk);
VORN_API int VORN_SLHDSA_keypair_internal(const VORN_SLHDSA *obj, uint8_t *pk, uint8_t *sk, const uint8_t *sk_seed,
                                          const uint8_t *sk_prf, const uint8_t *pk_seed);
/* Signing is hedged: n bytes of fresh randomness per signature. *siglen is
 * the capacity of sig on entry and the signature's length on return; a
 * capacity below the set's signature size gives
 * VORN_SLHDSA_ERROR_BUFFER_TOO_SMALL and writes nothing. The same holds for
 * the object's sign fields and the per-set sign functions. */
VORN_API int VORN_SLHDSA_sign(const VORN_SLHDSA *obj, uint8_t *sig, size_t *siglen, const uint8_t *m, size_t mlen,
                              const uint8_t *sk);
VORN_API int VORN_SLHDSA_sign_with_ctx_str(const VORN_SLHDSA *obj, uint8_t *sig, size_t *siglen, const uint8_t *m,
                                           size_t mlen, const uint8_t *ctx, size_t ctxlen, const uint8_t *sk);
/* Caller-chosen additional randomness; addrnd NULL gives the deterministic
 * signature. */
VORN_API int VORN_SLHDSA_sign_ex(const VORN_SLHDSA *obj, uint8_t *sig, size_t *siglen, const uint8_t *m, size_t mlen,
                                 const uint8_t *ctx, size_t ctxlen, const uint8_t *addrnd, const uint8_t *sk);
VORN_API int VORN_SLHDSA_verify(const VORN_SLHDSA *obj, const uint8_t *m, size_t mlen, const uint8_t *sig,
                                size_t siglen, const uint8_t *pk);
VORN_API int VORN_SLHDSA_verify_with_ctx_str(const VORN_SLHDSA *obj, const uint8_t *m, size_t mlen,
                                             const uint8_t *sig, size_t siglen, const uint8_t *ctx, size_t ctxlen,
                                             const uint8_t *pk);

VORN_API int VORN_SLHDSA_alg_count(void);
VORN_API const char *VORN_SLHDSA_alg_identifier(size_t i);
VORN_API int VORN_SLHDSA_alg_is_enabled(const char *name);
VORN_API int VORN_SLHDSA_get_security_level(int set);
VORN_API const char *VORN_SLHDSA_get_error_string(int code);

VORN_API int slhdsa_get_parameter_set(const char *name);
VORN_API const char *slhdsa_get_algorithm_name(int set);
VORN_API size_t slhdsa_get_public_key_bytes(int set);
VORN_API size_t slhdsa_get_secret_key_bytes(int set);
VORN_API size_t slhdsa_get_signature_bytes(int set);
VORN_API int slhdsa_get_nist_level(int set);

/* Per-set entry points: VORN_SLHDSA_<SET>_keypair / _sign / _verify. */
#define VORN_SLHDSA_DECLARE_SET(S)                                                                       \
  VORN_API int VORN_SLHDSA_##S##_keypair(uint8_t *pk, uint8_t *sk);                                     \
  VORN_API int VORN_SLHDSA_##S##_sign(uint8_t *sig, size_t *siglen, const uint8_t *m, size_t mlen,      \
                                      const uint8_t *sk);                                               \
  VORN_API int VORN_SLHDSA_##S##_verify(const uint8_t *m, size_t mlen, const uint8_t *sig, size_t siglen, \
                                        const uint8_t *pk);

VORN_SLHDSA_DECLARE_SET(SHA2_128s)
VORN_SLHDSA_DECLARE_SET(SHA2_128f)
VORN_SLHDSA_DECLARE_SET(SHA2_192s)
VORN_SLHDSA_DECLARE_SET(SHA2_192f)
VORN_SLHDSA_DECLARE_SET(SHA2_256s)
VORN_SLHDSA_DECLARE_SET(SHA2_256f)
VORN_SLHDSA_DECLARE_SET(SHAKE_128s)
VORN_SLHDSA_DECLARE_SET(SHAKE_128f)
VORN_SLHDSA_DECLARE_SET(SHAKE_192s)
VORN_SLHDSA_DECLARE_SET(SHAKE_192f)
VORN_SLHDSA_DECLARE_SET(SHAKE_256s)
VORN_SLHDSA_DECLARE_SET(SHAKE_256f)
#undef VORN_SLHDSA_DECLARE_SET

VORN_EXTERN_C_END

#endif
