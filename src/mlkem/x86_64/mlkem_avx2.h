#pragma once
// Exported names of the AVX2 builds of the ML-KEM engine (x86-64 only):
// mlkem_avx2_ (level-independent), mlkem_avx2512_, mlkem_avx2768_,
// mlkem_avx21024_. Call them only where the processor has AVX2.
#include "mlkem/mlkem.h"

VORN_MLKEM_DECLARE_COMMON(mlkem_avx2_)
VORN_MLKEM_DECLARE_LEVEL(mlkem_avx2512_)
VORN_MLKEM_DECLARE_LEVEL(mlkem_avx2768_)
VORN_MLKEM_DECLARE_LEVEL(mlkem_avx21024_)
VORN_MLKEM_DECLARE_ETA2(mlkem_avx2512_)
VORN_MLKEM_DECLARE_ETA2(mlkem_avx21024_)
VORN_MLKEM_DECLARE_ETA1122(mlkem_avx2512_)
