#pragma once
// The one key-management dispatch-table generator. A kind's table file
// defines, for its prefix P:
//
//   VORN_KEY* P_new(void* provctx, const KeyType& row);       fresh empty key
//   int  P_gen_set_params(void* genctx, const OSSL_PARAM[]);
//   const OSSL_PARAM* P_gen_settable_params(void* genctx, void* provctx);
//   void* P_gen(void* genctx, OSSL_CALLBACK* cb, void* cbarg);
//   int  P_import(void* key, int selection, const OSSL_PARAM[]);
//   int  P_export(void* key, int selection, OSSL_CALLBACK* cb, void* cbarg);
//   const OSSL_PARAM* P_import_types(int selection);  P_export_types likewise
//   int  P_get_params(void* key, OSSL_PARAM[]);      P_set_params (const params)
//   const OSSL_PARAM* P_gettable_params(void* provctx);  P_settable_params
//
// and then, at the bottom of its <kind>_keymgmt.cpp, one table for each row
// of its own catalogue fragment:
//
//   #define VORN_KEYTYPE(kind, name, tag, ...) VORN_KEYMGMT_TABLE(tag, P)
//   #include "core/catalogue/mlkem.def"
//   #undef VORN_KEYTYPE
//
// Free, load, has, match, validate and dup are the shared functions of
// keymgmt/key.h; new and gen-init fix the row.
#include <openssl/core.h>
#include <openssl/core_dispatch.h>

#include "core/catalogue.h"
#include "core/dispatch.h"
#include "core/gen_ctx.h"
#include "core/kinds.h"  // the tables' exported declarations
#include "keymgmt/key.h"

namespace vorn::prov {

template <size_t Row, VORN_KEY* (*New)(void*, const KeyType&)>
void* row_key_new(void* provctx) {
  return New(provctx, kKeyTypes[Row]);
}

// Gen-init makes the shared context and applies `params` as gen-set-params.
template <size_t Row, int (*SetParams)(void*, const OSSL_PARAM[])>
void* row_gen_init(void* provctx, int selection, const OSSL_PARAM params[]) {
  VORN_KEY_GEN_CTX* gctx = gen_ctx_new(provctx, kKeyTypes[Row], selection);
  if (gctx != nullptr && !SetParams(gctx, params)) {
    vorn_gen_cleanup(gctx);
    return nullptr;
  }
  return gctx;
}

}  // namespace vorn::prov

#define VORN_KEYMGMT_TABLE(tag, P)                                                                             \
  extern "C" const OSSL_DISPATCH vorn_##tag##_keymgmt_functions[] = {                                          \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_NEW, OSSL_FUNC_keymgmt_new_fn,                                           \
                    (::vorn::prov::row_key_new<::vorn::prov::VORN_KT_##tag, P##_new>)),                        \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_FREE, OSSL_FUNC_keymgmt_free_fn, vorn_key_free),                         \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GEN_INIT, OSSL_FUNC_keymgmt_gen_init_fn,                                 \
                    (::vorn::prov::row_gen_init<::vorn::prov::VORN_KT_##tag, P##_gen_set_params>)),            \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GEN, OSSL_FUNC_keymgmt_gen_fn, P##_gen),                                 \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GEN_CLEANUP, OSSL_FUNC_keymgmt_gen_cleanup_fn, vorn_gen_cleanup),        \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GEN_SET_PARAMS, OSSL_FUNC_keymgmt_gen_set_params_fn, P##_gen_set_params), \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GEN_SETTABLE_PARAMS, OSSL_FUNC_keymgmt_gen_settable_params_fn,           \
                    P##_gen_settable_params),                                                                  \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_LOAD, OSSL_FUNC_keymgmt_load_fn, vorn_key_load),                         \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_HAS, OSSL_FUNC_keymgmt_has_fn, vorn_key_has),                            \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_VALIDATE, OSSL_FUNC_keymgmt_validate_fn, vorn_key_validate),             \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_MATCH, OSSL_FUNC_keymgmt_match_fn, vorn_key_match),                      \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_IMPORT, OSSL_FUNC_keymgmt_import_fn, P##_import),                        \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_IMPORT_TYPES, OSSL_FUNC_keymgmt_import_types_fn, P##_import_types),      \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_EXPORT, OSSL_FUNC_keymgmt_export_fn, P##_export),                        \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_EXPORT_TYPES, OSSL_FUNC_keymgmt_export_types_fn, P##_export_types),      \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GET_PARAMS, OSSL_FUNC_keymgmt_get_params_fn, P##_get_params),            \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GETTABLE_PARAMS, OSSL_FUNC_keymgmt_gettable_params_fn,                   \
                    P##_gettable_params),                                                                      \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_SET_PARAMS, OSSL_FUNC_keymgmt_set_params_fn, P##_set_params),            \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_SETTABLE_PARAMS, OSSL_FUNC_keymgmt_settable_params_fn,                   \
                    P##_settable_params),                                                                      \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_DUP, OSSL_FUNC_keymgmt_dup_fn, vorn_key_dup),                            \
      OSSL_DISPATCH_END,                                                                                       \
  };
