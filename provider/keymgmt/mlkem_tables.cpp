// The named ML-KEM key-management dispatch tables, one per catalogue row of
// the ML-KEM kind.
#include "core/keymgmt_table.h"
#include "keymgmt/kem_key.h"
#include "keymgmt/mlkem_keymgmt.h"

#define VORN_KEYTYPE(kind, name, tag, ...) VORN_ONLY(kind, MLKEM, VORN_KEYMGMT_TABLE(tag, vorn_mlkem))
#include "core/catalogue.def"
