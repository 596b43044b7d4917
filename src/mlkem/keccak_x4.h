#pragma once
// The Keccak permutation of the portable ML-KEM backend: the single
// permutation of the hash layer, and a four-way form that runs the four
// states side by side in vector lanes instead of one after the other. The
// matrix and noise samplers spend most of their time in it.
#include <cstdint>

#include "hash/fips202.h"

namespace vorn::mlkem {

// Keccak-f[1600] on four consecutive 25-lane states. On x86-64 each call
// takes the AVX2 copy where the processor has it and the portable builds are
// not forced.
void keccak_f1600_x4(uint64_t s[100]) noexcept;
// The AVX2 copy (x86-64 builds only; callers check the CPU first).
void keccak_f1600_x4_avx2(uint64_t s[100]) noexcept;
// The copy for processors without AVX2 (and every non-x86 target), callable
// directly so that tests reach it on any machine.
void keccak_f1600_x4_generic(uint64_t s[100]) noexcept;

// The permutation of the AVX2 builds of both lattice engines: the AVX2
// four-way copy directly, without the per-call check.
struct Avx2Permutation {
  static void permute(uint64_t* s) noexcept { hash::keccak_f1600_portable(s); }
  static void permute_x4(uint64_t* s) noexcept { keccak_f1600_x4_avx2(s); }
};

struct RefPermutation {
  static void permute(uint64_t* s) noexcept { hash::keccak_f1600_portable(s); }
  static void permute_x4(uint64_t* s) noexcept { keccak_f1600_x4(s); }
};

}  // namespace vorn::mlkem
