#pragma once
// The hybrid KEM operation on provider keys: the functions the operation
// table generator takes under the prefix vorn_hybrid_kem, and the
// key-level workers.
#include <openssl/core.h>

#include <cstddef>

#include "core/visibility.h"

struct VORN_KEY;

extern "C" {
void* vorn_hybrid_kem_newctx(void* provctx);
void vorn_hybrid_kem_freectx(void* ctx);
void* vorn_hybrid_kem_dupctx(void* ctx);
int vorn_hybrid_kem_encapsulate_init(void* ctx, void* key, const OSSL_PARAM params[]);
int vorn_hybrid_kem_encapsulate(void* ctx, unsigned char* out, size_t* outlen, unsigned char* secret,
                                size_t* secretlen);
int vorn_hybrid_kem_decapsulate_init(void* ctx, void* key, const OSSL_PARAM params[]);
int vorn_hybrid_kem_decapsulate(void* ctx, unsigned char* out, size_t* outlen, const unsigned char* in,
                                size_t inlen);
int vorn_hybrid_kem_get_ctx_params(void* ctx, OSSL_PARAM params[]);
const OSSL_PARAM* vorn_hybrid_kem_gettable_ctx_params(void* ctx, void* provctx);
int vorn_hybrid_kem_set_ctx_params(void* ctx, const OSSL_PARAM params[]);
const OSSL_PARAM* vorn_hybrid_kem_settable_ctx_params(void* ctx, void* provctx);

// The workers behind the two operations: 1 on success, 0 with a reason on
// the error queue on any failure (the secret is then not written).
// The classical steps run in the key's library context.
VORN_PROV_API int vorn_hyb_kem_encaps(const VORN_KEY* key, unsigned char* out, size_t* outlen, unsigned char* secret,
                                      size_t* secretlen);
VORN_PROV_API int vorn_hyb_kem_decaps(const VORN_KEY* key, unsigned char* out, size_t* outlen,
                                      const unsigned char* in, size_t inlen);
}
