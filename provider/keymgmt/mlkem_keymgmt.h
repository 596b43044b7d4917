#pragma once
// Key management of the three ML-KEM key types. The three dispatch tables
// differ only in their new and gen-init entries, which fix the level.
#include <openssl/core.h>

#include <cstddef>

#include "core/visibility.h"
#include "keymgmt/key.h"

namespace vorn::prov {

// An empty key of the named level ("ML-KEM-512", ...): descriptor, no parts.
VORN_KEY* mlkem_key_new(void* provctx, const char* level_name) noexcept;
void* mlkem_gen_init(void* provctx, const char* level_name, int selection, const OSSL_PARAM params[]) noexcept;

}  // namespace vorn::prov

extern "C" {

// Generation
void* vorn_key_gen(void* genctx, OSSL_CALLBACK* cb, void* cbarg);
void vorn_gen_cleanup(void* genctx);
int vorn_gen_set_params(void* genctx, const OSSL_PARAM params[]);
const OSSL_PARAM* vorn_gen_settable_params(void* genctx, void* provctx);

// Import and export
int vorn_key_import(void* key, int selection, const OSSL_PARAM params[]);
const OSSL_PARAM* vorn_key_import_types(int selection);
int vorn_key_export(void* key, int selection, OSSL_CALLBACK* cb, void* cbarg);
const OSSL_PARAM* vorn_key_export_types(int selection);
VORN_PROV_API int vorn_key_fromdata(VORN_KEY* key, const OSSL_PARAM params[]);

// Parameters
int vorn_key_get_params(void* key, OSSL_PARAM params[]);
const OSSL_PARAM* vorn_key_gettable_params(void* provctx);
int vorn_key_set_params(void* key, const OSSL_PARAM params[]);
const OSSL_PARAM* vorn_key_settable_params(void* provctx);
VORN_PROV_API int vorn_key_secbits(const VORN_KEY* key);
VORN_PROV_API int vorn_key_maxsize(const VORN_KEY* key);

// Checks and copies
int vorn_key_has(const void* key, int selection);
int vorn_key_validate(const void* key, int selection, int checktype);
int vorn_key_match(const void* key1, const void* key2, int selection);
VORN_PROV_API void* vorn_key_dup(const void* key, int selection);
}
