#ifndef VORN_SHA3_H
#define VORN_SHA3_H
/* Stand-alone SHA3-224/256/384/512 and SHAKE128/256 (FIPS 202) over a
 * byte-oriented sponge with its own Keccak-f[1600]. Meant for short inputs
 * (hash-based signatures); contexts are caller-owned plain values. */
#include <stddef.h>
#include <stdint.h>

#include "vorn/export.h"

VORN_EXTERN_C_BEGIN

typedef struct sha3_ctx {
  uint8_t st[200]; /* Keccak state, little-endian lanes; lane (x,y) is x+5y */
  uint64_t pos;    /* next byte of the current block */
  uint64_t rate;   /* 200 - 2*mdlen */
  uint64_t mdlen;  /* SHA-3 output length; SHAKE: nonzero until the first output */
} sha3_ctx;

/* mdlen 28/32/48/64 for SHA3-224/256/384/512, 16 for SHAKE128, 32 for SHAKE256. */
VORN_API void sha3_init(sha3_ctx *ctx, size_t mdlen);
VORN_API void sha3_update(sha3_ctx *ctx, const uint8_t *data, size_t len);
/* SHA-3 padding, permutation, `mdlen` bytes out. */
VORN_API void sha3_final(sha3_ctx *ctx, uint8_t *out);
/* SHAKE output; the first call pads, later calls continue the stream. */
VORN_API void shake_out(sha3_ctx *ctx, uint8_t *out, size_t len);
VORN_API void sha3(uint8_t *out, size_t mdlen, const uint8_t *data, size_t len);
VORN_API void shake(uint8_t *out, size_t outlen, const uint8_t *data, size_t len, size_t mdlen);
/* Keccak-f[1600] on a 200-byte state in place (any alignment). */
VORN_API void keccak_f1600(void *state);

VORN_EXTERN_C_END

#endif
