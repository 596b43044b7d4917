// Backend choice for the KEM family. The Advanced SIMD builds exist only
// when the aarch64 sources define VORN_MLKEM_NEON; until then, and on other
// processors, every call runs the portable build.
#include "api/kem_engine.h"

#include "mlkem/mlkem.h"
#include "vorn/platform.h"

#ifdef VORN_MLKEM_NEON
VORN_MLKEM_DECLARE_LEVEL(mlkem_neon512_)
VORN_MLKEM_DECLARE_LEVEL(mlkem_neon768_)
VORN_MLKEM_DECLARE_LEVEL(mlkem_neon1024_)
#endif

namespace vorn::api {
namespace {

#define VORN_KEM_ENGINE_ROW(P) \
  KemEngine { P##keypair_derand, P##keypair, P##enc_derand, P##enc, P##dec, P##check_pk, P##check_sk }

constexpr KemEngine kRef[3] = {VORN_KEM_ENGINE_ROW(mlkem_ref512_), VORN_KEM_ENGINE_ROW(mlkem_ref768_),
                               VORN_KEM_ENGINE_ROW(mlkem_ref1024_)};
#ifdef VORN_MLKEM_NEON
constexpr KemEngine kNeon[3] = {VORN_KEM_ENGINE_ROW(mlkem_neon512_), VORN_KEM_ENGINE_ROW(mlkem_neon768_),
                                VORN_KEM_ENGINE_ROW(mlkem_neon1024_)};
#endif

}  // namespace

const KemEngine* kem_engine(int level) noexcept {
  int idx;
  switch (level) {
    case 1: idx = 0; break;
    case 3: idx = 1; break;
    case 5: idx = 2; break;
    default: return nullptr;
  }
  const bool neon = mlk_cpu_has_extension(2) != 0;
#ifdef VORN_MLKEM_NEON
  if (neon) return &kNeon[idx];
#else
  (void)neon;
#endif
  return &kRef[idx];
}

}  // namespace vorn::api
