/*
 * Checks the platform services of the KEM, ML-DSA and SLH-DSA families. A table of function
 * pointers lets one parameterized suite run the same checks on each family; separate tests cover
 * what differs between them or exists in some of them, such as feature texts, selection by flag
 * and the extension table. The switch that forces portable builds is state of the whole process,
 * so the test that changes it puts the former setting back. The last tests mark inputs as
 * undefined for memcheck, so that a branch on them is reported when the binary runs under it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "common/rand_failure.h"
#include "platform/ct_check.h"
#include "vorn/platform.h"

namespace {

// The three families export the same services; run every check on each.
struct Family {
  // FAMILY fills these members by position, so a new pointer must be added at the same place in
  // both.
  const char* name;
  int (*randombytes)(uint8_t*, size_t);
  int (*randombytes_test)();
  void* (*secure_alloc)(size_t);
  void (*secure_free)(void*, size_t);
  void* (*aligned_alloc)(size_t, size_t);
  void (*aligned_free)(void*);
  int (*compare)(const void*, const void*, size_t);
  const char* (*features)();
  int (*cpu_count)();
  long (*cache_line)();
  const char* (*arch)();
  int (*has_neon)();
};

#define FAMILY(P, N)                                                                                      \
  Family {                                                                                                \
    N, P##randombytes, P##randombytes_test, P##secure_alloc, P##secure_free, P##aligned_alloc,          \
        P##aligned_free, P##constant_time_compare, P##get_features, P##get_cpu_count,                    \
        P##get_cache_line_size, P##get_architecture, P##has_neon                                          \
  }

// The prefix is pasted onto each function name: VORN_KEM_ and randombytes give
// VORN_KEM_randombytes. A family that lacks one of the services therefore fails to compile.
const Family kFamilies[] = {FAMILY(VORN_KEM_, "KEM"), FAMILY(VORN_MLDSA_, "MLDSA"), FAMILY(VORN_SLHDSA_, "SLHDSA")};

class PlatformServices : public ::testing::TestWithParam<Family> {};

TEST_P(PlatformServices, RandomBytesRejectsBadArgumentsAndReportsGeneratorFailure) {
  const Family& f = GetParam();
  uint8_t buf[48] = {0};
  EXPECT_EQ(f.randombytes(nullptr, 16), -1);
  EXPECT_EQ(f.randombytes(buf, 0), -1);
  EXPECT_EQ(f.randombytes(buf, sizeof buf), 0);
  EXPECT_EQ(f.randombytes_test(), 0);
  {
    // The generator fails for as long as this object lives. The closing brace ends that, and the
    // self-test after it shows that a failure leaves no lasting state behind.
    vorn::test::RandFailure fail;
    uint8_t zero[16] = {0};
    EXPECT_EQ(f.randombytes(zero, sizeof zero), -1);
    EXPECT_EQ(f.randombytes_test(), -1);
    EXPECT_EQ(ERR_peek_error(), 0u) << "a failed draw must not leave an error queued";
  }
  EXPECT_EQ(f.randombytes_test(), 0);
}

TEST_P(PlatformServices, AllocationEdges) {
  const Family& f = GetParam();
  EXPECT_EQ(f.secure_alloc(0), nullptr);
  f.secure_free(nullptr, 10);  // must not crash
  auto* p = static_cast<uint8_t*>(f.secure_alloc(100));
  ASSERT_NE(p, nullptr);
  // The block must arrive zeroed, not merely allocated.
  for (int i = 0; i < 100; i++) EXPECT_EQ(p[i], 0);
  f.secure_free(p, 100);

  EXPECT_EQ(f.aligned_alloc(0, 64), nullptr);
  EXPECT_EQ(f.aligned_alloc(64, 0), nullptr);
  // The alignment comes first, then the size. 100 is not a multiple of 64, so the service has to
  // cope with a size that C11 aligned_alloc was not originally required to accept.
  void* a = f.aligned_alloc(64, 100);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
  f.aligned_free(a);
  f.aligned_free(nullptr);
}

TEST_P(PlatformServices, ConstantTimeCompare) {
  const Family& f = GetParam();
  uint8_t a[33], b[33];
  for (int i = 0; i < 33; i++) a[i] = b[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(f.compare(a, b, 33), 0);
  // One flipped bit at the far end, then one at the near end, must each give exactly 1; flipping
  // the same bit twice restores equality in between.
  b[32] ^= 0x80;
  EXPECT_EQ(f.compare(a, b, 33), 1);
  b[32] ^= 0x80;
  b[0] ^= 1;
  EXPECT_EQ(f.compare(a, b, 33), 1);
  EXPECT_EQ(f.compare(nullptr, b, 33), -1);
  EXPECT_EQ(f.compare(a, nullptr, 33), -1);
  EXPECT_EQ(f.compare(a, b, 0), 0);
}

TEST_P(PlatformServices, Queries) {
  const Family& f = GetParam();
  EXPECT_GE(f.cpu_count(), 1);
  EXPECT_GT(f.cache_line(), 0);
  const char* s1 = f.features();
  const char* s2 = f.features();
  // The pointers are compared, not the texts: repeated calls must hand out the same string.
  EXPECT_EQ(s1, s2);
  ASSERT_NE(s1, nullptr);
  // rfind with position 0 can match at the start alone, so a result of 0 means the text begins
  // with the word.
  EXPECT_EQ(std::string(s1).rfind("OpenSSL", 0), 0u);
  EXPECT_NE(std::string(s1).back(), ' ');
#if defined(__aarch64__)
  EXPECT_STREQ(f.arch(), "aarch64");
#else
  // Off AArch64 the real architecture is named and NEON is never claimed.
  EXPECT_STRNE(f.arch(), "aarch64");
  EXPECT_EQ(f.has_neon(), 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(Families, PlatformServices, ::testing::ValuesIn(kFamilies),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(PlatformFeatures, FamilyTexts) {
  EXPECT_STREQ(VORN_KEM_get_features(), "OpenSSL");
  EXPECT_STREQ(VORN_MLDSA_get_features(), "OpenSSL");
  std::string slh = VORN_SLHDSA_get_features();
  EXPECT_EQ(slh, VORN_SLHDSA_has_neon() ? "OpenSSL NEON SHA-NI" : "OpenSSL SHA-NI");
}

TEST(PlatformSelect, SelectsByFlag) {
  using Select = void (*)(void*, const void*, const void*, size_t, int);
  // The sweep covers the two families named here.
  for (Select sel : {VORN_KEM_constant_time_select, VORN_MLDSA_constant_time_select}) {
    uint8_t a[19], b[19], out[19];
    for (int i = 0; i < 19; i++) {
      a[i] = static_cast<uint8_t>(0xA0 + i);
      b[i] = static_cast<uint8_t>(0x10 + i);
    }
    sel(out, a, b, sizeof out, 0);
    EXPECT_EQ(std::memcmp(out, b, sizeof out), 0);
    // A flag counts as set when it is nonzero as a whole int. 0x100 has a zero low byte and
    // INT32_MIN has its top bit alone, so narrowing the flag to a byte would wrongly pick b for
    // both.
    for (int flag : {1, 7, -1, 0x100, INT32_MIN}) {
      sel(out, a, b, sizeof out, flag);
      EXPECT_EQ(std::memcmp(out, a, sizeof out), 0) << flag;
    }
    // 0x55 occurs in neither input (a holds 0xA0 to 0xB2, b 0x10 to 0x22), so a single copied byte
    // would show. A length of 0 must write nothing and a null output must simply return.
    std::memset(out, 0x55, sizeof out);
    sel(out, a, b, 0, 1);
    sel(nullptr, a, b, sizeof out, 1);
    for (uint8_t c : out) EXPECT_EQ(c, 0x55);
  }
}

TEST(PlatformCpu, ExtensionTable) {
  // Extension 1 is AVX2, 2 Advanced SIMD; both hidden while the portable
  // builds are forced (a test configuration sets VORN_FORCE_PORTABLE).
  const int active = vorn_cpu_portable_forced() ? 0 : 1;
  EXPECT_EQ(mlk_cpu_has_extension(0), 0);
  // With active 0 the expected value is 0 on any processor; with 1 it is the processor's own
  // answer.
  EXPECT_EQ(mlk_cpu_has_extension(1), VORN_KEM_has_avx2() & active);
  EXPECT_EQ(mlk_cpu_has_extension(3), 0);
  EXPECT_EQ(mlk_cpu_has_extension(2), VORN_KEM_has_neon() & active);
  EXPECT_EQ(mld_cpu_has_extension(1), VORN_MLDSA_has_avx2() & active);
  EXPECT_EQ(mld_cpu_has_extension(2), VORN_MLDSA_has_neon() & active);
  EXPECT_STREQ(mlk_cpu_get_os(), "Linux");
#if defined(__aarch64__)
  EXPECT_STREQ(mlk_cpu_get_arch(), "ARM64");
#else
  EXPECT_STRNE(mlk_cpu_get_arch(), "ARM64");
#endif
}

TEST(PlatformCpu, ForcingThePortableBuildHidesExtensionsNotTheMachine) {
  // The call returns the previous setting, which the end of the forced part puts back for the
  // tests that follow in this process.
  const int before = vorn_cpu_force_portable(1);
  EXPECT_EQ(vorn_cpu_portable_forced(), 1);
  EXPECT_EQ(mlk_cpu_has_extension(1), 0);
  EXPECT_EQ(mlk_cpu_has_extension(2), 0);
  EXPECT_EQ(mld_cpu_has_extension(1), 0);
  // has_avx2 and has_neon describe the processor, whatever runs.
  EXPECT_EQ(VORN_KEM_has_avx2(), VORN_MLDSA_has_avx2());
  EXPECT_EQ(vorn_cpu_force_portable(0), 1);
  EXPECT_EQ(mlk_cpu_has_extension(1), VORN_KEM_has_avx2());
  vorn_cpu_force_portable(before);
#if defined(__x86_64__)
  // The kernel's view of the processor agrees with cpuid + xgetbv.
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  bool listed = false;
  while (std::getline(cpuinfo, line))
    if (line.rfind("flags", 0) == 0) {
      // The spaces on both sides match avx2 as a whole word, and the added trailing space lets it
      // be found as the last flag of the line. The first processor's line is enough.
      listed = (line + " ").find(" avx2 ") != std::string::npos;
      break;
    }
  EXPECT_EQ(VORN_KEM_has_avx2(), listed ? 1 : 0);
#else
  EXPECT_EQ(VORN_KEM_has_avx2(), 0);
#endif
}

// Under memcheck the inputs are undefined; a data-dependent branch in the
// helpers would be reported and fail the run.
TEST(PlatformConstantTime, CompareAndSelectDoNotBranchOnData) {
  uint8_t a[64], b[64], out[64];
  for (int i = 0; i < 64; i++) a[i] = b[i] = static_cast<uint8_t>(i);
  // a[63] is 63, so the arrays differ in their last byte alone and the comparison has to reach it.
  b[63] = 1;
  int flag = 1;
  vorn::ct::poison(a, sizeof a);
  vorn::ct::poison(b, sizeof b);
  vorn::ct::poison(&flag, sizeof flag);
  int r = VORN_KEM_constant_time_compare(a, b, sizeof a);
  VORN_MLDSA_constant_time_select(out, a, b, sizeof out, flag);
  VORN_KEM_constant_time_select(out, a, b, sizeof out, flag);
  // The assertions below branch on these values themselves, so they must be defined again first.
  // That includes a, which memcmp reads next to out.
  vorn::ct::declassify(&r, sizeof r);
  vorn::ct::declassify(out, sizeof out);
  vorn::ct::declassify(a, sizeof a);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(std::memcmp(out, a, sizeof out), 0);
}

// Run only by the "ct" CTest entry that expects memcheck to complain: the
// early exit on the first difference is exactly the leak the check exists for.
__attribute__((noinline)) int leaky_compare(const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) return 1;
  return 0;
}

// The DISABLED_ prefix keeps GoogleTest from running this unless disabled tests are asked for, so
// an ordinary run does not meet the deliberate report.
TEST(PlatformConstantTime, DISABLED_LeakyCompareIsCaught) {
  uint8_t a[32] = {0}, b[32] = {0};
  vorn::ct::poison(a, sizeof a);
  int r = leaky_compare(a, b, sizeof a);
  vorn::ct::declassify(&r, sizeof r);
  (void)r;
}

}  // namespace
