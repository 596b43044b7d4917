// The AVX2 builds of the ML-KEM engine: the engine templates instantiated
// over the AVX2 backend. Compiled without -mavx2 (the routines it calls are
// in their own files), so nothing here needs the processor to have AVX2
// until a routine is called.
#include "mlkem/x86_64/mlkem_avx2.h"

#include "hash/fips202_exports.h"
#include "mlkem/engine.h"
#include "mlkem/x86_64/backend_avx2.h"

namespace {
using Avx2Ops = vorn::mlkem::PolyOps<vorn::mlkem::Avx2Backend>;
using Avx2512 = vorn::mlkem::Engine<vorn::mlkem::MlKem512, vorn::mlkem::Avx2Backend>;
using Avx2768 = vorn::mlkem::Engine<vorn::mlkem::MlKem768, vorn::mlkem::Avx2Backend>;
using Avx21024 = vorn::mlkem::Engine<vorn::mlkem::MlKem1024, vorn::mlkem::Avx2Backend>;
}  // namespace

VORN_MLKEM_DEFINE_COMMON(mlkem_avx2_, Avx2Ops)
VORN_MLKEM_DEFINE_LEVEL(mlkem_avx2512_, Avx2512)
VORN_MLKEM_DEFINE_LEVEL(mlkem_avx2768_, Avx2768)
VORN_MLKEM_DEFINE_LEVEL(mlkem_avx21024_, Avx21024)
VORN_MLKEM_DEFINE_ETA2(mlkem_avx2512_, Avx2512)
VORN_MLKEM_DEFINE_ETA2(mlkem_avx21024_, Avx21024)
VORN_MLKEM_DEFINE_ETA1122(mlkem_avx2512_, Avx2512)

// The build's own copy of the Keccak layer.
VORN_EXPORT_FIPS202_MLKEM(mlkem_avx2_, vorn::hash::VectorPermutation);
