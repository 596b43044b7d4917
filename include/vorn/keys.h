#ifndef VORN_KEYS_H
#define VORN_KEYS_H
/* Key import and export in the standard containers: DER SubjectPublicKeyInfo
 * for public keys, DER PKCS#8 (OneAsymmetricKey, version 0) for private
 * keys, and their PEM forms ("PUBLIC KEY" / "PRIVATE KEY"). Object
 * identifiers are the NIST ones under 2.16.840.1.101.3.4:
 *   ML-KEM-512/768/1024             4.4.1 ... 4.4.3
 *   ML-DSA-44/65/87                 4.3.17 ... 4.3.19
 *   SLH-DSA-SHA2-128s ... SHAKE-256f 4.3.20 ... 4.3.31 (set number + 19)
 *
 * Lengths are in-out: capacity on entry; on return the length written or,
 * with BUFFER_TOO_SMALL (-13), the length needed. PEM text is written with a
 * terminating zero that the capacity must include and the returned length
 * does not. Results (the same numbers in every family):
 *    0  success
 *   -2  key length, parameter set or format not accepted (export)
 *   -3  NULL argument
 *   -7  malformed input, an object identifier of another algorithm or
 *       parameter set, a key that does not belong together (import)
 *  -13  output buffer too small
 * Importers check the whole structure and every length against the end of
 * the input; bytes after the outer SEQUENCE are ignored.
 *
 * ML-KEM and ML-DSA keys are identified by their length, which must agree
 * with the object identifier. SLH-DSA sets share key lengths, so its
 * functions name the set (1 ... 12, the order of the FIPS 205 table; see
 * slhdsa_get_parameter_set): exporters take it, importers take a pointer to
 * it: 0 on entry accepts any set, 1 ... 12 only that set; on return it
 * holds the key's set. A NULL set pointer accepts any set. In the SLH-DSA
 * functions a NULL output buffer is a size query: the length is returned
 * with 0. */
#include <stddef.h>
#include <stdint.h>

#include "vorn/export.h"

VORN_EXTERN_C_BEGIN

#define VORN_KEYS_SUCCESS 0
#define VORN_KEYS_ERROR_INVALID_ARGUMENT (-2)
#define VORN_KEYS_ERROR_NULL_POINTER (-3)
#define VORN_KEYS_ERROR_DECODING (-7)
#define VORN_KEYS_ERROR_BUFFER_TOO_SMALL (-13)

/* Largest encodings, for callers that size buffers statically (PEM sizes
 * include the terminating zero). */
#define VORN_KEYS_MAX_PUBLIC_DER 2614  /* ML-DSA-87 */
#define VORN_KEYS_MAX_PRIVATE_DER 7512 /* ML-DSA-87 expanded key || public key */
#define VORN_KEYS_MAX_PUBLIC_PEM 3596
#define VORN_KEYS_MAX_PRIVATE_PEM 10228

/* ---- ML-KEM: public keys (800, 1184, 1568 bytes) ---- */
VORN_API int VORN_KEM_export_public_key_der(const uint8_t *key, size_t keylen, uint8_t *der, size_t *derlen);
VORN_API int VORN_KEM_import_public_key_der(const uint8_t *der, size_t derlen, uint8_t *key, size_t *keylen);
VORN_API int VORN_KEM_export_public_key_pem(const uint8_t *key, size_t keylen, char *pem, size_t *pemlen);
VORN_API int VORN_KEM_import_public_key_pem(const char *pem_text, uint8_t *key, size_t *keylen);

/* ---- ML-KEM: private keys ----
 * The key is the decapsulation key dk (1632, 2400, 3168 bytes), or the
 * 64-byte seed d || z followed by dk (1696, 2464, 3232), the level found
 * from the length. Export writes the ML-KEM-PrivateKey of the IETF
 * certificate profile, as OpenSSL does: SEQUENCE { OCTET STRING seed,
 * OCTET STRING dk } for seed || dk, OCTET STRING dk for dk alone. A seed
 * must give dk (ML-KEM.KeyGen_internal) and a dk alone must pass the hash
 * check of VORN_KEM_check_secret_key, else -2. Import reads those two forms
 * and the seed alone ([0] IMPLICIT OCTET STRING), and gives back what
 * export takes: seed || dk when the container holds the seed (dk expanded
 * from it where it is alone), else dk; a seed that does not give the dk
 * beside it, a dk failing the hash check, or a version-1 public key ([1])
 * other than the one inside dk is the decoding error. A capacity of the
 * level's VORN_KEM_..._SECRET_KEY_BYTES + 64 always suffices. The checks
 * run through the level's descriptor (VORN_KEM_new_by_level); when it
 * cannot be made the result is VORN_KEM_ERROR_MEMORY (-4). */
VORN_API int VORN_KEM_export_private_key_der(const uint8_t *key, size_t keylen, uint8_t *der, size_t *derlen);
VORN_API int VORN_KEM_import_private_key_der(const uint8_t *der, size_t derlen, uint8_t *key, size_t *keylen);
VORN_API int VORN_KEM_export_private_key_pem(const uint8_t *key, size_t keylen, char *pem, size_t *pemlen);
VORN_API int VORN_KEM_import_private_key_pem(const char *pem_text, uint8_t *key, size_t *keylen);

/* ---- ML-DSA: public keys (1312, 1952, 2592 bytes) ---- */
VORN_API int VORN_MLDSA_export_public_key_der(const uint8_t *key, size_t keylen, uint8_t *der, size_t *derlen);
VORN_API int VORN_MLDSA_import_public_key_der(const uint8_t *der, size_t derlen, uint8_t *key, size_t *keylen);
VORN_API int VORN_MLDSA_export_public_key_pem(const uint8_t *key, size_t keylen, char *pem, size_t *pemlen);
VORN_API int VORN_MLDSA_import_public_key_pem(const char *pem_text, uint8_t *key, size_t *keylen);

/* ---- ML-DSA: private keys ----
 * Accepted inputs, per level 44 / 65 / 87:
 *   expanded key sk                 2560 / 4032 / 4896
 *   seed || sk (32-byte seed xi)    2592 / 4064 / 4928
 *   sk || public key                3872 / 5984 / 7488
 * A seed must regenerate sk, and a public key must belong to sk; else -2.
 * The PKCS#8 privateKey holds either the bytes as given ("raw") or
 * SEQUENCE { OCTET STRING seed, OCTET STRING sk } ("seed and expanded key").
 * Formats:
 *   VORN_MLDSA_KEY_FORMAT_SEED_EXPANDED  seed || sk input only, written in the
 *                                        seed-and-expanded-key layout
 *   VORN_MLDSA_KEY_FORMAT_EXPANDED       sk alone, raw (seed or public key dropped)
 *   VORN_MLDSA_KEY_FORMAT_AS_GIVEN       raw, except that seed || sk is written in the
 *                                        seed-and-expanded-key layout (so it imports)
 * VORN_MLDSA_export_private_key_der is the AS_GIVEN format.
 * Import reads the two layouts above and also the RFC 9881 forms that
 * OpenSSL writes, [0] IMPLICIT OCTET STRING seed and OCTET STRING sk, and
 * OCTET STRING (sk || pk). It returns sk, or sk || public key for a raw
 * content of that length; a seed is checked against sk (or, alone, expanded
 * into it) and a public key against sk. The _format importers split off the
 * public key when pub and publen are given: from sk || pk, or regenerated
 * from the seed; for sk alone *publen is set to 0. Imports that involve a
 * seed initialise the ML-DSA family (VORN_MLDSA_init) if needed. A
 * version-1 PKCS#8 may carry the public key ([1]); it must belong to the
 * private key (ML-DSA and SLH-DSA alike), else the import fails with the
 * decoding error. */
#define VORN_MLDSA_KEY_FORMAT_SEED_EXPANDED 1
#define VORN_MLDSA_KEY_FORMAT_EXPANDED 2
#define VORN_MLDSA_KEY_FORMAT_AS_GIVEN 3

VORN_API int VORN_MLDSA_export_private_key_der(const uint8_t *key, size_t keylen, uint8_t *der, size_t *derlen);
VORN_API int VORN_MLDSA_export_private_key_der_format(const uint8_t *key, size_t keylen, uint8_t *der,
                                                      size_t *derlen, int format);
VORN_API int VORN_MLDSA_import_private_key_der(const uint8_t *der, size_t derlen, uint8_t *key, size_t *keylen);
VORN_API int VORN_MLDSA_import_private_key_der_format(const uint8_t *der, size_t derlen, uint8_t *key,
                                                      size_t *keylen, uint8_t *pub, size_t *publen);
VORN_API int VORN_MLDSA_export_private_key_pem(const uint8_t *key, size_t keylen, char *pem, size_t *pemlen);
VORN_API int VORN_MLDSA_export_private_key_pem_format(const uint8_t *key, size_t keylen, char *pem,
                                                      size_t *pemlen, int format);
VORN_API int VORN_MLDSA_import_private_key_pem(const char *pem_text, uint8_t *key, size_t *keylen);
VORN_API int VORN_MLDSA_import_private_key_pem_format(const char *pem_text, uint8_t *key, size_t *keylen,
                                                      uint8_t *pub, size_t *publen);

/* ---- SLH-DSA: public keys (2n) and private keys (4n) of a named set ---- */
VORN_API int VORN_SLHDSA_export_public_key_der(int set, const uint8_t *key, size_t keylen, uint8_t *der,
                                               size_t *derlen);
VORN_API int VORN_SLHDSA_import_public_key_der(int *set, const uint8_t *der, size_t derlen, uint8_t *key,
                                               size_t *keylen);
VORN_API int VORN_SLHDSA_export_private_key_der(int set, const uint8_t *key, size_t keylen, uint8_t *der,
                                                size_t *derlen);
VORN_API int VORN_SLHDSA_import_private_key_der(int *set, const uint8_t *der, size_t derlen, uint8_t *key,
                                                size_t *keylen);
VORN_API int VORN_SLHDSA_export_public_key_pem(int set, const uint8_t *key, size_t keylen, char *pem,
                                               size_t *pemlen);
VORN_API int VORN_SLHDSA_import_public_key_pem(int *set, const char *pem_text, uint8_t *key, size_t *keylen);
VORN_API int VORN_SLHDSA_export_private_key_pem(int set, const uint8_t *key, size_t keylen, char *pem,
                                                size_t *pemlen);
VORN_API int VORN_SLHDSA_import_private_key_pem(int *set, const char *pem_text, uint8_t *key, size_t *keylen);

VORN_EXTERN_C_END

#endif
