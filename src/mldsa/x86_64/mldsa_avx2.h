#pragma once
// Exported names of the ML-DSA AVX2 builds (x86-64): mldsa_avx2_ and
// mldsa_avx244_ / mldsa_avx265_ / mldsa_avx287_, the same entry points as
// the portable builds of mldsa.h. Call them only where the processor has
// AVX2.
#include "mldsa/mldsa.h"

VORN_MLDSA_DECLARE_COMMON(mldsa_avx2_)
VORN_MLDSA_DECLARE_LEVEL(mldsa_avx244_)
VORN_MLDSA_DECLARE_LEVEL(mldsa_avx265_)
VORN_MLDSA_DECLARE_LEVEL(mldsa_avx287_)
