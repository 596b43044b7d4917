#pragma once
// The ML-KEM KEM operation on provider keys: the functions the operation
// table generator takes under the prefix vorn_kem.
#include <openssl/core.h>

#include <cstddef>

extern "C" {
void* vorn_kem_newctx(void* provctx);
void vorn_kem_freectx(void* ctx);
void* vorn_kem_dupctx(void* ctx);
int vorn_kem_encapsulate_init(void* ctx, void* key, const OSSL_PARAM params[]);
int vorn_kem_encapsulate(void* ctx, unsigned char* out, size_t* outlen, unsigned char* secret, size_t* secretlen);
int vorn_kem_decapsulate_init(void* ctx, void* key, const OSSL_PARAM params[]);
int vorn_kem_decapsulate(void* ctx, unsigned char* out, size_t* outlen, const unsigned char* in, size_t inlen);
int vorn_kem_get_ctx_params(void* ctx, OSSL_PARAM params[]);
const OSSL_PARAM* vorn_kem_gettable_ctx_params(void* ctx, void* provctx);
int vorn_kem_set_ctx_params(void* ctx, const OSSL_PARAM params[]);
const OSSL_PARAM* vorn_kem_settable_ctx_params(void* ctx, void* provctx);
}
