// The named ML-KEM key-management dispatch tables, one per catalogue row of
// the ML-KEM kind.
#include "core/catalogue.h"
#include "core/catalogue_select.h"
#include "core/dispatch.h"
#include "core/kinds.h"
#include "keymgmt/mlkem_keymgmt.h"

namespace {

using vorn::prov::kKeyTypes;

// New and gen-init fix the level from the row.
template <size_t Row>
void* key_new(void* provctx) {
  return vorn::prov::mlkem_key_new(provctx, kKeyTypes[Row].pq);
}

template <size_t Row>
void* gen_init(void* provctx, int selection, const OSSL_PARAM params[]) {
  return vorn::prov::mlkem_gen_init(provctx, kKeyTypes[Row].pq, selection, params);
}

}  // namespace

#define VORN_MLKEM_KEYMGMT_TABLE(tag)                                                                  \
  extern "C" const OSSL_DISPATCH vorn_##tag##_keymgmt_functions[] = {                                   \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_NEW, OSSL_FUNC_keymgmt_new_fn, key_new<vorn::prov::VORN_KT_##tag>), \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_FREE, OSSL_FUNC_keymgmt_free_fn, vorn_key_free),                  \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GEN_INIT, OSSL_FUNC_keymgmt_gen_init_fn,                          \
                    gen_init<vorn::prov::VORN_KT_##tag>),                                               \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GEN, OSSL_FUNC_keymgmt_gen_fn, vorn_key_gen),                     \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GEN_CLEANUP, OSSL_FUNC_keymgmt_gen_cleanup_fn, vorn_gen_cleanup), \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GEN_SET_PARAMS, OSSL_FUNC_keymgmt_gen_set_params_fn,              \
                    vorn_gen_set_params),                                                               \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GEN_SETTABLE_PARAMS, OSSL_FUNC_keymgmt_gen_settable_params_fn,    \
                    vorn_gen_settable_params),                                                          \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_LOAD, OSSL_FUNC_keymgmt_load_fn, vorn_key_load),                  \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_HAS, OSSL_FUNC_keymgmt_has_fn, vorn_key_has),                     \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_VALIDATE, OSSL_FUNC_keymgmt_validate_fn, vorn_key_validate),      \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_MATCH, OSSL_FUNC_keymgmt_match_fn, vorn_key_match),               \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_IMPORT, OSSL_FUNC_keymgmt_import_fn, vorn_key_import),            \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_IMPORT_TYPES, OSSL_FUNC_keymgmt_import_types_fn,                  \
                    vorn_key_import_types),                                                             \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_EXPORT, OSSL_FUNC_keymgmt_export_fn, vorn_key_export),            \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_EXPORT_TYPES, OSSL_FUNC_keymgmt_export_types_fn,                  \
                    vorn_key_export_types),                                                             \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GET_PARAMS, OSSL_FUNC_keymgmt_get_params_fn, vorn_key_get_params), \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_GETTABLE_PARAMS, OSSL_FUNC_keymgmt_gettable_params_fn,            \
                    vorn_key_gettable_params),                                                          \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_SET_PARAMS, OSSL_FUNC_keymgmt_set_params_fn, vorn_key_set_params), \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_SETTABLE_PARAMS, OSSL_FUNC_keymgmt_settable_params_fn,            \
                    vorn_key_settable_params),                                                          \
      VORN_DISPATCH(OSSL_FUNC_KEYMGMT_DUP, OSSL_FUNC_keymgmt_dup_fn, vorn_key_dup),                     \
      OSSL_DISPATCH_END,                                                                                \
  };

#define VORN_KEYTYPE(kind, name, tag, ...) VORN_ONLY(kind, MLKEM, VORN_MLKEM_KEYMGMT_TABLE(tag))
#include "core/catalogue.def"
