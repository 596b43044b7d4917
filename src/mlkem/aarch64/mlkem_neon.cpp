// The NEON builds of the ML-KEM engine: the engine templates instantiated
// over the Advanced SIMD backend.
#include "mlkem/aarch64/mlkem_neon.h"

#include "hash/fips202_impl.h"
#include "mlkem/aarch64/backend_neon.h"
#include "mlkem/engine.h"

namespace {
using NeonOps = vorn::mlkem::PolyOps<vorn::mlkem::NeonBackend>;
using Neon512 = vorn::mlkem::Engine<vorn::mlkem::MlKem512, vorn::mlkem::NeonBackend>;
using Neon768 = vorn::mlkem::Engine<vorn::mlkem::MlKem768, vorn::mlkem::NeonBackend>;
using Neon1024 = vorn::mlkem::Engine<vorn::mlkem::MlKem1024, vorn::mlkem::NeonBackend>;
}  // namespace

VORN_MLKEM_DEFINE_COMMON(mlkem_neon_, NeonOps)
VORN_MLKEM_DEFINE_LEVEL(mlkem_neon512_, Neon512)
VORN_MLKEM_DEFINE_LEVEL(mlkem_neon768_, Neon768)
VORN_MLKEM_DEFINE_LEVEL(mlkem_neon1024_, Neon1024)
VORN_MLKEM_DEFINE_ETA2(mlkem_neon512_, Neon512)
VORN_MLKEM_DEFINE_ETA2(mlkem_neon1024_, Neon1024)
VORN_MLKEM_DEFINE_ETA1122(mlkem_neon512_, Neon512)
