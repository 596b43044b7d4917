// Constant-time checks, run under valgrind memcheck (label "ct"): the key
// seed, the secret key and the signing randomness are marked undefined, so
// any branch or memory index that depends on them is reported. The library
// itself declares public only what FIPS 204 lets leak (rejection decisions
// and the hint count) and what it publishes (rho, the accepted signature).
// Outputs are declassified before the test compares them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "mldsa/mldsa_test_util.h"
#include "platform/ct_check.h"
#include "vorn/mldsa.h"

namespace vorn::test {
namespace {

class MlDsaConstantTime : public ::testing::TestWithParam<MlDsaBuild> {};

TEST_P(MlDsaConstantTime, KeyGenerationWithSecretSeed) {
  const MlDsaBuild& b = GetParam();
  Bytes seed = random_bytes(32, 61 + b.level);
  const KeyPair expected = keypair_from_seed(b, seed);
  Bytes pk(b.pk_bytes), sk(b.sk_bytes);
  ct::poison(seed.data(), seed.size());
  ASSERT_EQ(b.impl.keypair_internal(pk.data(), sk.data(), seed.data()), 0);
  ct::declassify(pk.data(), pk.size());
  ct::declassify(sk.data(), sk.size());
  EXPECT_EQ(pk, expected.pk);
  EXPECT_EQ(sk, expected.sk);
}

TEST_P(MlDsaConstantTime, SigningWithSecretKeyAndRandomness) {
  const MlDsaBuild& b = GetParam();
  KeyPair kp = keypair_from_seed(b, random_bytes(32, 71 + b.level));
  const Bytes msg = random_bytes(64, 72), ctx = random_bytes(9, 73);
  Bytes rnd = random_bytes(32, 74);
  // Several messages so that the loop takes rejected attempts too.
  for (int i = 0; i < 3; i++) {
    Bytes m = msg;
    m[0] = static_cast<uint8_t>(i);
    const Bytes expected = sign_pure(b, kp.sk, m, ctx, rnd);
    const Bytes pre = pure_mprime({}, ctx);
    Bytes sig(b.sig_bytes);
    size_t siglen = 0;
    ct::poison(kp.sk.data(), kp.sk.size());
    ct::poison(rnd.data(), rnd.size());
    const int r = b.impl.signature_internal(sig.data(), &siglen, m.data(), m.size(), pre.data(), pre.size(),
                                            rnd.data(), kp.sk.data(), 0);
    ct::declassify(kp.sk.data(), kp.sk.size());
    ct::declassify(rnd.data(), rnd.size());
    ASSERT_EQ(r, 0);
    ct::declassify(sig.data(), sig.size());
    EXPECT_EQ(sig, expected);
  }

  // External mu and pre-hash through the family interface.
  VORN_MLDSA* obj = VORN_MLDSA_new(b.name);
  ASSERT_NE(obj, nullptr);
  const Bytes mu = random_bytes(64, 75), ph = random_bytes(64, 76);
  Bytes sig(b.sig_bytes);
  size_t siglen = sig.size();
  ct::poison(kp.sk.data(), kp.sk.size());
  ct::poison(rnd.data(), rnd.size());
  const int r1 = VORN_MLDSA_sign_internal(obj, sig.data(), &siglen, mu.data(), 64, nullptr, 0, rnd.data(),
                                          kp.sk.data(), 1);
  const int r2 = VORN_MLDSA_sign_pre_hash_internal(obj, sig.data(), &siglen, ph.data(), 64, ctx.data(), ctx.size(),
                                                   rnd.data(), kp.sk.data(), 4);
  ct::declassify(kp.sk.data(), kp.sk.size());
  ct::declassify(rnd.data(), rnd.size());
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(r2, 0);
  ct::declassify(sig.data(), sig.size());
  EXPECT_EQ(VORN_MLDSA_verify_pre_hash_internal(obj, sig.data(), siglen, ph.data(), 64, ctx.data(), ctx.size(),
                                                kp.pk.data(), 4),
            0);
  VORN_MLDSA_free(obj);
}

// Expansion of a secret key (with its consistency check) and signing from
// the expanded form; the form stays secret between the two.
TEST_P(MlDsaConstantTime, ExpandingAndSigningWithAnExpandedSecretKey) {
  const MlDsaBuild& b = GetParam();
  KeyPair kp = keypair_from_seed(b, random_bytes(32, 81 + b.level));
  const Bytes m = random_bytes(64, 82), ctx = random_bytes(5, 83);
  Bytes rnd = random_bytes(32, 84);
  Bytes pre(2 + ctx.size(), 0);
  pre[1] = static_cast<uint8_t>(ctx.size());
  std::memcpy(pre.data() + 2, ctx.data(), ctx.size());
  Bytes expected(b.sig_bytes);
  size_t explen = 0;
  ASSERT_EQ(b.impl.signature_internal(expected.data(), &explen, m.data(), m.size(), pre.data(), pre.size(),
                                      rnd.data(), kp.sk.data(), 0),
            0);
  const size_t n = b.impl.expanded_bytes(1);
  void* e = std::aligned_alloc(64, (n + 63) / 64 * 64);
  ASSERT_NE(e, nullptr);
  ct::poison(kp.sk.data(), kp.sk.size());
  ct::poison(rnd.data(), rnd.size());
  const int r1 = b.impl.expand_sk(e, kp.sk.data());
  Bytes sig(b.sig_bytes);
  size_t siglen = 0;
  const int r2 = b.impl.signature_expanded_internal(sig.data(), &siglen, m.data(), m.size(), pre.data(), pre.size(),
                                                    rnd.data(), e, 0);
  ct::declassify(kp.sk.data(), kp.sk.size());
  ct::declassify(rnd.data(), rnd.size());
  ct::declassify(sig.data(), sig.size());
  std::free(e);
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(r2, 0);
  EXPECT_EQ(sig, expected);
}

INSTANTIATE_TEST_SUITE_P(AllLevels, MlDsaConstantTime, ::testing::ValuesIn(mldsa_builds()), build_param_name);

}  // namespace
}  // namespace vorn::test
