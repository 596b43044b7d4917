#pragma once
// Exported names of the ML-KEM NEON builds (AArch64): mlkem_neon_ and
// mlkem_neon512_ / mlkem_neon768_ / mlkem_neon1024_, the same entry points as
// the portable builds of mlkem.h.
#include "mlkem/mlkem.h"

VORN_MLKEM_DECLARE_COMMON(mlkem_neon_)
VORN_MLKEM_DECLARE_LEVEL(mlkem_neon512_)
VORN_MLKEM_DECLARE_LEVEL(mlkem_neon768_)
VORN_MLKEM_DECLARE_LEVEL(mlkem_neon1024_)
VORN_MLKEM_DECLARE_ETA2(mlkem_neon512_)
VORN_MLKEM_DECLARE_ETA2(mlkem_neon1024_)
VORN_MLKEM_DECLARE_ETA1122(mlkem_neon512_)
