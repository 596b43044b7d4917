#pragma once
// Bridge from the core's opaque BIOs to libcrypto BIOs, for the encoders and
// decoders.
#include <openssl/bio.h>
#include <openssl/core.h>

#include "core/visibility.h"

extern "C" {

// Saves the core's BIO functions; slots already filled are kept. Returns 1.
VORN_PROV_API int vorn_prov_bio_from_dispatch(const OSSL_DISPATCH* in);

VORN_PROV_API int vorn_prov_bio_read_ex(OSSL_CORE_BIO* corebio, void* data, size_t data_len, size_t* bytes_read);
VORN_PROV_API int vorn_prov_bio_write_ex(OSSL_CORE_BIO* corebio, const void* data, size_t data_len,
                                         size_t* written);
VORN_PROV_API int vorn_prov_bio_gets(OSSL_CORE_BIO* corebio, char* buf, int size);
VORN_PROV_API int vorn_prov_bio_puts(OSSL_CORE_BIO* corebio, const char* str);
VORN_PROV_API int vorn_prov_bio_ctrl(OSSL_CORE_BIO* corebio, int cmd, long num, void* ptr);
VORN_PROV_API int vorn_prov_bio_up_ref(OSSL_CORE_BIO* corebio);
VORN_PROV_API int vorn_prov_bio_free(OSSL_CORE_BIO* corebio);

// The "BIO to Core filter" method; NULL (with an error raised) on failure.
VORN_PROV_API BIO_METHOD* vorn_bio_prov_init_bio_method(void);

// A libcrypto BIO over `corebio` holding one reference to it; free with BIO_free.
VORN_PROV_API BIO* vorn_bio_new_from_core_bio(void* provctx, OSSL_CORE_BIO* corebio);
}
