#pragma once
// Exported names of the ML-DSA NEON builds (AArch64): mldsa_neon_ and
// mldsa_neon44_ / mldsa_neon65_ / mldsa_neon87_, the same entry points as
// the portable builds of mldsa.h.
#include "mldsa/mldsa.h"

VORN_MLDSA_DECLARE_COMMON(mldsa_neon_)
VORN_MLDSA_DECLARE_LEVEL(mldsa_neon44_)
VORN_MLDSA_DECLARE_LEVEL(mldsa_neon65_)
VORN_MLDSA_DECLARE_LEVEL(mldsa_neon87_)
