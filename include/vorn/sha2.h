#ifndef VORN_SHA2_H
#define VORN_SHA2_H
/* SHA-224/256/384/512 and SHA-512/224, SHA-512/256 (FIPS 180-4).
 *
 * The chaining value is kept as the digest bytes (big-endian words), so a
 * finished context holds the digest in `state`. Finalisation is split into a
 * padding step and a compression step: a caller may pad once and then patch
 * and recompress `buf` itself. Contexts are plain values owned by the caller;
 * nothing here allocates or wipes them. */
#include <stddef.h>
#include <stdint.h>

#include "vorn/export.h"

VORN_EXTERN_C_BEGIN

typedef struct sha2_256_ctx {
  uint8_t state[32]; /* eight 32-bit words, big-endian */
  uint8_t buf[64];   /* block buffer */
  uint64_t pos;      /* bytes in buf, 0..63 between calls */
  uint64_t total;    /* message bytes absorbed so far */
} sha2_256_ctx;

typedef struct sha2_512_ctx {
  uint8_t state[64]; /* eight 64-bit words, big-endian */
  uint8_t buf[128];
  uint64_t pos;      /* 0..127 between calls */
  uint64_t total;
} sha2_512_ctx;

#define SHA2_224_DIGEST_LEN 28
#define SHA2_256_DIGEST_LEN 32
#define SHA2_384_DIGEST_LEN 48
#define SHA2_512_DIGEST_LEN 64
#define SHA2_256_BLOCK_LEN 64
#define SHA2_512_BLOCK_LEN 128

/* SHA-224 and SHA-256 share the context and every step but init. */
VORN_API void sha2_256_init(sha2_256_ctx *ctx);
VORN_API void sha2_224_init(sha2_256_ctx *ctx);
VORN_API void sha2_256_update(sha2_256_ctx *ctx, const uint8_t *data, size_t len);
/* Pads the buffered block in place (0x80, zeros, 64-bit bit length); when the
 * length does not fit, the first block is compressed here and `buf` becomes
 * the zero block carrying the length. The last block is left uncompressed. */
VORN_API void sha2_256_final_pad(sha2_256_ctx *ctx);
/* One compression of `buf` into `state`. */
VORN_API void sha2_256_compress(sha2_256_ctx *ctx);
/* final_pad + compress, then the first `len` (<= 32) bytes of `state`. */
VORN_API void sha2_256_final_len(sha2_256_ctx *ctx, uint8_t *out, size_t len);
VORN_API void sha2_256_copy(sha2_256_ctx *dst, const sha2_256_ctx *src);
VORN_API void sha2_256(uint8_t out[32], const uint8_t *data, size_t len);
VORN_API void sha2_224(uint8_t out[28], const uint8_t *data, size_t len);

/* SHA-384, SHA-512, SHA-512/224, SHA-512/256. */
VORN_API void sha2_512_init(sha2_512_ctx *ctx);
VORN_API void sha2_384_init(sha2_512_ctx *ctx);
VORN_API void sha2_512_224_init(sha2_512_ctx *ctx);
VORN_API void sha2_512_256_init(sha2_512_ctx *ctx);
VORN_API void sha2_512_update(sha2_512_ctx *ctx, const uint8_t *data, size_t len);
VORN_API void sha2_512_final_pad(sha2_512_ctx *ctx);
VORN_API void sha2_512_compress(sha2_512_ctx *ctx);
VORN_API void sha2_512_final_len(sha2_512_ctx *ctx, uint8_t *out, size_t len);
VORN_API void sha2_512_copy(sha2_512_ctx *dst, const sha2_512_ctx *src);
VORN_API void sha2_512(uint8_t out[64], const uint8_t *data, size_t len);
VORN_API void sha2_384(uint8_t out[48], const uint8_t *data, size_t len);
VORN_API void sha2_512_224(uint8_t out[28], const uint8_t *data, size_t len);
VORN_API void sha2_512_256(uint8_t out[32], const uint8_t *data, size_t len);

VORN_EXTERN_C_END

#endif
