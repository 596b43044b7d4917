// Backend choice for the KEM family. The Advanced SIMD builds exist only
// when the aarch64 sources define VORN_MLKEM_NEON, the AVX2 builds when the
// x86-64 sources define VORN_X86_64_AVX2; a processor without the extension
// (or a forced portable build) runs the portable build.
#include "api/kem_engine.h"

#include "mlkem/mlkem.h"
#include "platform/services.h"
#include "vorn/platform.h"

#ifdef VORN_MLKEM_NEON
VORN_MLKEM_DECLARE_LEVEL(mlkem_neon512_)
VORN_MLKEM_DECLARE_LEVEL(mlkem_neon768_)
VORN_MLKEM_DECLARE_LEVEL(mlkem_neon1024_)
#endif
#ifdef VORN_X86_64_AVX2
#include "mlkem/x86_64/mlkem_avx2.h"
#endif

namespace vorn::api {
namespace {

#define VORN_KEM_ENGINE_ROW(P)                                                                          \
  KemEngine {                                                                                           \
    P##keypair_derand, P##keypair, P##enc_derand, P##enc, P##dec, P##check_pk, P##check_sk,            \
        P##expanded_bytes, P##expand_pk, P##expand_sk, P##keypair_expanded_derand, P##enc_expanded,    \
        P##enc_expanded_derand, P##dec_expanded                                                         \
  }

#define VORN_KEM_BUILD(B, P) \
  KemBuild { B, {VORN_KEM_ENGINE_ROW(P##512_), VORN_KEM_ENGINE_ROW(P##768_), VORN_KEM_ENGINE_ROW(P##1024_)} }

constexpr KemBuild kBuilds[] = {
    VORN_KEM_BUILD(platform::Backend::kPortable, mlkem_ref),
#ifdef VORN_MLKEM_NEON
    VORN_KEM_BUILD(platform::Backend::kNeon, mlkem_neon),
#endif
#ifdef VORN_X86_64_AVX2
    VORN_KEM_BUILD(platform::Backend::kAvx2, mlkem_avx2),
#endif
};

}  // namespace

std::span<const KemBuild> kem_builds() noexcept { return kBuilds; }

const KemEngine* kem_engine(int level) noexcept {
  int idx;
  switch (level) {
    case 1: idx = 0; break;
    case 3: idx = 1; break;
    case 5: idx = 2; break;
    default: return nullptr;
  }
  // The platform's backend rule (mlk_cpu_has_extension reports the same);
  // the portable build when no other build is for it.
  const platform::Backend want = platform::backend();
  for (const KemBuild& b : kBuilds)
    if (b.backend == want) return &b.level[idx];
  return &kBuilds[0].level[idx];
}

}  // namespace vorn::api
