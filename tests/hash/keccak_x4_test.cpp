// The copies of the four-way Keccak-f[1600] (generic, AVX2, AVX-512, the
// AArch64 SHA-3 copy and the dispatched entry points) against four single portable permutations and
// against each other, on random states and on states built to stress the
// rotations and the chi step: all-zero, all-ones, single bits in every lane
// position, alternating patterns and four different states side by side
// (a copy mixing up lanes of different states shows only there). A copy the
// processor lacks is skipped, and said so.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/hex.h"
#include "hash/keccak_x4.h"
#include "platform/services.h"

namespace vorn::test {
namespace {

using X4Fn = void (*)(uint64_t*) noexcept;
using State4 = std::vector<uint64_t>;

State4 random_state(uint64_t seed) {
  Bytes b = random_bytes(8 * 100, seed);
  State4 v(100);
  std::memcpy(v.data(), b.data(), 8 * 100);
  return v;
}

// The boundary states: each fills the four states differently.
std::vector<State4> boundary_states() {
  std::vector<State4> out;
  out.push_back(State4(100, 0));
  out.push_back(State4(100, ~uint64_t{0}));
  // One bit set: lane j, bit b in state j % 4 (the others zero), for bits
  // at the edges of every rotation amount.
  for (int j = 0; j < 25; j++)
    for (int b : {0, 1, 31, 32, 62, 63}) {
      State4 s(100, 0);
      s[25 * (j % 4) + j] = uint64_t{1} << b;
      out.push_back(s);
    }
  // One bit clear in an all-ones state.
  for (int j = 0; j < 25; j += 3) {
    State4 s(100, ~uint64_t{0});
    s[25 * ((j + 1) % 4) + j] ^= uint64_t{1} << (j % 64);
    out.push_back(s);
  }
  // Alternating bit patterns, a different one per state.
  State4 alt(100);
  const uint64_t pat[4] = {0x5555555555555555u, 0xaaaaaaaaaaaaaaaau, 0x0123456789abcdefu, 0xff00ff00ff00ff00u};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 25; j++) alt[25 * i + j] = pat[i] ^ (uint64_t(j) << 58);
  out.push_back(alt);
  // Three zero states beside one random one, in each position.
  for (int i = 0; i < 4; i++) {
    State4 s(100, 0), r = random_state(1000 + i);
    std::memcpy(s.data() + 25 * i, r.data() + 25 * i, 8 * 25);
    out.push_back(s);
  }
  return out;
}

State4 four_single(State4 s) {
  for (int i = 0; i < 4; i++) hash::keccak_f1600_portable(s.data() + 25 * i);
  return s;
}

struct Copy {
  const char* name;
  X4Fn fn;
  bool runs;  // the processor has what the copy needs
};

std::vector<Copy> copies() {
  std::vector<Copy> c = {{"dispatched", hash::keccak_f1600_x4, true},
                         {"generic", hash::keccak_f1600_x4_generic, true}};
#if defined(__x86_64__)
  c.push_back({"AVX2", hash::keccak_f1600_x4_avx2, platform::cpu_has_avx2() != 0});
  c.push_back({"AVX-512", hash::keccak_f1600_x4_avx512, platform::cpu_has_avx512() != 0});
  c.push_back({"vector", hash::keccak_f1600_x4_vector, platform::cpu_has_avx2() != 0});
#endif
#if defined(__aarch64__)
  c.push_back({"SHA-3", hash::keccak_f1600_x4_sha3, platform::cpu_has_sha3() != 0});
#endif
  return c;
}

class KeccakX4Copy : public ::testing::TestWithParam<Copy> {};

TEST_P(KeccakX4Copy, EqualsFourSinglePermutations) {
  const Copy& c = GetParam();
  if (!c.runs) GTEST_SKIP() << "the processor lacks what the " << c.name << " copy needs";
  // Each state chained through several permutations, so every round constant
  // and rotation meets varied lanes.
  std::vector<State4> states = boundary_states();
  for (uint64_t seed = 1; seed <= 64; seed++) states.push_back(random_state(seed));
  for (size_t k = 0; k < states.size(); k++) {
    State4 a = states[k], b = states[k];
    for (int rep = 0; rep < 3; rep++) {
      c.fn(a.data());
      b = four_single(b);
      ASSERT_EQ(a, b) << c.name << ": state " << k << ", repetition " << rep;
    }
  }
}

// Long chains from one random start: a fault hit only by rare lane values
// has many thousand chances to show, and every copy must stay in step.
TEST_P(KeccakX4Copy, LongChainMatchesGenericCopy) {
  const Copy& c = GetParam();
  if (!c.runs) GTEST_SKIP() << "the processor lacks what the " << c.name << " copy needs";
  State4 a = random_state(77), b = a;
  for (int i = 0; i < 20000; i++) {
    c.fn(a.data());
    hash::keccak_f1600_x4_generic(b.data());
  }
  EXPECT_EQ(a, b) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Copies, KeccakX4Copy, ::testing::ValuesIn(copies()),
                         [](const ::testing::TestParamInfo<Copy>& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

// The dispatched entry point takes the generic copy while the portable
// builds are forced, and names the copy it takes.
TEST(KeccakX4Dispatch, ForcedPortableTakesGenericCopy) {
  const int old = platform::set_force_portable(1);
  EXPECT_STREQ(hash::keccak_f1600_x4_copy(), "generic");
  platform::set_force_portable(0);
  const std::string now = hash::keccak_f1600_x4_copy();
#if defined(__x86_64__)
  EXPECT_EQ(now, platform::cpu_has_avx512() ? "AVX-512" : platform::cpu_has_avx2() ? "AVX2" : "generic");
#elif defined(__aarch64__)
  EXPECT_EQ(now, platform::cpu_has_sha3() ? "SHA-3" : "generic");
#else
  EXPECT_EQ(now, "generic");
#endif
  platform::set_force_portable(old);
}

// Four-lane callers (SLH-DSA over SHAKE) batch exactly when a vector copy
// runs, and never while the portable builds are forced.
TEST(KeccakX4Dispatch, PaysExactlyWhenAVectorCopyRuns) {
  const int old = platform::set_force_portable(1);
  EXPECT_FALSE(hash::keccak_x4_pays());
  platform::set_force_portable(0);
  EXPECT_EQ(hash::keccak_x4_pays(), std::string(hash::keccak_f1600_x4_copy()) != "generic");
  platform::set_force_portable(old);
}

}  // namespace
}  // namespace vorn::test
