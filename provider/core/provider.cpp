// Module entry, provider context, provider parameters and operation query.
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/params.h>

#include "core/algorithms.h"
#include "core/bio.h"
#include "core/capabilities.h"
#include "core/dispatch.h"
#include "core/errors.h"
#include "core/holders.h"
#include "core/oids.h"
#include "core/prov_ctx.h"
#include "core/self_test.h"
#include "core/visibility.h"

namespace {

using namespace vorn::prov;

// These strings are handed out by pointer in vorn_get_params, so they need static storage; a
// temporary buffer would leave the core with a dangling pointer.
constexpr const char* kProviderName = "OpenSSL VORN Provider";
constexpr const char* kProviderVersion = "1.0.0";
constexpr const char* kProviderBuildInfo = "1.0.0";

// Types announced to the core before it asks for values. They have to agree with vorn_get_params:
// the three strings are UTF8_PTR because they are answered with OSSL_PARAM_set_utf8_ptr, and the
// status is an integer. A parameter added to one must be added to the other.
const OSSL_PARAM kParamTypes[] = {
    OSSL_PARAM_DEFN(OSSL_PROV_PARAM_NAME, OSSL_PARAM_UTF8_PTR, nullptr, 0),
    OSSL_PARAM_DEFN(OSSL_PROV_PARAM_VERSION, OSSL_PARAM_UTF8_PTR, nullptr, 0),
    OSSL_PARAM_DEFN(OSSL_PROV_PARAM_BUILDINFO, OSSL_PARAM_UTF8_PTR, nullptr, 0),
    OSSL_PARAM_DEFN(OSSL_PROV_PARAM_STATUS, OSSL_PARAM_INTEGER, nullptr, 0),
    OSSL_PARAM_END,
};

// Setting *no_cache to 0 lets the core keep the returned array instead of asking again, so the
// algorithm lists must stay valid and must not depend on when they are queried. An operation
// without a case gets NULL, which tells the core that this provider does not offer it.
const OSSL_ALGORITHM* vorn_query(void*, int operation_id, int* no_cache) {
  if (no_cache != nullptr) *no_cache = 0;
  switch (operation_id) {
    case OSSL_OP_KEYMGMT: return keymgmt_algorithms();
    case OSSL_OP_SIGNATURE: return signature_algorithms();
    case OSSL_OP_KEM: return kem_algorithms();
    case OSSL_OP_ENCODER: return encoder_algorithms();
    case OSSL_OP_DECODER: return decoder_algorithms();
    default: return nullptr;
  }
}

const OSSL_PARAM* vorn_gettable_params(void*) { return kParamTypes; }

// Answers only the parameters present in the array and ignores names it does not know. It stops at
// the first one that cannot be set, by which time earlier ones may already have been written.
int vorn_get_params(void* provctx, OSSL_PARAM params[]) {
  OSSL_PARAM* p = OSSL_PARAM_locate(params, OSSL_PROV_PARAM_NAME);
  if (p != nullptr && !OSSL_PARAM_set_utf8_ptr(p, kProviderName)) return 0;
  p = OSSL_PARAM_locate(params, OSSL_PROV_PARAM_VERSION);
  if (p != nullptr && !OSSL_PARAM_set_utf8_ptr(p, kProviderVersion)) return 0;
  p = OSSL_PARAM_locate(params, OSSL_PROV_PARAM_BUILDINFO);
  if (p != nullptr && !OSSL_PARAM_set_utf8_ptr(p, kProviderBuildInfo)) return 0;
  p = OSSL_PARAM_locate(params, OSSL_PROV_PARAM_STATUS);
  // A null context reports status 0, the same as a provider that is not running.
  const int running = provctx != nullptr ? static_cast<VORN_PROV_CTX*>(provctx)->running : 0;
  if (p != nullptr && !OSSL_PARAM_set_int(p, running)) return 0;
  return 1;
}

// Teardown entry, the counterpart of the allocation at the end of OSSL_provider_init. It frees the
// BIO method and the context itself; libctx and handle belong to the core and are left alone. OIDs
// registered with libcrypto stay, since that table belongs to the process.
void vorn_prov_ctx_free(void* provctx) {
  auto* ctx = static_cast<VORN_PROV_CTX*>(provctx);
  if (ctx == nullptr) return;
  ctx->running = 0;
  // Must come before the context is freed, because the pointer is stored in it.
  BIO_meth_free(ctx->corebiometh);
  OPENSSL_free(ctx);
}

// No reason-strings entry: the provider raises its errors under its own
// library (errors.h), whose texts it loads once per process. The core would
// take a fresh library number for a copy of them at every load and drop it
// at every unload, and after 128 loads those numbers wrap onto libcrypto's
// own libraries, whose names each unload then deletes.
const OSSL_DISPATCH kDispatch[] = {
    VORN_DISPATCH(OSSL_FUNC_PROVIDER_QUERY_OPERATION, OSSL_FUNC_provider_query_operation_fn, vorn_query),
    VORN_DISPATCH(OSSL_FUNC_PROVIDER_GET_PARAMS, OSSL_FUNC_provider_get_params_fn, vorn_get_params),
    VORN_DISPATCH(OSSL_FUNC_PROVIDER_GETTABLE_PARAMS, OSSL_FUNC_provider_gettable_params_fn, vorn_gettable_params),
    VORN_DISPATCH(OSSL_FUNC_PROVIDER_GET_CAPABILITIES, OSSL_FUNC_provider_get_capabilities_fn,
                  vorn_provider_get_capabilities),
    VORN_DISPATCH(OSSL_FUNC_PROVIDER_SELF_TEST, OSSL_FUNC_provider_self_test_fn, vorn_self_test),
    VORN_DISPATCH(OSSL_FUNC_PROVIDER_TEARDOWN, OSSL_FUNC_provider_teardown_fn, vorn_prov_ctx_free),
    OSSL_DISPATCH_END,
};

}  // namespace

// libcrypto finds this function by its exact name when it loads the module, hence the C linkage
// and the export. The steps run from process-wide setup to the per-load context, and *out and
// *provctx are written only once nothing can fail any more, so a failed load returns 0 with both
// untouched.
extern "C" VORN_PROV_API int OSSL_provider_init(const OSSL_CORE_HANDLE* handle, const OSSL_DISPATCH* in,
                                                const OSSL_DISPATCH** out, void** provctx) {
  // Comes first because every later failure raises an error under this library. Its own failure
  // can therefore only return 0, without a VORN_RAISE.
  if (!error_library_init()) return 0;

  // Only the BIO part can fail the load: vorn_patch_oids returns 1 even when it refuses an
  // override. The overrides have to be read before register_oids, which fixes the OID table for
  // the process.
  if (!vorn_prov_bio_from_dispatch(in) || !vorn_patch_oids()) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "OSSL_provider_init");
    return 0;
  }
  // The holder owns the method until release() below, so the failure returns in between need no
  // cleanup of their own.
  BioMethodPtr biometh(vorn_bio_prov_init_bio_method());
  if (!biometh) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "OSSL_provider_init");
    return 0;
  }

  OSSL_LIB_CTX* libctx = nullptr;
  OSSL_FUNC_core_obj_create_fn* obj_create = nullptr;
  OSSL_FUNC_core_get_params_fn* core_get_params = nullptr;
  // The core passes its functions as an array ended by id 0. Ids without a case are skipped, so a
  // core that offers more functions still works, and one that is not offered leaves its variable
  // null.
  for (const OSSL_DISPATCH* f = in; f != nullptr && f->function_id != 0; f++) {
    switch (f->function_id) {
      case OSSL_FUNC_CORE_GET_LIBCTX:
        // This module shares libcrypto with the core, so the core's context
        // is a library context we may use directly.
        libctx = reinterpret_cast<OSSL_LIB_CTX*>(OSSL_FUNC_core_get_libctx(f)(handle));
        break;
      case OSSL_FUNC_CORE_OBJ_CREATE: obj_create = OSSL_FUNC_core_obj_create(f); break;
      case OSSL_FUNC_CORE_GET_PARAMS: core_get_params = OSSL_FUNC_core_get_params(f); break;
      default: break;
    }
  }
  // obj_create is the only function from this scan that the load insists on; libctx and
  // core_get_params may stay null.
  if (obj_create == nullptr) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "OSSL_provider_init");
    return 0;
  }

  // Returns nothing because failed registrations do not stop the load. A second load in the same
  // process finds the table already registered and leaves it as it is. It runs before the context
  // is allocated, so the OIDs stay registered even if that allocation fails.
  register_oids(handle, obj_create);

  // Allocated with libcrypto's allocator because vorn_prov_ctx_free releases it with OPENSSL_free.
  auto* ctx = static_cast<VORN_PROV_CTX*>(OPENSSL_zalloc(sizeof(VORN_PROV_CTX)));
  if (ctx == nullptr) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "OSSL_provider_init");
    return 0;
  }
  ctx->libctx = libctx;
  ctx->handle = handle;
  // Ownership moves to the context only now that no failure return is left; from here on
  // vorn_prov_ctx_free is what frees the method.
  ctx->corebiometh = biometh.release();
  ctx->core_get_params = core_get_params;
  // This is the value vorn_get_params reports as the provider's status.
  ctx->running = 1;
  *out = kDispatch;
  *provctx = ctx;
  return 1;
}
