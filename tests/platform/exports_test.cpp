// Linked against the shipped shared library: the services are reachable
// under their exported names.
#include <gtest/gtest.h>

#include "vorn/platform.h"

TEST(PlatformExports, CallableThroughSharedLibrary) {
  uint8_t buf[16];
  EXPECT_EQ(randombytes(buf, sizeof buf), 0);
  EXPECT_STREQ(VORN_KEM_get_version(), "1.0.0");
  EXPECT_STREQ(VORN_SLHDSA_get_platform(), "Linux");
  EXPECT_EQ(VORN_MLDSA_is_platform_supported(), 1);
  // The processor's answer, the same in every family.
  EXPECT_EQ(VORN_SLHDSA_has_avx2(), VORN_KEM_has_avx2());
#if !defined(__x86_64__)
  EXPECT_EQ(VORN_SLHDSA_has_avx2(), 0);
#endif
  EXPECT_EQ(vorn_cpu_portable_forced(), vorn_cpu_force_portable(vorn_cpu_portable_forced()));
}
