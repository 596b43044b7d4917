// The named ML-KEM KEM dispatch tables, one per catalogue row of the ML-KEM
// kind. They are alike: the level comes from the key.
#include "core/catalogue.h"
#include "core/catalogue_select.h"
#include "core/dispatch.h"
#include "core/kinds.h"
#include "kem/mlkem_kem.h"

#define VORN_MLKEM_KEM_TABLE(tag)                                                                        \
  extern "C" const OSSL_DISPATCH vorn_##tag##_kem_functions[] = {                                        \
      VORN_DISPATCH(OSSL_FUNC_KEM_NEWCTX, OSSL_FUNC_kem_newctx_fn, vorn_mlkem_newctx),                   \
      VORN_DISPATCH(OSSL_FUNC_KEM_FREECTX, OSSL_FUNC_kem_freectx_fn, vorn_kem_freectx),                  \
      VORN_DISPATCH(OSSL_FUNC_KEM_DUPCTX, OSSL_FUNC_kem_dupctx_fn, vorn_kem_dupctx),                     \
      VORN_DISPATCH(OSSL_FUNC_KEM_ENCAPSULATE_INIT, OSSL_FUNC_kem_encapsulate_init_fn, vorn_kem_encaps_init), \
      VORN_DISPATCH(OSSL_FUNC_KEM_ENCAPSULATE, OSSL_FUNC_kem_encapsulate_fn, vorn_kem_encapsulate),      \
      VORN_DISPATCH(OSSL_FUNC_KEM_DECAPSULATE_INIT, OSSL_FUNC_kem_decapsulate_init_fn, vorn_kem_decaps_init), \
      VORN_DISPATCH(OSSL_FUNC_KEM_DECAPSULATE, OSSL_FUNC_kem_decapsulate_fn, vorn_kem_decapsulate),      \
      VORN_DISPATCH(OSSL_FUNC_KEM_GET_CTX_PARAMS, OSSL_FUNC_kem_get_ctx_params_fn, vorn_kem_get_ctx_params), \
      VORN_DISPATCH(OSSL_FUNC_KEM_GETTABLE_CTX_PARAMS, OSSL_FUNC_kem_gettable_ctx_params_fn,             \
                    vorn_kem_gettable_ctx_params),                                                       \
      VORN_DISPATCH(OSSL_FUNC_KEM_SET_CTX_PARAMS, OSSL_FUNC_kem_set_ctx_params_fn, vorn_kem_set_ctx_params), \
      VORN_DISPATCH(OSSL_FUNC_KEM_SETTABLE_CTX_PARAMS, OSSL_FUNC_kem_settable_ctx_params_fn,             \
                    vorn_kem_settable_ctx_params),                                                       \
      OSSL_DISPATCH_END,                                                                                 \
  };

#define VORN_KEYTYPE(kind, name, tag, ...) VORN_ONLY(kind, MLKEM, VORN_MLKEM_KEM_TABLE(tag))
#include "core/catalogue.def"
