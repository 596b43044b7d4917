#pragma once
// The four-way Keccak-f[1600]: four states side by side in vector lanes
// instead of one after the other. The lattice engines' matrix and noise
// samplers and the SHAKE sets of SLH-DSA spend most of their time in it.
//
// One vector body (keccak_x4_body.h) compiled per target: a generic copy
// for every machine, and on x86-64 an AVX2 and an AVX-512 (F + VL) copy.
// On AArch64 with the SHA-3 instructions the four states go through the
// generated two-state routine twice instead.
#include <cstdint>

#include "hash/fips202.h"

namespace vorn::hash {

// Keccak-f[1600] on four consecutive 25-lane states, by the fastest copy
// the processor runs, or the generic one while the portable builds are
// forced. Checks the setting on every call.
void keccak_f1600_x4(uint64_t s[100]) noexcept;
// The copy for processors without AVX2 (and every non-x86 target), callable
// directly so that tests reach it on any machine.
void keccak_f1600_x4_generic(uint64_t s[100]) noexcept;

#if defined(__x86_64__)
// The target copies (callers check the CPU first: cpu_has_avx2,
// cpu_has_avx512 in platform/services.h).
void keccak_f1600_x4_avx2(uint64_t s[100]) noexcept;
void keccak_f1600_x4_avx512(uint64_t s[100]) noexcept;
// For code that already runs only where AVX2 is usable (the AVX2 builds of
// the engines): the AVX-512 copy where the processor and kernel support it,
// else the AVX2 copy. The choice is made once, on the first call, and does
// not follow the forced-portable setting (those builds are not chosen then).
void keccak_f1600_x4_vector(uint64_t s[100]) noexcept;
#endif

#if defined(__aarch64__)
// Two calls of the two-state SHA-3 routine (callers check cpu_has_sha3).
void keccak_f1600_x4_sha3(uint64_t s[100]) noexcept;
#endif

// Which copy keccak_f1600_x4 takes now: "AVX-512", "AVX2", "SHA-3" or
// "generic".
const char* keccak_f1600_x4_copy() noexcept;

// keccak_f1600_x4 now takes a vector copy that beats four single
// permutations (AVX2 or AVX-512 on x86-64, the SHA-3 copy on AArch64);
// false while the portable builds are forced. Callers that could batch
// their hashes four at a time ask this first.
bool keccak_x4_pays() noexcept;

#if defined(__x86_64__)
// The permutations of the AVX2 builds of both lattice engines: the best
// vector copy, without the per-call check of the portable setting.
struct VectorPermutation {
  static void permute(uint64_t* s) noexcept { keccak_f1600_portable(s); }
  static void permute_x4(uint64_t* s) noexcept { keccak_f1600_x4_vector(s); }
};
#endif

// The permutations of the portable builds: the dispatched four-way form.
struct DispatchedPermutation {
  static void permute(uint64_t* s) noexcept { keccak_f1600_portable(s); }
  static void permute_x4(uint64_t* s) noexcept { keccak_f1600_x4(s); }
};

}  // namespace vorn::hash
