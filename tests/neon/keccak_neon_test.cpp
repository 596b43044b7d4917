// The AArch64 Keccak permutations against the portable one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "hash/aarch64/keccak_neon.h"
#include "hash/fips202.h"

namespace {

// Runs the assembly Keccak-f[1600] routines and the portable permutation on identical seeded
// inputs and requires bit-identical states. The single-state and four-state routines are compared
// with the portable code, the two name prefixes are compared with each other, and a last test
// interleaves calls with live integer and floating-point values. States are plain arrays of 25
// words, permuted in place, so each test keeps a second copy for the other side.
TEST(KeccakNeon, SingleStateMatchesPortableOnRandomStates) {
  std::mt19937_64 g(11);
  for (int t = 0; t < 200; t++) {
    alignas(32) uint64_t s[25], r[25];
    for (int i = 0; i < 25; i++) s[i] = r[i] = t == 0 ? 0 : g();
    mlkem_neon_keccak_f1600_x1_scalar_asm(s, mlkem_neon_keccakf1600_round_constants);
    vorn::hash::keccak_f1600_portable(r);
    ASSERT_EQ(0, std::memcmp(s, r, sizeof s)) << "state " << t;
    if (t == 0) {
      // Agreement alone would miss an error shared by both sides, so the zero state is also pinned
      // to a known answer.
      EXPECT_EQ(s[0], 0xF1258F7940E1DDE7ULL);  // Keccak-f[1600] of the zero state
    }
  }
}

TEST(KeccakNeon, FourWayEqualsFourSinglePermutations) {
  std::mt19937_64 g(12);
  for (int t = 0; t < 100; t++) {
    alignas(32) uint64_t s[100], r[100];
    for (int i = 0; i < 100; i++) s[i] = r[i] = g();
    mlkem_neon_keccak_f1600_x4_v8a_scalar_hybrid_asm(s, mlkem_neon_keccakf1600_round_constants);
    // The four states lie one after another, so state i occupies words 25*i to 25*i+24.
    for (int i = 0; i < 4; i++) vorn::hash::keccak_f1600_portable(r + 25 * i);
    ASSERT_EQ(0, std::memcmp(s, r, sizeof s)) << "states " << t;
  }
}

TEST(KeccakNeon, BothEnginesNamesRunTheSameRoutines) {
  std::mt19937_64 g(13);
  alignas(32) uint64_t a[100], b[100];
  for (int i = 0; i < 100; i++) a[i] = b[i] = g();
  mlkem_neon_keccak_f1600_x4_v8a_scalar_hybrid_asm(a, mlkem_neon_keccakf1600_round_constants);
  mldsa_neon_keccak_f1600_x4_v8a_scalar_hybrid_asm(b, mldsa_neon_keccakf1600_round_constants);
  EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
  // The single-state call permutes words 0 to 24, yet the comparison spans all 100, so a stray
  // write into the other states would show.
  mlkem_neon_keccak_f1600_x1_scalar_asm(a, mlkem_neon_keccakf1600_round_constants);
  mldsa_neon_keccak_f1600_x1_scalar_asm(b, mldsa_neon_keccakf1600_round_constants);
  EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
  // 192 bytes are the 24 round constants of 8 bytes each.
  EXPECT_EQ(0, std::memcmp(mlkem_neon_keccakf1600_round_constants, vorn::hash::kKeccakRoundConstants, 192));
  EXPECT_EQ(0, std::memcmp(mldsa_neon_keccakf1600_round_constants, vorn::hash::kKeccakRoundConstants, 192));
}

// The routines use every general-purpose and several vector registers; the
// callee-saved ones must come back intact. Values the compiler keeps live
// across the calls (in callee-saved registers at this optimisation level)
// must survive a long chain of calls.
TEST(KeccakNeon, PreservesCallerState) {
  alignas(32) uint64_t s[100] = {};
  // The volatile read keeps the compiler from folding the integer chain into constants.
  volatile uint64_t seed = 0x0123456789ABCDEFULL;
  uint64_t v0 = seed, v1 = seed * 3, v2 = seed * 5, v3 = seed * 7, v4 = seed * 11, v5 = seed * 13;
  double d0 = 1.5, d1 = 2.5, d2 = 3.5, d3 = 4.5;
  for (int i = 0; i < 8; i++) {
    mlkem_neon_keccak_f1600_x4_v8a_scalar_hybrid_asm(s, mlkem_neon_keccakf1600_round_constants);
    mlkem_neon_keccak_f1600_x1_scalar_asm(s, mlkem_neon_keccakf1600_round_constants);
    v0 += v1 ^ s[i];
    v1 += v2;
    v2 += v3;
    v3 += v4;
    v4 += v5;
    v5 += v0;
    // The doubles stay small multiples of 0.5, so the sums are exact and can be compared for
    // equality.
    d0 += d1;
    d1 += d2;
    d2 += d3;
    d3 += d0;
  }
  // Same computation without the calls in between, permuting separately.
  alignas(32) uint64_t r[100] = {};
  uint64_t w0 = seed, w1 = seed * 3, w2 = seed * 5, w3 = seed * 7, w4 = seed * 11, w5 = seed * 13;
  double e0 = 1.5, e1 = 2.5, e2 = 3.5, e3 = 4.5;
  for (int i = 0; i < 8; i++) {
    for (int j = 0; j < 4; j++) vorn::hash::keccak_f1600_portable(r + 25 * j);
    // The first state is permuted a second time, matching the four-way call followed by the single
    // call above.
    vorn::hash::keccak_f1600_portable(r);
    w0 += w1 ^ r[i];
    w1 += w2;
    w2 += w3;
    w3 += w4;
    w4 += w5;
    w5 += w0;
    e0 += e1;
    e1 += e2;
    e2 += e3;
    e3 += e0;
  }
  EXPECT_EQ(v0 ^ v1 ^ v2 ^ v3 ^ v4 ^ v5, w0 ^ w1 ^ w2 ^ w3 ^ w4 ^ w5);
  EXPECT_EQ(d0 + d1 + d2 + d3, e0 + e1 + e2 + e3);
}

}  // namespace
