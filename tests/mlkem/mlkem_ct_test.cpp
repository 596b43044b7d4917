// Constant-time checks, run under valgrind memcheck (label "ct"): secret
// inputs are marked undefined, so any branch or memory index that depends
// on them is reported. Only public outputs are declassified before the
// test reads them; secret outputs are never inspected here (the other
// suites check their values).
#include <gtest/gtest.h>

#include <cstdlib>

#include "mlkem/mlkem_test_util.h"
#include "platform/ct_check.h"
#include "vorn/kem.h"

namespace vorn::test {
namespace {

class MlKemConstantTime : public ::testing::TestWithParam<MlKemBuild> {};

TEST_P(MlKemConstantTime, KeyGenerationWithSecretSeed) {
  const MlKemBuild& b = GetParam();
  Bytes seed = random_bytes(64, 11 + b.level);
  const KeyPair expected = keypair_from_seed(b, seed);
  Bytes pk(b.pk_bytes), sk(b.sk_bytes);
  ct::poison(seed.data(), seed.size());
  ASSERT_EQ(b.keypair_derand(pk.data(), sk.data(), seed.data()), 0);
  ct::declassify(pk.data(), pk.size());
  EXPECT_EQ(pk, expected.pk);
  // The same with the expanded form made alongside.
  void* e = std::aligned_alloc(64, (b.expanded_bytes() + 63) / 64 * 64);
  ASSERT_NE(e, nullptr);
  Bytes pk2(b.pk_bytes);
  EXPECT_EQ(b.keypair_expanded_derand(pk2.data(), sk.data(), seed.data(), e), 0);
  ct::declassify(pk2.data(), pk2.size());
  EXPECT_EQ(pk2, expected.pk);
  std::free(e);
}

TEST_P(MlKemConstantTime, EncapsulationWithSecretCoins) {
  const MlKemBuild& b = GetParam();
  const KeyPair kp = keypair_from_seed(b, random_bytes(64, 21 + b.level));
  Bytes coins = random_bytes(32, 31 + b.level);
  Bytes expected_ct(b.ct_bytes), ss(32);
  ASSERT_EQ(b.enc_derand(expected_ct.data(), ss.data(), kp.pk.data(), coins.data()), 0);

  VORN_KEM* kem = VORN_KEM_new_by_level(b.level);
  ASSERT_NE(kem, nullptr);
  Bytes ct(b.ct_bytes);
  ct::poison(coins.data(), coins.size());
  ASSERT_EQ(VORN_KEM_encaps_derand(kem, ct.data(), ss.data(), kp.pk.data(), coins.data()), 0);
  ct::declassify(ct.data(), ct.size());
  EXPECT_EQ(ct, expected_ct);
  VORN_KEM_free(kem);
}

TEST_P(MlKemConstantTime, DecapsulationWithSecretKeyValidAndRejected) {
  const MlKemBuild& b = GetParam();
  KeyPair kp = keypair_from_seed(b, random_bytes(64, 41 + b.level));
  Bytes ct(b.ct_bytes), ss(32);
  ASSERT_EQ(b.enc_derand(ct.data(), ss.data(), kp.pk.data(), random_bytes(32, 51).data()), 0);
  Bytes bad = ct;
  bad[bad.size() / 2] ^= 0x10;

  // The whole secret key is poisoned, embedded public key included.
  ct::poison(kp.sk.data(), kp.sk.size());
  for (const Bytes* c : {&ct, &bad}) {
    Bytes out(32);
    EXPECT_EQ(VORN_KEM_decapsulate(b.level, out.data(), c->data(), kp.sk.data()), 0);
    EXPECT_EQ(b.dec(out.data(), c->data(), kp.sk.data()), 0);
  }
}

// Expansion of a secret key and decapsulation with the expanded form, in
// the instance's backend (the portable one forced for "ref").
TEST_P(MlKemConstantTime, ExpandedSecretKeyDecapsulation) {
  const MlKemBuild& b = GetParam();
  const int before = vorn_cpu_force_portable(std::string(b.backend) == "ref");
  KeyPair kp = keypair_from_seed(b, random_bytes(64, 61 + b.level));
  Bytes ct(b.ct_bytes), ss(32);
  ASSERT_EQ(b.enc_derand(ct.data(), ss.data(), kp.pk.data(), random_bytes(32, 71).data()), 0);
  Bytes bad = ct;
  bad[3] ^= 0x01;
  ct::poison(kp.sk.data(), kp.sk.size());
  VORN_KEM_EXPANDED_KEY* key = nullptr;
  ASSERT_EQ(VORN_KEM_expand_secret_key(b.level, kp.sk.data(), &key), 0);
  for (const Bytes* c : {&ct, &bad}) {
    Bytes out(32);
    EXPECT_EQ(VORN_KEM_decapsulate_expanded(key, out.data(), c->data()), 0);
  }
  VORN_KEM_expanded_key_free(key);
  vorn_cpu_force_portable(before);
}

INSTANTIATE_TEST_SUITE_P(AllLevels, MlKemConstantTime, ::testing::ValuesIn(mlkem_builds()), build_param_name);

}  // namespace
}  // namespace vorn::test
