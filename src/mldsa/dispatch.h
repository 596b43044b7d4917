#pragma once
// The ML-DSA family's per-level table of engine entry points. Filled by
// VORN_MLDSA_init from the CPU query; it starts out pointing at the portable
// copy so that entry points reached before init still run.
#include <cstddef>
#include <cstdint>

#include "mldsa/engine_api.h"

namespace vorn::mldsa {

struct LevelImpl {
  int (*keypair_impl)(uint8_t* pk, uint8_t* sk);
  int (*sign_impl)(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx, size_t ctxlen,
                   const uint8_t* sk);
  int (*verify_impl)(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx,
                     size_t ctxlen, const uint8_t* pk);
  int (*sign_pre_hash_impl)(uint8_t* sig, size_t* siglen, const uint8_t* ph, size_t phlen, const uint8_t* ctx,
                            size_t ctxlen, const uint8_t* rnd, const uint8_t* sk, int hashalg);
  int (*verify_pre_hash_impl)(const uint8_t* sig, size_t siglen, const uint8_t* ph, size_t phlen,
                              const uint8_t* ctx, size_t ctxlen, const uint8_t* pk, int hashalg);
  int (*keypair_internal_impl)(uint8_t* pk, uint8_t* sk, const uint8_t* seed);
  int (*sign_internal_impl)(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                            size_t prelen, const uint8_t* rnd, const uint8_t* sk, int externalmu);
  int (*sign_extmu_impl)(uint8_t* sig, size_t* siglen, const uint8_t* mu, const uint8_t* sk);
  int (*sign_concat_impl)(uint8_t* sm, size_t* smlen, const uint8_t* m, size_t mlen, const uint8_t* ctx,
                          size_t ctxlen, const uint8_t* sk);
  int (*verify_internal_impl)(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                              size_t prelen, const uint8_t* pk, int externalmu);
  int (*verify_extmu_impl)(const uint8_t* sig, size_t siglen, const uint8_t* mu, const uint8_t* pk);
  int (*open_impl)(uint8_t* m, size_t* mlen, const uint8_t* sm, size_t smlen, const uint8_t* ctx, size_t ctxlen,
                   const uint8_t* pk);
};

// A copy's table, from its level prefix (mldsa_ref44_, mldsa_neon87_, ...).
#define VORN_MLDSA_LEVEL_IMPL(prefix)                                                                        \
  ::vorn::mldsa::LevelImpl {                                                                                 \
    VORN_MLDSA_CAT(prefix, keypair), VORN_MLDSA_CAT(prefix, signature), VORN_MLDSA_CAT(prefix, verify),      \
        VORN_MLDSA_CAT(prefix, signature_pre_hash_internal), VORN_MLDSA_CAT(prefix, verify_pre_hash_internal), \
        VORN_MLDSA_CAT(prefix, keypair_internal), VORN_MLDSA_CAT(prefix, signature_internal),                \
        VORN_MLDSA_CAT(prefix, signature_extmu), VORN_MLDSA_CAT(prefix, sign),                               \
        VORN_MLDSA_CAT(prefix, verify_internal), VORN_MLDSA_CAT(prefix, verify_extmu),                       \
        VORN_MLDSA_CAT(prefix, open)                                                                         \
  }

// Level index: 0 = ML-DSA-44, 1 = ML-DSA-65, 2 = ML-DSA-87.
enum LevelIndex { kLevel44 = 0, kLevel65 = 1, kLevel87 = 2 };

// The process-wide dispatch table (written only by init).
extern LevelImpl g_mldsa_dispatch[3];

// The copy a call should run now: NEON when the CPU query reports it and
// the build carries that copy, else portable.
const LevelImpl& mldsa_backend_for_call(int level_index);

// Fills the dispatch table from the CPU query.
void mldsa_fill_dispatch();

// Engine result to family code.
inline int map_sign_result(int r) {
  if (r == 0) return 0;
  if (r == -2) return -4;
  if (r == -3) return -5;
  return -1;
}
inline int map_verify_result(int r) { return r == 0 ? 0 : -6; }

}  // namespace vorn::mldsa
