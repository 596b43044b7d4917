// The per-level ML-DSA entry points (VORN_MLDSA_ML_DSA_44_* ...), the
// dispatch table they run through, and the functions behind the object's
// fields. One template per level; the C names come from the list in
// vorn/mldsa.h.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "mldsa/dispatch.h"
#ifdef VORN_MLDSA_HAVE_NEON
#include "mldsa/aarch64/mldsa_neon.h"
#endif
#ifdef VORN_MLDSA_HAVE_AVX2
#include "mldsa/x86_64/mldsa_avx2.h"
#endif
#include "mldsa/level_api.h"
#include "platform/services.h"
#include "vorn/mldsa.h"
#include "vorn/platform.h"

namespace vorn::mldsa {

namespace {
const LevelImpl kRefImpls[3] = {
    VORN_MLDSA_LEVEL_IMPL(mldsa_ref44_),
    VORN_MLDSA_LEVEL_IMPL(mldsa_ref65_),
    VORN_MLDSA_LEVEL_IMPL(mldsa_ref87_),
};

// The NEON builds join here when the library carries them; otherwise the
// CPU query's answer can only select the portable builds.
const LevelImpl* neon_impls() {
#ifdef VORN_MLDSA_HAVE_NEON
  static const LevelImpl impls[3] = {
      VORN_MLDSA_LEVEL_IMPL(mldsa_neon44_),
      VORN_MLDSA_LEVEL_IMPL(mldsa_neon65_),
      VORN_MLDSA_LEVEL_IMPL(mldsa_neon87_),
  };
  return impls;
#else
  return nullptr;
#endif
}

const LevelImpl* avx2_impls() {
#ifdef VORN_MLDSA_HAVE_AVX2
  static const LevelImpl impls[3] = {
      VORN_MLDSA_LEVEL_IMPL(mldsa_avx244_),
      VORN_MLDSA_LEVEL_IMPL(mldsa_avx265_),
      VORN_MLDSA_LEVEL_IMPL(mldsa_avx287_),
  };
  return impls;
#else
  return nullptr;
#endif
}

// The platform's backend rule, as for the KEM family (mld_cpu_has_extension
// reports the same choice).
const LevelImpl* chosen_impls() {
  const LevelImpl* impls = nullptr;
  switch (platform::backend()) {
    case platform::Backend::kAvx2: impls = avx2_impls(); break;
    case platform::Backend::kNeon: impls = neon_impls(); break;
    case platform::Backend::kPortable: break;
  }
  return impls != nullptr ? impls : kRefImpls;
}
}  // namespace

namespace {
std::atomic<const LevelImpl*> g_dispatch{kRefImpls};
}  // namespace

const LevelImpl& mldsa_dispatch(int level_index) { return g_dispatch.load(std::memory_order_acquire)[level_index]; }

const LevelImpl& mldsa_backend_for_call(int level_index) { return chosen_impls()[level_index]; }

void mldsa_fill_dispatch() { g_dispatch.store(chosen_impls(), std::memory_order_release); }

}  // namespace vorn::mldsa

#define VORN_MLDSA_X_DEFINE_LEVEL_API(P, I, name, params, args) \
  VORN_API int P##name params { return vorn::mldsa::LevelApi<I>::name args; }

extern "C" {
VORN_MLDSA_LEVEL_API_LIST(VORN_MLDSA_X_DEFINE_LEVEL_API, VORN_MLDSA_ML_DSA_44_, vorn::mldsa::kLevel44)
VORN_MLDSA_LEVEL_API_LIST(VORN_MLDSA_X_DEFINE_LEVEL_API, VORN_MLDSA_ML_DSA_65_, vorn::mldsa::kLevel65)
VORN_MLDSA_LEVEL_API_LIST(VORN_MLDSA_X_DEFINE_LEVEL_API, VORN_MLDSA_ML_DSA_87_, vorn::mldsa::kLevel87)
}
