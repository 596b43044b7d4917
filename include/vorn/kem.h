#ifndef VORN_KEM_H
#define VORN_KEM_H
/* ML-KEM (FIPS 203) interface of libvorn-pqc: ML-KEM-512 (level 1),
 * ML-KEM-768 (level 3) and ML-KEM-1024 (level 5). Operations return 0 or a
 * negative VORN_KEM_ERROR_* code: VORN_KEM_ERROR_INVALID_ARGUMENT for a
 * NULL required argument (not VORN_KEM_ERROR_NULL_POINTER, which the family
 * defines but has never returned), a level other than 1, 3, 5 or an unknown
 * name. The backend (portable, AVX2 or Advanced
 * SIMD) is chosen on every call from the processor; all give identical
 * bytes (vorn_cpu_force_portable in vorn/platform.h forces the portable one). Random draws, wiped
 * memory and platform queries of this family (VORN_KEM_randombytes,
 * VORN_KEM_get_version, ...) are declared in vorn/platform.h. */
#include <stddef.h>
#include <stdint.h>

#include "vorn/export.h"
#include "vorn/platform.h"

VORN_EXTERN_C_BEGIN

#define VORN_KEM_SUCCESS 0
#define VORN_KEM_ERROR_GENERAL (-1)
#define VORN_KEM_ERROR_INVALID_ARGUMENT (-2)
#define VORN_KEM_ERROR_NULL_POINTER (-3)
#define VORN_KEM_ERROR_MEMORY (-4)
#define VORN_KEM_ERROR_RNG (-5)
#define VORN_KEM_ERROR_VERIFICATION (-6)
#define VORN_KEM_ERROR_DECODING (-7)
#define VORN_KEM_ERROR_NOT_IMPLEMENTED (-8)
/* The engine refused its input (public key failing the modulus check,
 * secret key failing the hash check) or its random draw failed. */
#define VORN_KEM_ERROR_ENGINE (-9)

#define VORN_KEM_ML_KEM_512_PUBLIC_KEY_BYTES 800
#define VORN_KEM_ML_KEM_512_SECRET_KEY_BYTES 1632
#define VORN_KEM_ML_KEM_512_CIPHERTEXT_BYTES 768
#define VORN_KEM_ML_KEM_768_PUBLIC_KEY_BYTES 1184
#define VORN_KEM_ML_KEM_768_SECRET_KEY_BYTES 2400
#define VORN_KEM_ML_KEM_768_CIPHERTEXT_BYTES 1088
#define VORN_KEM_ML_KEM_1024_PUBLIC_KEY_BYTES 1568
#define VORN_KEM_ML_KEM_1024_SECRET_KEY_BYTES 3168
#define VORN_KEM_ML_KEM_1024_CIPHERTEXT_BYTES 1568
#define VORN_KEM_SHARED_SECRET_BYTES 32
#define VORN_KEM_KEYPAIR_SEED_BYTES 64
#define VORN_KEM_ENCAPS_COINS_BYTES 32

/* Algorithm descriptor. The library holds one constant descriptor per
 * level; VORN_KEM_new hands out heap copies. */
typedef struct VORN_KEM {
  const char *name;
  int32_t level;
  uint8_t flags[2]; /* both 1; informational */
  size_t public_key_size;
  size_t secret_key_size;
  size_t ciphertext_size;
  size_t shared_secret_size;
  int (*keypair)(uint8_t *public_key, uint8_t *secret_key);
  int (*encaps)(uint8_t *ciphertext, uint8_t *shared_secret, const uint8_t *public_key);
  int (*decaps)(uint8_t *shared_secret, const uint8_t *ciphertext, const uint8_t *secret_key);
} VORN_KEM;

/* Lifecycle. init runs CPU detection and a test of the random source
 * (-5 when that fails); it is idempotent. */
VORN_API int VORN_KEM_init(void);
/* As init, with the start-up test run on the caller's random source
 * instead of the library's own (OpenSSL's default generator). For callers
 * that bring every random input themselves (the _derand and _from_seed
 * functions), so that nothing draws from a generator they do not use. */
VORN_API int VORN_KEM_init_with_random(VORN_RANDOM_SOURCE source, void *arg);
VORN_API void VORN_KEM_cleanup(void);
VORN_API int VORN_KEM_is_initialized(void);

/* Descriptors. Names match case-insensitively; NULL for unknown names,
 * levels other than 1, 3, 5, failed initialisation or exhausted memory. */
VORN_API VORN_KEM *VORN_KEM_new(const char *name);
VORN_API VORN_KEM *VORN_KEM_new_by_level(int level);
VORN_API void VORN_KEM_free(VORN_KEM *kem);

/* Operations through a descriptor. */
VORN_API int VORN_KEM_keypair(const VORN_KEM *kem, uint8_t *public_key, uint8_t *secret_key);
VORN_API int VORN_KEM_encaps(const VORN_KEM *kem, uint8_t *ciphertext, uint8_t *shared_secret,
                             const uint8_t *public_key);
VORN_API int VORN_KEM_decaps(const VORN_KEM *kem, uint8_t *shared_secret, const uint8_t *ciphertext,
                             const uint8_t *secret_key);
/* Draws a fresh 64-byte seed (d || z), derives the key pair from it and
 * returns the seed in seed_out so the pair can be regenerated with
 * VORN_KEM_keypair_from_seed. */
VORN_API int VORN_KEM_keypair_and_seed(const VORN_KEM *kem, uint8_t *public_key, uint8_t *secret_key,
                                       uint8_t *seed_out);
/* VORN_KEM_keypair_and_seed under its former name, kept for compatibility:
 * despite "derand" it draws the seed itself (unlike VORN_KEM_encaps_derand,
 * which takes the caller's randomness). New code calls
 * VORN_KEM_keypair_and_seed, or VORN_KEM_keypair_from_seed to bring the seed. */
VORN_API int VORN_KEM_keypair_derand(const VORN_KEM *kem, uint8_t *public_key, uint8_t *secret_key,
                                     uint8_t *seed_out);
/* ML-KEM.KeyGen_internal(d, z) of FIPS 203 from a caller's 64-byte seed
 * d || z: the same seed always gives the same key pair. */
VORN_API int VORN_KEM_keypair_from_seed(const VORN_KEM *kem, uint8_t *public_key, uint8_t *secret_key,
                                        const uint8_t *seed);
/* The FIPS 203 input checks: 0 when every coefficient of the encapsulation
 * key is below q (modulus check), and when the hash of the encapsulation key
 * embedded in a decapsulation key equals the hash stored beside it (hash
 * check); the family's engine error otherwise. */
VORN_API int VORN_KEM_check_public_key(const VORN_KEM *kem, const uint8_t *public_key);
VORN_API int VORN_KEM_check_secret_key(const VORN_KEM *kem, const uint8_t *secret_key);
/* Deterministic encapsulation with the 32-byte coins as the message m. */
VORN_API int VORN_KEM_encaps_derand(const VORN_KEM *kem, uint8_t *ciphertext, uint8_t *shared_secret,
                                    const uint8_t *public_key, const uint8_t *coins);

/* Operations by level (1, 3 or 5). An invalid ciphertext is not an error:
 * decapsulation then yields the implicit-rejection secret and returns 0. */
VORN_API int VORN_KEM_keypair_generate(int level, uint8_t *public_key, uint8_t *secret_key);
VORN_API int VORN_KEM_encapsulate(int level, uint8_t *ciphertext, uint8_t *shared_secret,
                                  const uint8_t *public_key);
VORN_API int VORN_KEM_decapsulate(int level, uint8_t *shared_secret, const uint8_t *ciphertext,
                                  const uint8_t *secret_key);

/* Expanded keys, for keys used many times: the matrix sampled from the
 * public key's seed, the key's vectors decoded and H(ek) computed once,
 * instead of on every call as the byte-taking functions above must. The
 * object is opaque, read-only after creation (so one key may serve several
 * threads at once) and holds a copy of everything it needs: the key bytes
 * may be wiped or freed after expansion. Results are identical to the
 * byte-taking functions with the same key.
 *
 * VORN_KEM_expand_public_key makes one from an encapsulation key (it can
 * encapsulate only), VORN_KEM_expand_secret_key from a decapsulation key
 * (it can do both, through the public key the secret key embeds). Both
 * store the new object in *out and return 0; on failure *out is set to
 * NULL and they return VORN_KEM_ERROR_INVALID_ARGUMENT (NULL argument,
 * unknown level), VORN_KEM_ERROR_ENGINE (the FIPS 203 input check of the
 * key fails: modulus check of ek, hash check of dk) or
 * VORN_KEM_ERROR_MEMORY. The object holds secret material when made from
 * a decapsulation key; it sits in locked memory where the system allows it
 * and VORN_KEM_expanded_key_free wipes it before freeing it. The caller
 * owns the object and frees it (NULL is accepted). */
typedef struct VORN_KEM_EXPANDED_KEY VORN_KEM_EXPANDED_KEY;
VORN_API int VORN_KEM_expand_public_key(int level, const uint8_t *public_key, VORN_KEM_EXPANDED_KEY **out);
VORN_API int VORN_KEM_expand_secret_key(int level, const uint8_t *secret_key, VORN_KEM_EXPANDED_KEY **out);
/* Key generation that also makes the new key's expanded form, sampling the
 * matrix once: public_key and secret_key get exactly the bytes of
 * VORN_KEM_keypair_from_seed (the _derand form, from the caller's 64-byte
 * seed d || z) or of a fresh random seed (the other, which returns that seed
 * in seed_out unless it is NULL), and *out an object that acts exactly as
 * VORN_KEM_expand_secret_key would make from secret_key. Return 0, or
 * VORN_KEM_ERROR_INVALID_ARGUMENT (NULL argument other than seed_out,
 * unknown level), VORN_KEM_ERROR_RNG or VORN_KEM_ERROR_MEMORY with *out set
 * to NULL. */
VORN_API int VORN_KEM_keypair_expanded_derand(int level, uint8_t *public_key, uint8_t *secret_key,
                                              const uint8_t *seed, VORN_KEM_EXPANDED_KEY **out);
VORN_API int VORN_KEM_keypair_expanded(int level, uint8_t *public_key, uint8_t *secret_key, uint8_t *seed_out,
                                       VORN_KEM_EXPANDED_KEY **out);
/* As VORN_KEM_expand_secret_key and VORN_KEM_keypair_expanded_derand, with
 * the expanded key held in memory from the caller's allocator (which must
 * stay usable until the key is freed); NULL allocator: the library's own. */
VORN_API int VORN_KEM_expand_secret_key_in(int level, const uint8_t *secret_key, const VORN_SECRET_ALLOCATOR *allocator,
                                           VORN_KEM_EXPANDED_KEY **out);
VORN_API int VORN_KEM_keypair_expanded_derand_in(int level, uint8_t *public_key, uint8_t *secret_key,
                                                 const uint8_t *seed, const VORN_SECRET_ALLOCATOR *allocator,
                                                 VORN_KEM_EXPANDED_KEY **out);
VORN_API void VORN_KEM_expanded_key_free(VORN_KEM_EXPANDED_KEY *key);
/* The key's level (1, 3, 5), 0 for NULL; 1 if it can decapsulate, else 0. */
VORN_API int VORN_KEM_expanded_key_level(const VORN_KEM_EXPANDED_KEY *key);
VORN_API int VORN_KEM_expanded_key_has_secret(const VORN_KEM_EXPANDED_KEY *key);
/* Encapsulation with 32 random bytes drawn like VORN_KEM_encapsulate, or
 * with the caller's 32 coins (the message m of FIPS 203 ML-KEM.Encaps_internal). */
VORN_API int VORN_KEM_encapsulate_expanded(const VORN_KEM_EXPANDED_KEY *key, uint8_t *ciphertext,
                                           uint8_t *shared_secret);
VORN_API int VORN_KEM_encapsulate_expanded_derand(const VORN_KEM_EXPANDED_KEY *key, uint8_t *ciphertext,
                                                  uint8_t *shared_secret, const uint8_t *coins);
/* Decapsulation; VORN_KEM_ERROR_INVALID_ARGUMENT for a key made from a
 * public key or a NULL argument. An invalid ciphertext yields the
 * implicit-rejection secret. */
VORN_API int VORN_KEM_decapsulate_expanded(const VORN_KEM_EXPANDED_KEY *key, uint8_t *shared_secret,
                                           const uint8_t *ciphertext);

/* Queries. Sizes are 0 for levels other than 1, 3, 5. */
VORN_API size_t VORN_KEM_get_public_key_size(int level);
VORN_API size_t VORN_KEM_get_secret_key_size(int level);
VORN_API size_t VORN_KEM_get_ciphertext_size(int level);
VORN_API size_t VORN_KEM_get_shared_secret_size(void);
VORN_API const char *VORN_KEM_get_algorithm_name(int level);
VORN_API const char *VORN_KEM_get_error_string(int code);
/* The three names followed by NULL; stores 3 in *count. */
VORN_API const char *const *VORN_KEM_list_algorithms(size_t *count);
VORN_API int VORN_KEM_is_algorithm_supported(const char *name);
/* Stores the library's constant descriptor (not to be freed). */
VORN_API int VORN_KEM_get_algorithm_info(const char *name, const VORN_KEM **info);
VORN_API int VORN_KEM_get_level_from_name(const char *name, int *level);

VORN_EXTERN_C_END

#endif
