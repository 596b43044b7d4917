// vornprovider against OpenSSL's own ML-KEM (the default provider) in one
// library context: keys cross in both directions and both sides compute the
// same secrets, including implicit rejection and seeded encapsulation.
#include <gtest/gtest.h>

#include "provider_suite.h"

namespace vorn::provtest {
namespace {

class MlKemInterop : public ProviderSuite<::testing::TestWithParam<Level>> {
 protected:
  const char* name() const { return GetParam().name; }
};

TEST_P(MlKemInterop, VornKeyToOpenSslEncapsulation) {
  auto ours = generate(lib(), name(), kVorn);
  ASSERT_TRUE(ours);
  auto theirs = from_pub(lib(), name(), kDefault, *octets(ours.get(), OSSL_PKEY_PARAM_PUB_KEY));
  ASSERT_TRUE(theirs);
  for (int i = 0; i < 4; i++) {
    auto enc = encapsulate(lib(), theirs.get(), kDefault);
    ASSERT_TRUE(enc);
    EXPECT_EQ(decapsulate(lib(), ours.get(), kVorn, enc->ct), enc->ss);
  }
}

TEST_P(MlKemInterop, OpenSslKeyToVornEncapsulation) {
  auto theirs = generate(lib(), name(), kDefault);
  ASSERT_TRUE(theirs);
  auto ours = from_pub(lib(), name(), kVorn, *octets(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY));
  ASSERT_TRUE(ours);
  for (int i = 0; i < 4; i++) {
    auto enc = encapsulate(lib(), ours.get(), kVorn);
    ASSERT_TRUE(enc);
    EXPECT_EQ(decapsulate(lib(), theirs.get(), kDefault, enc->ct), enc->ss);
  }
}

// The same private key bytes on both sides: identical results for genuine
// ciphertexts and for corrupted ones (implicit rejection).
TEST_P(MlKemInterop, SamePrivateKeyDecapsulatesAlike) {
  auto theirs = generate(lib(), name(), kDefault);
  ASSERT_TRUE(theirs);
  const Bytes priv = *octets(theirs.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  auto ours = from_priv(lib(), name(), kVorn, priv);
  ASSERT_TRUE(ours);
  // The public key derived from the private key is OpenSSL's.
  EXPECT_EQ(octets(ours.get(), OSSL_PKEY_PARAM_PUB_KEY), octets(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY));

  auto enc = encapsulate(lib(), theirs.get(), kDefault);
  ASSERT_TRUE(enc);
  EXPECT_EQ(decapsulate(lib(), ours.get(), kVorn, enc->ct), enc->ss);

  for (size_t pos : {size_t{0}, enc->ct.size() / 2, enc->ct.size() - 1}) {
    Bytes bad = enc->ct;
    bad[pos] ^= 0x01;
    auto a = decapsulate(lib(), ours.get(), kVorn, bad);
    auto b = decapsulate(lib(), theirs.get(), kDefault, bad);
    ASSERT_TRUE(a && b) << pos;
    EXPECT_EQ(*a, *b) << pos;
    EXPECT_NE(*a, enc->ss) << pos;
  }
}

// Our private key in OpenSSL's hands, the other way round.
TEST_P(MlKemInterop, VornPrivateKeyImportsIntoOpenSsl) {
  auto ours = generate(lib(), name(), kVorn);
  ASSERT_TRUE(ours);
  auto theirs = from_priv(lib(), name(), kDefault, *octets(ours.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  ASSERT_TRUE(theirs);
  auto enc = encapsulate(lib(), ours.get(), kVorn);
  ASSERT_TRUE(enc);
  EXPECT_EQ(decapsulate(lib(), theirs.get(), kDefault, enc->ct), enc->ss);
}

// With the same seed "ikme", both encapsulations are byte-identical.
TEST_P(MlKemInterop, SeededEncapsulationMatchesOpenSsl) {
  auto theirs = generate(lib(), name(), kDefault);
  ASSERT_TRUE(theirs);
  auto ours = from_pub(lib(), name(), kVorn, *octets(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY));
  ASSERT_TRUE(ours);
  for (uint8_t s = 0; s < 3; s++) {
    const Bytes seed = pattern(32, s);
    auto a = encapsulate(lib(), ours.get(), kVorn, &seed);
    auto b = encapsulate(lib(), theirs.get(), kDefault, &seed);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->ct, b->ct);
    EXPECT_EQ(a->ss, b->ss);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, MlKemInterop, ::testing::ValuesIn(mlkem_levels()),
                         [](const auto& p) { return test_name(p.param.name); });

}  // namespace
}  // namespace vorn::provtest
