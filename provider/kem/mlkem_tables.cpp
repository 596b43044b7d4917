// The named ML-KEM KEM dispatch tables, one per catalogue row of the ML-KEM
// kind. They are alike: the level comes from the key.
#include "core/catalogue.h"
#include "core/catalogue_select.h"
#include "core/kinds.h"
#include "core/op_table.h"
#include "kem/mlkem_kem.h"

#define VORN_KEYTYPE(kind, name, tag, ...) VORN_ONLY(kind, MLKEM, VORN_OP_TABLE(vorn_##tag##_kem_functions, KEM, vorn_kem))
#include "core/catalogue.def"
