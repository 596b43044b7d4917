// The AVX2 builds of the ML-DSA engine: the engine templates instantiated
// over the AVX2 backend (compiled without -mavx2; the routines are apart).
#include "mldsa/x86_64/mldsa_avx2.h"

#include "mldsa/exports.h"
#include "mldsa/x86_64/backend_avx2.h"

VORN_MLDSA_DEFINE_COMMON(mldsa_avx2_, vorn::mldsa::Avx2Backend);
VORN_MLDSA_DEFINE_LEVEL(mldsa_avx244_, vorn::mldsa::MlDsa44, vorn::mldsa::Avx2Backend);
VORN_MLDSA_DEFINE_LEVEL(mldsa_avx265_, vorn::mldsa::MlDsa65, vorn::mldsa::Avx2Backend);
VORN_MLDSA_DEFINE_LEVEL(mldsa_avx287_, vorn::mldsa::MlDsa87, vorn::mldsa::Avx2Backend);
