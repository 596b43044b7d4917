// The per-level ML-DSA entry points (VORN_MLDSA_ML_DSA_44_* ...), the
// dispatch table they run through, and the functions behind the object's
// fields. One template per level; the C names come from one macro.
#include <cstddef>
#include <cstdint>

#include "mldsa/dispatch.h"
#include "mldsa/level_api.h"
#include "vorn/mldsa.h"
#include "vorn/platform.h"

namespace vorn::mldsa {

namespace {
const LevelImpl kRefImpls[3] = {
    VORN_MLDSA_LEVEL_IMPL(mldsa_ref44_),
    VORN_MLDSA_LEVEL_IMPL(mldsa_ref65_),
    VORN_MLDSA_LEVEL_IMPL(mldsa_ref87_),
};

// The NEON copy joins here once a build carries it; until then the CPU
// query's answer can only select the portable copy.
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

const LevelImpl* chosen_impls() {
  const LevelImpl* neon = neon_impls();
  return (mld_cpu_has_extension(2) != 0 && neon != nullptr) ? neon : kRefImpls;
}
}  // namespace

LevelImpl g_mldsa_dispatch[3] = {kRefImpls[0], kRefImpls[1], kRefImpls[2]};

const LevelImpl& mldsa_backend_for_call(int level_index) { return chosen_impls()[level_index]; }

void mldsa_fill_dispatch() {
  const LevelImpl* impls = chosen_impls();
  for (int i = 0; i < 3; i++) g_mldsa_dispatch[i] = impls[i];
}

}  // namespace vorn::mldsa

#define VORN_MLDSA_DEFINE_LEVEL_API(P, I)                                                                        \
  extern "C" {                                                                                                  \
  VORN_API int P##keypair(uint8_t* pk, uint8_t* sk) { return vorn::mldsa::LevelApi<I>::keypair(pk, sk); }       \
  VORN_API int P##sign(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* sk) {       \
    return vorn::mldsa::LevelApi<I>::sign(sig, siglen, m, mlen, sk);                                            \
  }                                                                                                             \
  VORN_API int P##verify(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* pk) { \
    return vorn::mldsa::LevelApi<I>::verify(sig, siglen, m, mlen, pk);                                          \
  }                                                                                                             \
  VORN_API int P##keypair_internal(uint8_t* pk, uint8_t* sk, const uint8_t* seed) {                             \
    return vorn::mldsa::LevelApi<I>::keypair_internal(pk, sk, seed);                                            \
  }                                                                                                             \
  VORN_API int P##sign_internal(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* pre, \
                                size_t prelen, const uint8_t* rnd, const uint8_t* sk, int externalmu) {         \
    return vorn::mldsa::LevelApi<I>::sign_internal(sig, siglen, m, mlen, pre, prelen, rnd, sk, externalmu);     \
  }                                                                                                             \
  VORN_API int P##sign_extmu(uint8_t* sig, size_t* siglen, const uint8_t* mu, const uint8_t* sk) {              \
    return vorn::mldsa::LevelApi<I>::sign_extmu(sig, siglen, mu, sk);                                           \
  }                                                                                                             \
  VORN_API int P##sign_concat(uint8_t* sm, size_t* smlen, const uint8_t* m, size_t mlen, const uint8_t* ctx,   \
                              size_t ctxlen, const uint8_t* sk) {                                               \
    return vorn::mldsa::LevelApi<I>::sign_concat(sm, smlen, m, mlen, ctx, ctxlen, sk);                          \
  }                                                                                                             \
  VORN_API int P##verify_internal(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen,            \
                                  const uint8_t* pre, size_t prelen, const uint8_t* pk, int externalmu) {       \
    return vorn::mldsa::LevelApi<I>::verify_internal(sig, siglen, m, mlen, pre, prelen, pk, externalmu);        \
  }                                                                                                             \
  VORN_API int P##verify_extmu(const uint8_t* sig, size_t siglen, const uint8_t* mu, const uint8_t* pk) {       \
    return vorn::mldsa::LevelApi<I>::verify_extmu(sig, siglen, mu, pk);                                         \
  }                                                                                                             \
  VORN_API int P##open(uint8_t* m, size_t* mlen, const uint8_t* sm, size_t smlen, const uint8_t* ctx,          \
                       size_t ctxlen, const uint8_t* pk) {                                                      \
    return vorn::mldsa::LevelApi<I>::open(m, mlen, sm, smlen, ctx, ctxlen, pk);                                 \
  }                                                                                                             \
  VORN_API int P##sign_pre_hash(uint8_t* sig, size_t* siglen, const uint8_t* ph, size_t phlen,                 \
                                const uint8_t* ctx, size_t ctxlen, const uint8_t* rnd, const uint8_t* sk,       \
                                int hashalg) {                                                                  \
    return vorn::mldsa::LevelApi<I>::sign_pre_hash(sig, siglen, ph, phlen, ctx, ctxlen, rnd, sk, hashalg);      \
  }                                                                                                             \
  VORN_API int P##verify_pre_hash(const uint8_t* sig, size_t siglen, const uint8_t* ph, size_t phlen,          \
                                  const uint8_t* ctx, size_t ctxlen, const uint8_t* pk, int hashalg) {          \
    return vorn::mldsa::LevelApi<I>::verify_pre_hash(sig, siglen, ph, phlen, ctx, ctxlen, pk, hashalg);         \
  }                                                                                                             \
  }                                                                                                             \
  static_assert(true, "")

VORN_MLDSA_DEFINE_LEVEL_API(VORN_MLDSA_ML_DSA_44_, vorn::mldsa::kLevel44);
VORN_MLDSA_DEFINE_LEVEL_API(VORN_MLDSA_ML_DSA_65_, vorn::mldsa::kLevel65);
VORN_MLDSA_DEFINE_LEVEL_API(VORN_MLDSA_ML_DSA_87_, vorn::mldsa::kLevel87);
