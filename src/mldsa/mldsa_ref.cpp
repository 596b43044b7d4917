// The portable copy of the ML-DSA engine at its three levels.
#include "mldsa/backend_ref.h"
#include "mldsa/engine_exports.h"

VORN_MLDSA_DEFINE_COMMON(mldsa_ref_, vorn::mldsa::RefBackend);
VORN_MLDSA_DEFINE_LEVEL(mldsa_ref44_, vorn::mldsa::MlDsa44, vorn::mldsa::RefBackend);
VORN_MLDSA_DEFINE_LEVEL(mldsa_ref65_, vorn::mldsa::MlDsa65, vorn::mldsa::RefBackend);
VORN_MLDSA_DEFINE_LEVEL(mldsa_ref87_, vorn::mldsa::MlDsa87, vorn::mldsa::RefBackend);
