// Behaviour that belongs to a whole process runs in child processes (see
// child_process.h): the secure heap is set up once per process, before
// first use. Object-identifier overrides: oid_override_test.cpp.
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <string>

#include "child_process.h"
#include "provider_env.h"

namespace vorn::provtest {
namespace {

constexpr const char* kSecureHeapVar = "VORN_TEST_SECURE_HEAP";

// Private key bytes made by the provider sit on OpenSSL's secure heap.
TEST(SecureHeapChild, PrivateKeysLiveOnTheSecureHeap) {
  if (std::getenv(kSecureHeapVar) == nullptr) GTEST_SKIP() << "runs only as a child of SecureHeap";
  ASSERT_EQ(CRYPTO_secure_malloc_init(1 << 18, 16), 1);
  ProviderEnv env;
  ASSERT_TRUE(env.ok());
  // Warm up the random generator, whose first use may touch the heap.
  ASSERT_TRUE(generate(env.libctx(), "ML-KEM-512", kVorn));

  for (const Level& lv : mlkem_levels()) {
    const size_t base = CRYPTO_secure_used();
    auto key = generate(env.libctx(), lv.name, kVorn);
    ASSERT_TRUE(key);
    // The expanded key (A^T, t^ and s^: k^2 + 2k polynomials of 512 bytes)
    // lies there too, beside the private key.
    const size_t k = (lv.pk - 32) / 384;
    EXPECT_GE(CRYPTO_secure_used() - base, lv.sk + (k * k + 2 * k) * 512) << lv.name << " generated";
    const size_t one = CRYPTO_secure_used() - base;

    auto imported = from_priv(env.libctx(), lv.name, kVorn, *octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY));
    ASSERT_TRUE(imported);
    EXPECT_GE(CRYPTO_secure_used() - base, one + lv.sk) << lv.name << " imported";
    // The generated key also holds its 64-byte seed there, which the
    // imported one (no seed) does not.
    EXPECT_GE(one, CRYPTO_secure_used() - base - one + 64) << lv.name << " seed";
    PkeyPtr copy(EVP_PKEY_dup(key.get()));
    ASSERT_TRUE(copy);
    EXPECT_GE(CRYPTO_secure_used() - base, one + 2 * lv.sk) << lv.name << " duplicated";

    key.reset();
    imported.reset();
    copy.reset();
    EXPECT_EQ(CRYPTO_secure_used(), base) << lv.name << " all released";
  }

  // An ML-DSA-44 key's expanded form (A^ alone is 16 polynomials of 1 KB)
  // as well, generated or imported.
  const size_t base = CRYPTO_secure_used();
  auto dsa = generate(env.libctx(), "ML-DSA-44", kVorn);
  ASSERT_TRUE(dsa);
  EXPECT_GE(CRYPTO_secure_used() - base, 2560u + 16 * 1024) << "ML-DSA-44 generated";
  const size_t one = CRYPTO_secure_used() - base;
  auto dsa_imported = from_priv(env.libctx(), "ML-DSA-44", kVorn, *octets(dsa.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  ASSERT_TRUE(dsa_imported);
  EXPECT_GE(CRYPTO_secure_used() - base, one + 2560 + 16 * 1024) << "ML-DSA-44 imported";
  dsa.reset();
  dsa_imported.reset();
  EXPECT_EQ(CRYPTO_secure_used(), base) << "ML-DSA-44 all released";
}

TEST(SecureHeap, PrivateKeysLiveOnTheSecureHeap) {
  EXPECT_EQ(run_child({std::string(kSecureHeapVar) + "=1"}, "SecureHeapChild.*"), 0);
}

}  // namespace
}  // namespace vorn::provtest
