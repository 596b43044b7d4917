#pragma once
// The ML-DSA family's per-level table of engine entry points: one slot per
// name of the signing list in mldsa.h, filled from a build's prefix.
#include <cstddef>
#include <cstdint>

#include "mldsa/mldsa.h"
#include "mldsa/params.h"
#include "vorn/mldsa.h"

namespace vorn::mldsa {

#define VORN_MLDSA_X_SLOT(P, S, ret, name, params, args) ret(*name) params;
struct LevelImpl {
  VORN_MLDSA_SIGN_LIST(VORN_MLDSA_X_SLOT, _, _)
};
#undef VORN_MLDSA_X_SLOT

// A build's table, from its level prefix (mldsa_ref44_, mldsa_neon87_, ...).
#define VORN_MLDSA_X_ADDRESS(P, S, ret, name, params, args) &P##name,
#define VORN_MLDSA_LEVEL_IMPL(P) \
  ::vorn::mldsa::LevelImpl { VORN_MLDSA_SIGN_LIST(VORN_MLDSA_X_ADDRESS, P, _) }

// Level index: 0 = ML-DSA-44, 1 = ML-DSA-65, 2 = ML-DSA-87.
enum LevelIndex { kLevel44 = 0, kLevel65 = 1, kLevel87 = 2 };

// The process-wide dispatch table: one of the builds' constant tables,
// chosen by init. Switching is one atomic store of the pointer, so a call
// running while another thread initialises reads a whole table, never one
// being rewritten.
const LevelImpl& mldsa_dispatch(int level_index);

// The build a call should run now: NEON when the CPU query reports it and
// the library carries that build, else portable.
const LevelImpl& mldsa_backend_for_call(int level_index);

// Fills the dispatch table from the CPU query.
void mldsa_fill_dispatch();

// Engine result to family code: every failure of a verifier is the one
// verification code; a signer's failures keep their cause.
inline int map_sign_result(int r) {
  switch (r) {
    case kOk: return VORN_MLDSA_SUCCESS;
    case kNoMemory: return VORN_MLDSA_ERROR_MEMORY_ALLOCATION;
    case kRandFail: return VORN_MLDSA_ERROR_RNG_FAILURE;
    default: return VORN_MLDSA_ERROR_GENERIC;
  }
}
inline int map_verify_result(int r) { return r == kOk ? VORN_MLDSA_SUCCESS : VORN_MLDSA_ERROR_VERIFICATION_FAILED; }

}  // namespace vorn::mldsa
