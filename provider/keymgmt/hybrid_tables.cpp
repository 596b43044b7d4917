// The named hybrid KEM key-management dispatch tables, one per catalogue
// row of the hybrid KEM kind; a row is data (name, curve, level, part order).
#include "core/keymgmt_table.h"
#include "keymgmt/hybrid_keymgmt.h"
#include "keymgmt/kem_key.h"

#define VORN_KEYTYPE(kind, name, tag, ...) VORN_ONLY(kind, HYBRID_KEM, VORN_KEYMGMT_TABLE(tag, vorn_hybrid))
#include "core/catalogue.def"
