#pragma once
// Object identifiers registered at load, and their environment overrides.
#include <openssl/core.h>
#include <openssl/core_dispatch.h>

#include "core/visibility.h"

extern "C" {

typedef struct VORN_OID_ALG {
  const char* oid;   // may point into the override store after vorn_patch_oids
  const char* name;  // algorithm name, used as short and long name
} VORN_OID_ALG;

// One pair per catalogue row.
enum {
  VORN_OID_PAIRS = 0
#define VORN_KEYTYPE(...) +1
#include "core/catalogue.def"
};
typedef struct VORN_OID_ALG_LIST {
  VORN_OID_ALG pairs[VORN_OID_PAIRS];
} VORN_OID_ALG_LIST;

VORN_PROV_API extern VORN_OID_ALG_LIST vorn_oid_alg_list;

// Replaces OIDs from the VORN_OID_* variables, once per process; returns 1.
// A value that is malformed, 64 characters or longer, names an OID
// libcrypto holds for another name, is another pair's OID, or would move a
// name libcrypto already knows, is refused with an "invalid parameter"
// error saying why, and the pair keeps its OID.
VORN_PROV_API int vorn_patch_oids(void);
// One variable for pair `index`: 1 when its value was taken, else 0 (also
// once the table is registered: from then on it is fixed for the process).
VORN_PROV_API int vorn_patch_one_oid(const char* variable, int index);
}

namespace vorn::prov {

// Registers, through the core and in libcrypto's own table, every pair whose
// name and OID libcrypto does not know yet, once per process; a name it
// already knew takes libcrypto's OID in the table, so the table and the
// registration agree. Failures are not errors.
void register_oids(const OSSL_CORE_HANDLE* handle, OSSL_FUNC_core_obj_create_fn* obj_create) noexcept;

// The OID of pair `oid_pos` (a key type's oid_pos in the catalogue) as
// registered: what encoders write, so that files and libcrypto agree.
// NULL for a position out of range.
const char* registered_oid(int oid_pos) noexcept;

}  // namespace vorn::prov
