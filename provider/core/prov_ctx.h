#pragma once
// The provider context every provider function receives as provctx.
#include <openssl/bio.h>
#include <openssl/core.h>
#include <openssl/core_dispatch.h>
#include <openssl/types.h>

struct VORN_PROV_CTX {
  OSSL_LIB_CTX* libctx;                  // the core's library context, or NULL
  const OSSL_CORE_HANDLE* handle;
  BIO_METHOD* corebiometh;               // owned; wraps core BIOs
  OSSL_FUNC_core_get_params_fn* core_get_params;  // kept, not used
  int running;                           // 1 after init, 0 after teardown
};

namespace vorn::prov {

inline OSSL_LIB_CTX* libctx_of(void* provctx) noexcept {
  return provctx != nullptr ? static_cast<VORN_PROV_CTX*>(provctx)->libctx : nullptr;
}

}  // namespace vorn::prov
