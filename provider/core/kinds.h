#pragma once
// Which operations each kind of key offers, by the dispatch tables of its
// rows. A kind names the slots it fills in VORN_OPS_<kind>; a slot left out
// is absent and the catalogue registers no row for it. Giving a kind an
// operation means naming its table here and defining it (see
// keymgmt/keymgmt_table.h and core/op_table.h).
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
// The composite rows' shared table keeps the exported name it has always had.
VORN_PROV_API extern const OSSL_DISPATCH vorn_hybrid_signature_functions[];
}

// An operation of a row: its dispatch table, or none. The flag, not the
// address, says whether it exists (addresses of tables are not compile-time
// values in every build, sanitizers included).
namespace vorn::prov {
struct OpRef {
  const OSSL_DISPATCH* fn = nullptr;
  bool present = false;
};

// The operation slots of a row, by name. A kind assigns the ones it fills;
// the rest stay absent.
struct RowOps {
  OpRef keymgmt;
  OpRef kem;
  OpRef signature;
  OpRef to_der;
  OpRef to_pem;
  OpRef to_text;
  OpRef from_der;
  OpRef from_pem;
};
}  // namespace vorn::prov
#define VORN_OP(table) ::vorn::prov::OpRef{table, true}

// VORN_OPS_<kind>(tag): assignments to the slots `r` of row `tag` that
// its kind fills.
#define VORN_OPS_MLKEM(tag)                           \
  r.keymgmt = VORN_OP(vorn_##tag##_keymgmt_functions); \
  r.kem = VORN_OP(vorn_##tag##_kem_functions);
#define VORN_OPS_HYBRID_KEM(tag)                      \
  r.keymgmt = VORN_OP(vorn_##tag##_keymgmt_functions); \
  r.kem = VORN_OP(vorn_hybrid_kem_functions);
#define VORN_OPS_MLDSA(tag)                            \
  r.keymgmt = VORN_OP(vorn_##tag##_keymgmt_functions); \
  r.signature = VORN_OP(vorn_##tag##_signature_functions);
#define VORN_OPS_COMPOSITE(tag)                        \
  r.keymgmt = VORN_OP(vorn_##tag##_keymgmt_functions); \
  r.signature = VORN_OP(vorn_hybrid_signature_functions);
#define VORN_OPS_SLHDSA(tag)                           \
  r.keymgmt = VORN_OP(vorn_##tag##_keymgmt_functions); \
  r.signature = VORN_OP(vorn_##tag##_signature_functions);

// Every key type with a key management can be written and read: its
// encoder and decoder tables are the shared encoding bodies bound to the row
// (provider/encoding/), so a kind joins them with its key management.
#define VORN_OPS_ENCODING(tag)                                      \
  if (r.keymgmt.present) {                                          \
    r.to_der = VORN_OP(vorn_##tag##_to_der_encoder_functions);     \
    r.to_pem = VORN_OP(vorn_##tag##_to_pem_encoder_functions);     \
    r.to_text = VORN_OP(vorn_##tag##_to_text_encoder_functions);   \
    r.from_der = VORN_OP(vorn_##tag##_from_der_decoder_functions); \
    r.from_pem = VORN_OP(vorn_##tag##_from_pem_decoder_functions); \
  }
