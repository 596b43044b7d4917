// What every key management of the provider must do, run over every row of
// the catalogue: a key type joins these tests by having its catalogue row,
// and fails them when the row has no key management.
#include <gtest/gtest.h>

#include <string>

#include "provider_suite.h"

namespace vorn::provtest {
namespace {

class KeyTypeRows : public ProviderSuite<::testing::TestWithParam<const Row*>> {
 protected:
  void SetUp() override {
    ProviderSuite::SetUp();
    if (HasFatalFailure()) return;
    // Every row of the catalogue has its key management: a row without one
    // is a fault of the catalogue or of its kind, not a row to leave out.
    EVP_KEYMGMT* km = EVP_KEYMGMT_fetch(lib(), row().name, kVorn);
    ERR_clear_error();
    ASSERT_NE(km, nullptr) << row().name << " has no key management";
    EXPECT_EQ(std::string(EVP_KEYMGMT_get0_description(km)), row().keymgmt_desc);
    EVP_KEYMGMT_free(km);
  }
  const Row& row() const { return *GetParam(); }
};

// Export of the whole key pair and import into a fresh key give the same key.
PkeyPtr round_trip(OSSL_LIB_CTX* libctx, const char* name, EVP_PKEY* key, int selection) {
  OSSL_PARAM* params = nullptr;
  if (EVP_PKEY_todata(key, selection, &params) != 1) return nullptr;
  // The same selection filters both steps, so with EVP_PKEY_PUBLIC_KEY the private part is not
  // requested at export either.
  PkeyPtr out = from_params(libctx, name, kVorn, selection, params);
  OSSL_PARAM_free(params);
  return out;
}

TEST_P(KeyTypeRows, GeneratedKeysCarryTheirRow) {
  auto key = generate(lib(), row().name, kVorn);
  ASSERT_TRUE(key);
  EXPECT_TRUE(EVP_PKEY_is_a(key.get(), row().name));
  EXPECT_EQ(EVP_PKEY_get_security_bits(key.get()), row().security_bits);
  EXPECT_GT(EVP_PKEY_get_size(key.get()), 0);
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key.get(), kVorn));
  EXPECT_EQ(EVP_PKEY_check(ctx.get()), 1);

  auto other = generate(lib(), row().name, kVorn);
  ASSERT_TRUE(other);
  // EVP_PKEY_eq has negative results besides 0, so anything but 1 counts as a mismatch.
  EXPECT_NE(EVP_PKEY_eq(key.get(), other.get()), 1);
  EXPECT_EQ(EVP_PKEY_parameters_eq(key.get(), other.get()), 1);
  ERR_clear_error();
}

TEST_P(KeyTypeRows, ExportImportAndCopiesKeepTheParts) {
  auto key = generate(lib(), row().name, kVorn);
  ASSERT_TRUE(key);

  auto pair = round_trip(lib(), row().name, key.get(), EVP_PKEY_KEYPAIR);
  ASSERT_TRUE(pair);
  EXPECT_EQ(EVP_PKEY_eq(pair.get(), key.get()), 1);
  // A public-only key also equals the pair (see below), so EVP_PKEY_eq cannot prove that the
  // private part survived; the octets are compared for that.
  EXPECT_EQ(octets(pair.get(), OSSL_PKEY_PARAM_PRIV_KEY), octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY));

  auto pub = round_trip(lib(), row().name, key.get(), EVP_PKEY_PUBLIC_KEY);
  ASSERT_TRUE(pub);
  EXPECT_EQ(EVP_PKEY_eq(pub.get(), key.get()), 1);
  EXPECT_FALSE(octets(pub.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  PkeyCtxPtr pctx(EVP_PKEY_CTX_new_from_pkey(lib(), pub.get(), kVorn));
  EXPECT_EQ(EVP_PKEY_public_check(pctx.get()), 1);
  EXPECT_NE(EVP_PKEY_private_check(pctx.get()), 1);

  PkeyPtr copy(EVP_PKEY_dup(key.get()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(EVP_PKEY_eq(copy.get(), key.get()), 1);
  EXPECT_EQ(octets(copy.get(), OSSL_PKEY_PARAM_PRIV_KEY), octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  key.reset();  // the copy owns its own parts
  PkeyCtxPtr cctx(EVP_PKEY_CTX_new_from_pkey(lib(), copy.get(), kVorn));
  EXPECT_EQ(EVP_PKEY_pairwise_check(cctx.get()), 1);

  PkeyPtr pub_copy(EVP_PKEY_dup(pub.get()));
  ASSERT_TRUE(pub_copy);
  EXPECT_FALSE(octets(pub_copy.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  EXPECT_EQ(EVP_PKEY_eq(pub_copy.get(), copy.get()), 1);
  ERR_clear_error();
}

// Keys of different rows never match, even of one kind.
TEST_P(KeyTypeRows, KeysOfAnotherRowNeverMatch) {
  const Row* other_row = nullptr;
  for (const Row* r : catalogue_rows(row().kind))
    if (r != GetParam()) {
      other_row = r;
      break;
    }
  if (other_row == nullptr) GTEST_SKIP() << "only row of its kind";
  auto key = generate(lib(), row().name, kVorn);
  auto other = generate(lib(), other_row->name, kVorn);
  ASSERT_TRUE(other) << other_row->name << " has no key management";
  ASSERT_TRUE(key);
  EXPECT_NE(EVP_PKEY_eq(key.get(), other.get()), 1);
  EXPECT_NE(EVP_PKEY_parameters_eq(key.get(), other.get()), 1);
  ERR_clear_error();
}

INSTANTIATE_TEST_SUITE_P(Catalogue, KeyTypeRows, ::testing::ValuesIn(catalogue_rows()),
                         [](const auto& p) { return test_name(p.param->name); });

}  // namespace
}  // namespace vorn::provtest
