// The portable builds of the ML-DSA engine: mldsa_ref_ (level-independent)
// and mldsa_ref44_ / mldsa_ref65_ / mldsa_ref87_.
#include "mldsa/backend_ref.h"
#include "mldsa/exports.h"

VORN_MLDSA_DEFINE_COMMON(mldsa_ref_, vorn::mldsa::RefBackend);
VORN_MLDSA_DEFINE_LEVEL(mldsa_ref44_, vorn::mldsa::MlDsa44, vorn::mldsa::RefBackend);
VORN_MLDSA_DEFINE_LEVEL(mldsa_ref65_, vorn::mldsa::MlDsa65, vorn::mldsa::RefBackend);
VORN_MLDSA_DEFINE_LEVEL(mldsa_ref87_, vorn::mldsa::MlDsa87, vorn::mldsa::RefBackend);
