#pragma once
// Exported names of the ML-DSA NEON copy (AArch64): mldsa_neon44_,
// mldsa_neon65_, mldsa_neon87_, the same signing interface as the portable
// copy (engine_api.h).
#include "mldsa/engine_api.h"

VORN_MLDSA_DECLARE_LEVEL(mldsa_neon44_);
VORN_MLDSA_DECLARE_LEVEL(mldsa_neon65_);
VORN_MLDSA_DECLARE_LEVEL(mldsa_neon87_);
