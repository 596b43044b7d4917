// The roads the TLS stack takes with an ML-KEM group: the server makes a
// key of the group by parameter generation, sets the client's share as
// "encoded-pub-key" and encapsulates; the client generates a key pair and
// decapsulates. Parameter generation must give a key of the level and no
// key material (a key pair made there would only be thrown away).
#include <gtest/gtest.h>

#include "provider_suite.h"

namespace vorn::provtest {
namespace {

class MlKemTlsFlow : public ProviderSuite<::testing::TestWithParam<Level>> {
 protected:

  // As the TLS stack does it: paramgen with the group name.
  PkeyPtr paramgen(const char* props) const {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), GetParam().name, props));
    EVP_PKEY* pkey = nullptr;
    if (!ctx || EVP_PKEY_paramgen_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_group_name(ctx.get(), GetParam().name) <= 0 || EVP_PKEY_paramgen(ctx.get(), &pkey) <= 0)
      return nullptr;
    return PkeyPtr(pkey);
  }
};

TEST_P(MlKemTlsFlow, ParameterGenerationGivesAnEmptyKeyOfTheLevel) {
  PkeyPtr key = paramgen(kVorn);
  ASSERT_TRUE(key);
  EXPECT_TRUE(EVP_PKEY_is_a(key.get(), GetParam().name));
  EXPECT_EQ(EVP_PKEY_get_security_bits(key.get()), GetParam().bits);
  // Nothing to export, encapsulate to or decapsulate with.
  EXPECT_FALSE(octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY));
  EXPECT_FALSE(octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  EXPECT_FALSE(encapsulate(lib(), key.get(), kVorn));
  EXPECT_FALSE(decapsulate(lib(), key.get(), kVorn, Bytes(GetParam().ct)));
  ERR_clear_error();
}

TEST_P(MlKemTlsFlow, ServerShareThroughEncodedPublicKeyCrossesBothProviders) {
  // Each provider as the server, the other one as the client.
  for (const auto& [server, client] : {std::pair{kVorn, kDefault}, std::pair{kDefault, kVorn}}) {
    SCOPED_TRACE(server);
    PkeyPtr client_key = generate(lib(), GetParam().name, client);
    ASSERT_TRUE(client_key);
    unsigned char* share = nullptr;
    const size_t share_len = EVP_PKEY_get1_encoded_public_key(client_key.get(), &share);
    ASSERT_EQ(share_len, GetParam().pk);
    PkeyPtr server_key = paramgen(server);
    ASSERT_TRUE(server_key);
    ASSERT_EQ(EVP_PKEY_set1_encoded_public_key(server_key.get(), share, share_len), 1);
    OPENSSL_free(share);
    auto enc = encapsulate(lib(), server_key.get(), server);
    ASSERT_TRUE(enc);
    EXPECT_EQ(enc->ct.size(), GetParam().ct);
    auto ss = decapsulate(lib(), client_key.get(), client, enc->ct);
    ASSERT_TRUE(ss);
    EXPECT_EQ(*ss, enc->ss);
  }
}

// What OpenSSL's own code asks of an ML-KEM key management (its TLS stack
// passes an empty group to parameter generation; its hybrid groups import
// their ML-KEM half with a private selection and a public key alone): each
// call must come out on vornprovider as on the default provider.
TEST_P(MlKemTlsFlow, AnswersOpenSslsOwnCallsAsTheDefaultProviderDoes) {
  char empty[] = "";
  PkeyCtxPtr gctx(EVP_PKEY_CTX_new_from_name(lib(), GetParam().name, kVorn));
  ASSERT_TRUE(gctx);
  ASSERT_EQ(EVP_PKEY_paramgen_init(gctx.get()), 1);
  OSSL_PARAM group[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, empty, 0),
                        OSSL_PARAM_construct_end()};
  EXPECT_EQ(EVP_PKEY_CTX_set_params(gctx.get(), group), 1);
  EVP_PKEY* made = nullptr;
  ASSERT_EQ(EVP_PKEY_paramgen(gctx.get(), &made), 1);
  EVP_PKEY_free(made);

  auto key = generate(lib(), GetParam().name, kDefault);
  ASSERT_TRUE(key);
  Bytes pub = *octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
  Bytes priv = *octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  auto param = [](const char* name, Bytes& b) { return OSSL_PARAM_construct_octet_string(name, b.data(), b.size()); };
  struct Case {
    const char* what;
    int selection;
    bool with_pub, with_priv;
  };
  const Case cases[] = {
      {"private selection, public key alone", OSSL_KEYMGMT_SELECT_PRIVATE_KEY | OSSL_KEYMGMT_SELECT_DOMAIN_PARAMETERS,
       true, false},
      {"private selection, both parts", OSSL_KEYMGMT_SELECT_PRIVATE_KEY, true, true},
      {"public selection, both parts", OSSL_KEYMGMT_SELECT_PUBLIC_KEY, true, true},
      {"public selection, private key alone", OSSL_KEYMGMT_SELECT_PUBLIC_KEY, false, true},
      {"domain selection, both parts", OSSL_KEYMGMT_SELECT_DOMAIN_PARAMETERS, true, true},
      {"key pair, private key alone", EVP_PKEY_KEYPAIR, false, true},
  };
  for (const Case& c : cases) {
    OSSL_PARAM params[3];
    size_t n = 0;
    if (c.with_pub) params[n++] = param(OSSL_PKEY_PARAM_PUB_KEY, pub);
    if (c.with_priv) params[n++] = param(OSSL_PKEY_PARAM_PRIV_KEY, priv);
    params[n] = OSSL_PARAM_construct_end();
    PkeyPtr theirs = from_params(lib(), GetParam().name, kDefault, c.selection, params);
    PkeyPtr ours = from_params(lib(), GetParam().name, kVorn, c.selection, params);
    ASSERT_EQ(static_cast<bool>(ours), static_cast<bool>(theirs)) << c.what;
    if (!ours) continue;
    EXPECT_EQ(octets(ours.get(), OSSL_PKEY_PARAM_PUB_KEY), octets(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY)) << c.what;
    EXPECT_EQ(octets(ours.get(), OSSL_PKEY_PARAM_PRIV_KEY), octets(theirs.get(), OSSL_PKEY_PARAM_PRIV_KEY)) << c.what;
  }
  ERR_clear_error();
}

INSTANTIATE_TEST_SUITE_P(Levels, MlKemTlsFlow, ::testing::ValuesIn(mlkem_levels()),
                         [](const auto& p) { return test_name(p.param.name); });

}  // namespace
}  // namespace vorn::provtest
