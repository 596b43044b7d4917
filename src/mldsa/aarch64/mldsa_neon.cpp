// The NEON builds of the ML-DSA engine: the engine templates instantiated
// over the Advanced SIMD backend, mldsa_neon_ and mldsa_neon44_ /
// mldsa_neon65_ / mldsa_neon87_.
#include "mldsa/aarch64/mldsa_neon.h"

#include "mldsa/aarch64/backend_neon.h"
#include "mldsa/exports.h"

VORN_MLDSA_DEFINE_COMMON(mldsa_neon_, vorn::mldsa::NeonBackend);
VORN_MLDSA_DEFINE_LEVEL(mldsa_neon44_, vorn::mldsa::MlDsa44, vorn::mldsa::NeonBackend);
VORN_MLDSA_DEFINE_LEVEL(mldsa_neon65_, vorn::mldsa::MlDsa65, vorn::mldsa::NeonBackend);
VORN_MLDSA_DEFINE_LEVEL(mldsa_neon87_, vorn::mldsa::MlDsa87, vorn::mldsa::NeonBackend);
