// vornprovider's ML-DSA and SLH-DSA against OpenSSL's own (default
// provider) in the same process, for every signature set of the catalogue:
// keys from one seed, byte-identical deterministic signatures, signatures
// verified across, corrupted ones refused by both, external mu.
#include <gtest/gtest.h>

#include <string>

#include "provider_suite.h"
#include "sig_util.h"

namespace vorn::provtest {
namespace {

using vorn::prov::Kind;

std::vector<const Row*> signature_rows() {
  auto rows = catalogue_rows(Kind::MLDSA);
  for (const Row* r : catalogue_rows(Kind::SLHDSA)) rows.push_back(r);
  return rows;
}

bool is_mldsa(const Row& r) { return r.kind == Kind::MLDSA; }
// The slow SLH-DSA sets get one signature per provider and case.
bool is_slow(const Row& r) { return std::string(r.name).back() == 's'; }
// Under sanitizers and emulation only the smallest of them signs at all.
bool signs_here(const Row& r) {
#ifdef VORN_TEST_SLOW_TARGET
  return !is_slow(r) || std::string(r.name) == "SLH-DSA-SHA2-128s";
#else
  (void)r;
  return true;
#endif
}

class SigInterop : public ProviderSuite<::testing::TestWithParam<const Row*>> {
 protected:
  const Row& row() const { return *GetParam(); }
  // The "seed" of key generation: xi for ML-DSA, SK.seed || SK.prf ||
  // PK.seed for SLH-DSA.
  Bytes seed(uint8_t tag) const {
    if (is_mldsa(row())) return pattern(32, tag);
    return pattern(3 * (row().security_bits / 8), tag);
  }
};

TEST_P(SigInterop, SameSeedGivesTheSameKey) {
  const Bytes s = seed(1);
  auto ours = generate_seeded(lib(), row().name, kVorn, s);
  auto theirs = generate_seeded(lib(), row().name, kDefault, s);
  ASSERT_TRUE(ours && theirs);
  EXPECT_EQ(octets(ours.get(), OSSL_PKEY_PARAM_PUB_KEY), octets(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY));
  EXPECT_EQ(octets(ours.get(), OSSL_PKEY_PARAM_PRIV_KEY), octets(theirs.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  // A seed is for one key: the next generation on a fresh context is random.
  auto other = generate_seeded(lib(), row().name, kVorn, seed(2));
  ASSERT_TRUE(other);
  EXPECT_NE(octets(ours.get(), OSSL_PKEY_PARAM_PUB_KEY), octets(other.get(), OSSL_PKEY_PARAM_PUB_KEY));
}

// For each context length and randomness choice: both providers give the
// same bytes, each verifies the other's, and one flipped bit is refused by
// both.
TEST_P(SigInterop, DeterministicAndTestEntropySignaturesAgreeByteForByte) {
  if (!signs_here(row())) GTEST_SKIP() << "slow set on a slow target";
  const Bytes s = seed(3);
  auto ours = generate_seeded(lib(), row().name, kVorn, s);
  auto theirs = generate_seeded(lib(), row().name, kDefault, s);
  ASSERT_TRUE(ours && theirs);
  const Bytes msg = pattern(100, 4);
  const size_t n = is_mldsa(row()) ? 32 : row().security_bits / 8;

  struct Case {
    const char* what;
    SigOpts opts;
  };
  std::vector<Case> cases;
  if (!is_slow(row())) {
    cases.push_back({"deterministic, empty context", {Bytes{}, 1, std::nullopt, -1, -1}});
    cases.push_back({"test entropy, raw message", {std::nullopt, -1, pattern(n, 6), 0, -1}});
  }
  cases.push_back({"test entropy, 255-byte context", {pattern(255, 5), -1, pattern(n, 7), -1, -1}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = sign(lib(), ours.get(), kVorn, msg, c.opts);
    auto b = sign(lib(), theirs.get(), kDefault, msg, c.opts);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(verify(lib(), ours.get(), kVorn, msg, *b, c.opts), 1);
    EXPECT_EQ(verify(lib(), theirs.get(), kDefault, msg, *a, c.opts), 1);
    Bytes bad = *a;
    bad[bad.size() / 2] ^= 0x10;
    EXPECT_EQ(verify(lib(), ours.get(), kVorn, msg, bad, c.opts), 0);
    EXPECT_EQ(verify(lib(), theirs.get(), kDefault, msg, bad, c.opts), 0);
    ERR_clear_error();
  }
}

// Hedged signatures (fresh randomness each) differ but verify across.
TEST_P(SigInterop, RandomisedSignaturesVerifyAcross) {
  if (is_slow(row())) GTEST_SKIP() << "covered by the fast sets";
  auto ours = generate(lib(), row().name, kVorn);
  ASSERT_TRUE(ours);
  auto pub = octets(ours.get(), OSSL_PKEY_PARAM_PUB_KEY);
  ASSERT_TRUE(pub);
  auto theirs_pub = from_pub(lib(), row().name, kDefault, *pub);
  ASSERT_TRUE(theirs_pub);
  const Bytes msg = pattern(33, 8);
  for (const Bytes& ctx : {Bytes{}, pattern(255, 9)}) {
    SigOpts o;
    o.context = ctx;
    auto a = sign(lib(), ours.get(), kVorn, msg, o);
    auto b = sign(lib(), ours.get(), kVorn, msg, o);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(verify(lib(), theirs_pub.get(), kDefault, msg, *a, o), 1);
    SigOpts other = o;
    other.context = pattern(3, 1);
    EXPECT_EQ(verify(lib(), theirs_pub.get(), kDefault, msg, *a, other), 0);
    ERR_clear_error();
  }
}

// Key bytes move between the providers through the public parameters.
TEST_P(SigInterop, KeysMoveBetweenProviders) {
  auto theirs = generate(lib(), row().name, kDefault);
  ASSERT_TRUE(theirs);
  auto priv = octets(theirs.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  auto pub = octets(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY);
  ASSERT_TRUE(priv && pub);
  OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, priv->data(), priv->size()),
                         OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub->data(), pub->size()),
                         OSSL_PARAM_construct_end()};
  auto ours = from_params(lib(), row().name, kVorn, EVP_PKEY_KEYPAIR, params);
  ASSERT_TRUE(ours);
  PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(lib(), ours.get(), kVorn));
  EXPECT_EQ(EVP_PKEY_pairwise_check(check.get()), 1);
  if (is_slow(row())) return;
  const Bytes msg = pattern(10, 1);
  auto sig = sign(lib(), ours.get(), kVorn, msg);
  ASSERT_TRUE(sig);
  EXPECT_EQ(verify(lib(), theirs.get(), kDefault, msg, *sig), 1);
}

// The AlgorithmIdentifier both providers report for the key.
TEST_P(SigInterop, AlgorithmIdMatchesOpenSsl) {
  const Bytes s = seed(11);
  auto ours = generate_seeded(lib(), row().name, kVorn, s);
  auto theirs = generate_seeded(lib(), row().name, kDefault, s);
  ASSERT_TRUE(ours && theirs);
  auto algid = [&](EVP_PKEY* key, const char* props) -> Bytes {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key, props));
    EVP_SIGNATURE* alg = EVP_SIGNATURE_fetch(lib(), row().name, props);
    Bytes der(128);
    OSSL_PARAM p[] = {OSSL_PARAM_construct_octet_string(OSSL_SIGNATURE_PARAM_ALGORITHM_ID, der.data(), der.size()),
                      OSSL_PARAM_construct_end()};
    const bool ok = EVP_PKEY_sign_message_init(ctx.get(), alg, nullptr) == 1 &&
                    EVP_PKEY_CTX_get_params(ctx.get(), p) == 1;
    EVP_SIGNATURE_free(alg);
    if (!ok) return {};
    der.resize(p[0].return_size);
    return der;
  };
  const Bytes mine = algid(ours.get(), kVorn);
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(mine, algid(theirs.get(), kDefault));
  // SEQUENCE { OID 2.16.840.1.101.3.4.3.x }, parameters absent.
  ASSERT_EQ(mine.size(), 13u);
  EXPECT_EQ(mine[0], 0x30);
  EXPECT_EQ(mine[2], 0x06);
  ASN1_OBJECT* oid = OBJ_txt2obj(row().oid, 1);
  ASSERT_NE(oid, nullptr);
  EXPECT_EQ(Bytes(OBJ_get0_data(oid), OBJ_get0_data(oid) + OBJ_length(oid)), Bytes(mine.begin() + 4, mine.end()));
  ASN1_OBJECT_free(oid);
}

INSTANTIATE_TEST_SUITE_P(Sets, SigInterop, ::testing::ValuesIn(signature_rows()),
                         [](const auto& p) { return test_name(p.param->name); });

// External mu: a signature over mu verifies as a signature over the message
// on the other side, both ways.
class MldsaMuInterop : public SigInterop {};

TEST_P(MldsaMuInterop, ExternalMuSignaturesVerifyOnTheOtherSide) {
  const Bytes s = seed(12);
  auto ours = generate_seeded(lib(), row().name, kVorn, s);
  auto theirs = generate_seeded(lib(), row().name, kDefault, s);
  ASSERT_TRUE(ours && theirs);
  const Bytes ctx = pattern(17, 2), msg = pattern(500, 3);
  const Bytes mu = mldsa_mu(*octets(ours.get(), OSSL_PKEY_PARAM_PUB_KEY), ctx, msg);
  SigOpts with_mu;
  with_mu.mu = 1;
  with_mu.deterministic = 1;
  SigOpts plain;
  plain.context = ctx;
  plain.deterministic = 1;

  auto a = sign(lib(), ours.get(), kVorn, mu, with_mu);
  auto b = sign(lib(), theirs.get(), kDefault, mu, with_mu);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(verify(lib(), theirs.get(), kDefault, msg, *a, plain), 1);
  EXPECT_EQ(verify(lib(), ours.get(), kVorn, msg, *b, plain), 1);
  EXPECT_EQ(verify(lib(), ours.get(), kVorn, mu, *b, with_mu), 1);
  // Deterministic signing of the message itself gives the very same bytes.
  auto c = sign(lib(), ours.get(), kVorn, msg, plain);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, *a);
}

INSTANTIATE_TEST_SUITE_P(Sets, MldsaMuInterop, ::testing::ValuesIn(catalogue_rows(Kind::MLDSA)),
                         [](const auto& p) { return test_name(p.param->name); });

}  // namespace
}  // namespace vorn::provtest
