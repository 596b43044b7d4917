// The portable builds of the ML-KEM engine: mlkem_ref_ (level-independent)
// and mlkem_ref512_ / mlkem_ref768_ / mlkem_ref1024_.
#include "hash/fips202_impl.h"
#include "mlkem/backend_ref.h"
#include "mlkem/engine.h"
#include "mlkem/mlkem.h"

namespace {
using RefOps = vorn::mlkem::PolyOps<vorn::mlkem::RefBackend>;
using Ref512 = vorn::mlkem::Engine<vorn::mlkem::MlKem512, vorn::mlkem::RefBackend>;
using Ref768 = vorn::mlkem::Engine<vorn::mlkem::MlKem768, vorn::mlkem::RefBackend>;
using Ref1024 = vorn::mlkem::Engine<vorn::mlkem::MlKem1024, vorn::mlkem::RefBackend>;
}  // namespace

// Each row becomes a body such as { return static_cast<void> (RefOps::ntt(r)); }, which is legal
// in a void function. In the indcpa rows the parentheses make the comma an operator, so the engine
// call runs first and the shim returns 0.
VORN_MLKEM_DEFINE_COMMON(mlkem_ref_, RefOps)
VORN_MLKEM_DEFINE_LEVEL(mlkem_ref512_, Ref512)
VORN_MLKEM_DEFINE_LEVEL(mlkem_ref768_, Ref768)
VORN_MLKEM_DEFINE_LEVEL(mlkem_ref1024_, Ref1024)
VORN_MLKEM_DEFINE_ETA2(mlkem_ref512_, Ref512)
VORN_MLKEM_DEFINE_ETA2(mlkem_ref1024_, Ref1024)
VORN_MLKEM_DEFINE_ETA1122(mlkem_ref512_, Ref512)
