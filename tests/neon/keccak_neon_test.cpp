// The AArch64 Keccak permutations against the portable one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "hash/aarch64/keccak_neon.h"
#include "hash/fips202.h"
#include "platform/services.h"
#include "vorn/sha3.h"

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

// ------------------------------------------- every form, SHA-3 ones included

// A permutation form: `states` consecutive states permuted in place.
struct Form {
  const char* name;
  void (*fn)(uint64_t* s);
  int states;
  bool sha3;  // needs the SHA-3 instructions
};

const Form kForms[] = {
    {"scalar", [](uint64_t* s) { vorn_keccak_f1600_x1_scalar(s, vorn::hash::kKeccakRoundConstants); }, 1, false},
    {"hybrid", [](uint64_t* s) { vorn_keccak_f1600_x4_hybrid(s, vorn::hash::kKeccakRoundConstants); }, 4, false},
    {"sha3_x1", [](uint64_t* s) { vorn_keccak_f1600_x1_sha3(s, vorn::hash::kKeccakRoundConstants); }, 1, true},
    {"sha3_x2", [](uint64_t* s) { vorn_keccak_f1600_x2_sha3(s, vorn::hash::kKeccakRoundConstants); }, 2, true},
    // What the NEON builds call: one of the above, by the processor.
    {"engine_x1", [](uint64_t* s) { vorn::hash::NeonPermutation::permute(s); }, 1, false},
    {"engine_x4", [](uint64_t* s) { vorn::hash::NeonPermutation::permute_x4(s); }, 4, false},
    // The byte-state permutation of SHA-3 and SLH-DSA: the SHA-3 routine
    // where the processor has it, and the portable one while forced.
    {"byte_state", [](uint64_t* s) { keccak_f1600(s); }, 1, false},
    {"byte_state_forced",
     [](uint64_t* s) {
       const int was = vorn::platform::set_force_portable(1);
       keccak_f1600(s);
       vorn::platform::set_force_portable(was);
     },
     1, false},
};

void PrintTo(const Form& f, std::ostream* os) { *os << f.name; }

class KeccakForm : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    if (GetParam().sha3 && !vorn::platform::cpu_has_sha3())
      GTEST_SKIP() << "this processor lacks the SHA-3 instructions";
  }
};

// States that stress the rotations and chi: zero, all ones, one bit set at
// the edges of a lane in every lane position, then random ones; each of the
// form's states gets a different one, so lanes mixed up between states
// show. Lanes past the form's states must stay untouched.
TEST_P(KeccakForm, EqualsSinglePortablePermutations) {
  const Form& f = GetParam();
  const int n = f.states;
  std::vector<std::vector<uint64_t>> starts;
  starts.push_back(std::vector<uint64_t>(25 * n, 0));
  starts.push_back(std::vector<uint64_t>(25 * n, ~uint64_t{0}));
  for (int j = 0; j < 25; j++)
    for (int b : {0, 1, 63}) {
      std::vector<uint64_t> v(25 * n, 0);
      v[25 * (j % n) + j] = uint64_t{1} << b;
      starts.push_back(v);
    }
  std::mt19937_64 g(21);
  for (int t = 0; t < 40; t++) {
    std::vector<uint64_t> v(25 * n);
    for (auto& x : v) x = g();
    starts.push_back(v);
  }
  constexpr uint64_t kGuard = 0xA5A5A5A5A5A5A5A5ULL;
  for (size_t k = 0; k < starts.size(); k++) {
    std::vector<uint64_t> got(starts[k]), want(starts[k]);
    got.resize(25 * n + 25, kGuard);
    for (int rep = 0; rep < 3; rep++) {
      f.fn(got.data());
      for (int i = 0; i < n; i++) vorn::hash::keccak_f1600_portable(want.data() + 25 * i);
      ASSERT_EQ(0, std::memcmp(got.data(), want.data(), 8 * want.size())) << f.name << ": start " << k << ", rep " << rep;
      for (int i = 25 * n; i < 25 * n + 25; i++) ASSERT_EQ(got[i], kGuard) << f.name << " wrote lane " << i;
    }
  }
  // Keccak-f[1600] of the zero state, lane 0.
  std::vector<uint64_t> z(25 * n, 0);
  f.fn(z.data());
  for (int i = 0; i < n; i++) EXPECT_EQ(z[25 * i], 0xF1258F7940E1DDE7ULL) << f.name << " state " << i;
}

// The forms use every vector register; the callee-saved low halves
// (d8-d15) and general-purpose registers must come back intact. Values the
// compiler keeps live across the calls must survive a long chain of calls.
TEST_P(KeccakForm, PreservesCallerState) {
  const Form& f = GetParam();
  std::vector<uint64_t> s(100, 0), r(100, 0);
  volatile uint64_t seed = 0x0123456789ABCDEFULL;
  volatile double dseed = 1.5;
  uint64_t v0 = seed, v1 = seed * 3, v2 = seed * 5;
  double d0 = dseed, d1 = dseed * 2, d2 = dseed * 3, d3 = dseed * 4, d4 = dseed * 5, d5 = dseed * 6;
  for (int i = 0; i < 8; i++) {
    f.fn(s.data());
    v0 += v1 ^ s[i];
    v1 += v2;
    v2 += v0;
    d0 += d1;
    d1 += d2;
    d2 += d3;
    d3 += d4;
    d4 += d5;
    d5 += d0;
  }
  uint64_t w0 = seed, w1 = seed * 3, w2 = seed * 5;
  double e0 = dseed, e1 = dseed * 2, e2 = dseed * 3, e3 = dseed * 4, e4 = dseed * 5, e5 = dseed * 6;
  for (int i = 0; i < 8; i++) {
    for (int j = 0; j < f.states; j++) vorn::hash::keccak_f1600_portable(r.data() + 25 * j);
    w0 += w1 ^ r[i];
    w1 += w2;
    w2 += w0;
    e0 += e1;
    e1 += e2;
    e2 += e3;
    e3 += e4;
    e4 += e5;
    e5 += e0;
  }
  EXPECT_EQ(v0 ^ v1 ^ v2, w0 ^ w1 ^ w2) << f.name;
  EXPECT_EQ(d0 + d1 + d2 + d3 + d4 + d5, e0 + e1 + e2 + e3 + e4 + e5) << f.name;
}

INSTANTIATE_TEST_SUITE_P(Forms, KeccakForm, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& i) { return std::string(i.param.name); });

// The test configuration runs this suite on emulated processors with and
// without the SHA-3 instructions and says which (VORN_EXPECT_SHA3=1 or 0),
// so a model that silently lost them cannot leave the SHA-3 forms unrun.
TEST(KeccakNeonSelection, DetectionMatchesTheEmulatedProcessor) {
  const char* want = std::getenv("VORN_EXPECT_SHA3");
  if (want == nullptr || want[0] == '\0') GTEST_SKIP() << "VORN_EXPECT_SHA3 not set";
  EXPECT_EQ(vorn::platform::cpu_has_sha3(), std::string(want) == "1" ? 1 : 0);
}

}  // namespace
