#pragma once
// The "TLS-GROUP" and "TLS-SIGALG" capabilities through which OpenSSL's TLS
// stack learns the groups and signature algorithms it may negotiate here.
#include <openssl/core.h>

#include "core/visibility.h"

namespace vorn::prov {

// Whether the provider registers an algorithm of this name for the
// operation (OSSL_OP_KEYMGMT, OSSL_OP_KEM, OSSL_OP_SIGNATURE).
using OfferedFn = bool (*)(int operation_id, const char* name);

// Walks the rows of `capability` ("TLS-GROUP" or "TLS-SIGALG", any case) in
// table order, skipping each row whose key management or operation
// `offered` denies: a group needs its key management and KEM, a signature
// algorithm its key management and signature. Returns 0 for any other
// capability and as soon as `cb` returns 0, else 1.
int tls_capabilities(const char* capability, OSSL_CALLBACK* cb, void* arg, OfferedFn offered) noexcept;

// `offered` as the provider's own algorithm tables answer it.
bool registered(int operation_id, const char* name) noexcept;

}  // namespace vorn::prov

// OSSL_FUNC_PROVIDER_GET_CAPABILITIES.
extern "C" VORN_PROV_API int vorn_provider_get_capabilities(void* provctx, const char* capability, OSSL_CALLBACK* cb,
                                                           void* arg);
