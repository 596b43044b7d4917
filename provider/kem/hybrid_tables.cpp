// The one hybrid KEM dispatch table, shared by every hybrid row: the key
// decides the group.
#include "core/kinds.h"
#include "core/op_table.h"
#include "kem/hybrid_kem.h"

VORN_OP_TABLE(vorn_hybrid_kem_functions, KEM, vorn_hybrid_kem)
