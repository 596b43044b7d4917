#pragma once
// Which operations each kind of key offers, by the dispatch tables of its
// rows. A kind lists VORN_NO_OP for an operation it does not have yet; the
// catalogue then registers no row for it. Giving a kind an operation means
// naming its tables here and defining them (see catalogue_select.h).
#include <openssl/core.h>

#include "core/visibility.h"

// Every dispatch table a row may have, declared for every row; only those
// named in VORN_OPS_<kind> below need a definition.
extern "C" {
#define VORN_KEYTYPE(kind, name, tag, ...)                          \
  VORN_PROV_API extern const OSSL_DISPATCH vorn_##tag##_keymgmt_functions[];      \
  VORN_PROV_API extern const OSSL_DISPATCH vorn_##tag##_kem_functions[];          \
  VORN_PROV_API extern const OSSL_DISPATCH vorn_##tag##_signature_functions[];    \
  VORN_PROV_API extern const OSSL_DISPATCH vorn_##tag##_to_der_encoder_functions[]; \
  VORN_PROV_API extern const OSSL_DISPATCH vorn_##tag##_to_pem_encoder_functions[]; \
  VORN_PROV_API extern const OSSL_DISPATCH vorn_##tag##_to_text_encoder_functions[]; \
  VORN_PROV_API extern const OSSL_DISPATCH vorn_##tag##_from_der_decoder_functions[]; \
  VORN_PROV_API extern const OSSL_DISPATCH vorn_##tag##_from_pem_decoder_functions[];
#include "core/catalogue.def"
VORN_PROV_API extern const OSSL_DISPATCH vorn_hybrid_kem_functions[];
VORN_PROV_API extern const OSSL_DISPATCH vorn_hybrid_signature_functions[];
}

// An operation of a row: its dispatch table, or none. The flag, not the
// address, says whether it exists (addresses of tables are not compile-time
// values in every build, sanitizers included).
namespace vorn::prov {
struct OpRef {
  const OSSL_DISPATCH* fn;
  bool present;
};
}  // namespace vorn::prov
#define VORN_OP(table) ::vorn::prov::OpRef{table, true}
#define VORN_NO_OP ::vorn::prov::OpRef{nullptr, false}

// VORN_OPS_<kind>(tag): keymgmt, kem, signature, to-DER, to-PEM, to-text,
// from-DER, from-PEM.
#define VORN_OPS_MLKEM(tag)                                                                             \
  VORN_OP(vorn_##tag##_keymgmt_functions), VORN_OP(vorn_##tag##_kem_functions), VORN_NO_OP, VORN_NO_OP, \
      VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP
#define VORN_OPS_HYBRID_KEM(tag) \
  VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP
#define VORN_OPS_MLDSA(tag) \
  VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP
#define VORN_OPS_COMPOSITE(tag) \
  VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP
#define VORN_OPS_SLHDSA(tag) \
  VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP, VORN_NO_OP
