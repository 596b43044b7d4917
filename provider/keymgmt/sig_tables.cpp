// The named key-management dispatch tables of the signature kinds, one per
// catalogue row of ML-DSA and of SLH-DSA.
#include "core/keymgmt_table.h"
#include "core/kinds.h"
#include "keymgmt/sig_keymgmt.h"

#define VORN_KEYTYPE(kind, name, tag, ...)                  \
  VORN_ONLY(kind, MLDSA, VORN_KEYMGMT_TABLE(tag, vorn_mldsa)) \
  VORN_ONLY(kind, SLHDSA, VORN_KEYMGMT_TABLE(tag, vorn_slhdsa))
#include "core/catalogue.def"
