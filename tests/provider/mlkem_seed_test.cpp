// ML-KEM keys from seeds: generation with a 64-byte seed d || z and import
// of a seed, against OpenSSL's default provider and the ACVP key-generation
// vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/vectors.h"
#include "provider_suite.h"

namespace vorn::provtest {
namespace {

// Parameterised by Level, so each TEST_P on it runs once for every entry of mlkem_levels().
class MlKemSeed : public ProviderSuite<::testing::TestWithParam<Level>> {};

// Generation with "seed" set after keygen-init; NULL when refused.
PkeyPtr generate_from_seed(OSSL_LIB_CTX* libctx, const char* alg, const char* props, const Bytes& seed) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(libctx, alg, props));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1) return nullptr;
  // The parameter holds a pointer to the seed's bytes, not a copy, so seed must outlive the calls
  // below; the const_cast is there because the constructor takes a non-const pointer.
  OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_ML_KEM_SEED,
                                                           const_cast<uint8_t*>(seed.data()), seed.size()),
                         OSSL_PARAM_construct_end()};
  EVP_PKEY* pkey = nullptr;
  // A refusal while setting the seed and one while generating both come back as null. Tests that
  // need to tell them apart read the function name from the error queue.
  if (EVP_PKEY_CTX_set_params(ctx.get(), params) != 1 || EVP_PKEY_generate(ctx.get(), &pkey) != 1) return nullptr;
  return PkeyPtr(pkey);
}

// Has the same signature as generate_from_seed, so tests can loop over the two. The seed is the
// sole parameter: both halves of the key have to be derived from it.
PkeyPtr import_seed(OSSL_LIB_CTX* libctx, const char* alg, const char* props, const Bytes& seed) {
  OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_ML_KEM_SEED,
                                                           const_cast<uint8_t*>(seed.data()), seed.size()),
                         OSSL_PARAM_construct_end()};
  return from_params(libctx, alg, props, EVP_PKEY_KEYPAIR, params);
}

// A null list, which OpenSSL gives when there is nothing to list, counts as not naming the
// parameter.
bool lists(const OSSL_PARAM* list, const char* name) {
  return list != nullptr && OSSL_PARAM_locate_const(list, name) != nullptr;
}

TEST_P(MlKemSeed, SameSeedGivesTheSameKeyOnBothProviders) {
  const char* alg = GetParam().name;
  const Bytes seed = pattern(64, 7);
  for (auto make : {generate_from_seed, import_seed}) {
    PkeyPtr ours = make(lib(), alg, kVorn, seed);
    PkeyPtr theirs = make(lib(), alg, kDefault, seed);
    ASSERT_TRUE(ours && theirs);
    EXPECT_EQ(octets(ours.get(), OSSL_PKEY_PARAM_PUB_KEY), octets(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY));
    EXPECT_EQ(octets(ours.get(), OSSL_PKEY_PARAM_PRIV_KEY), octets(theirs.get(), OSSL_PKEY_PARAM_PRIV_KEY));
    // Compares an optional with plain bytes, so a key that reports no seed fails here too.
    EXPECT_EQ(octets(ours.get(), OSSL_PKEY_PARAM_ML_KEM_SEED), seed);
    // Each decapsulates what was encapsulated to the other.
    auto to_ours = encapsulate(lib(), theirs.get(), kDefault);
    // The variables are named for the side that decapsulates. This secret is made with our key
    // object and opened with theirs, which works only if both hold the same key pair.
    auto to_theirs = encapsulate(lib(), ours.get(), kVorn);
    ASSERT_TRUE(to_ours && to_theirs);
    EXPECT_EQ(decapsulate(lib(), ours.get(), kVorn, to_ours->ct), to_ours->ss);
    EXPECT_EQ(decapsulate(lib(), theirs.get(), kDefault, to_theirs->ct), to_theirs->ss);
    // A corrupted ciphertext: the same implicit-rejection secret (z of the
    // key as generated, and the whole re-encryption, agree).
    Bytes bad = to_ours->ct;
    // Flips one bit a third of the way in: for ML-KEM-512, with a 768-byte ciphertext, in byte
    // 256. The length stays right, so decapsulation must still succeed and return a secret.
    bad[bad.size() / 3] ^= 0x01;
    const auto ours_rejected = decapsulate(lib(), ours.get(), kVorn, bad);
    ASSERT_TRUE(ours_rejected);
    EXPECT_EQ(ours_rejected, decapsulate(lib(), theirs.get(), kDefault, bad));
    // Without this, two providers that both ignored the corruption would pass the comparison
    // above.
    EXPECT_NE(ours_rejected, to_ours->ss);
  }
  // Another seed, another key.
  PkeyPtr a = generate_from_seed(lib(), alg, kVorn, seed);
  PkeyPtr b = generate_from_seed(lib(), alg, kVorn, pattern(64, 8));
  ASSERT_TRUE(a && b);
  EXPECT_NE(EVP_PKEY_eq(a.get(), b.get()), 1);
}

TEST_P(MlKemSeed, SeedsOfAnyOtherLengthAreRefusedWithAReason) {
  // Nothing at all, d or z alone (32 bytes), and one byte either side of the required 64.
  for (size_t n : {size_t{0}, size_t{32}, size_t{63}, size_t{65}}) {
    SCOPED_TRACE(n);
    ERR_clear_error();
    EXPECT_FALSE(generate_from_seed(lib(), GetParam().name, kVorn, pattern(n, 9)));
    // This check also empties the error queue, so the one after the import cannot be satisfied by
    // the error from generation.
    EXPECT_TRUE(vorn_error_raised("invalid size", "vorn_gen_set_params"));
    EXPECT_FALSE(import_seed(lib(), GetParam().name, kVorn, pattern(n, 9)));
    EXPECT_TRUE(vorn_error_raised("invalid size", "vorn_key_import"));
  }
}

// The seed travels with the key: in export and get-params when the key has
// one, in neither when it came from a bare private key; and the parameter
// lists name it.
TEST_P(MlKemSeed, SeedIsExportedAndListed) {
  const char* alg = GetParam().name;
  const Bytes seed = pattern(64, 10);
  PkeyPtr key = generate_from_seed(lib(), alg, kVorn, seed);
  ASSERT_TRUE(key);
  OSSL_PARAM* exported = nullptr;
  ASSERT_EQ(EVP_PKEY_todata(key.get(), EVP_PKEY_KEYPAIR, &exported), 1);
  const OSSL_PARAM* p = OSSL_PARAM_locate_const(exported, OSSL_PKEY_PARAM_ML_KEM_SEED);
  ASSERT_NE(p, nullptr);
  // p points into the exported array, so the bytes are compared before that array is freed.
  EXPECT_EQ(Bytes(static_cast<const uint8_t*>(p->data), static_cast<const uint8_t*>(p->data) + p->data_size), seed);
  OSSL_PARAM_free(exported);

  // The expanded private key contains z but not d, so the seed cannot be rebuilt from it and the
  // new key must report none.
  PkeyPtr bare = from_priv(lib(), alg, kVorn, *octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(octets(bare.get(), OSSL_PKEY_PARAM_ML_KEM_SEED));
  ASSERT_EQ(EVP_PKEY_todata(bare.get(), EVP_PKEY_KEYPAIR, &exported), 1);
  EXPECT_EQ(OSSL_PARAM_locate_const(exported, OSSL_PKEY_PARAM_ML_KEM_SEED), nullptr);
  OSSL_PARAM_free(exported);

  EXPECT_TRUE(lists(EVP_PKEY_gettable_params(key.get()), OSSL_PKEY_PARAM_ML_KEM_SEED));
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), alg, kVorn));
  // The settable list depends on the operation the context is set up for, so keygen-init has to
  // come first; the import list below gets a context of its own.
  ASSERT_EQ(EVP_PKEY_keygen_init(ctx.get()), 1);
  EXPECT_TRUE(lists(EVP_PKEY_CTX_settable_params(ctx.get()), OSSL_PKEY_PARAM_ML_KEM_SEED));
  PkeyCtxPtr fctx(EVP_PKEY_CTX_new_from_name(lib(), alg, kVorn));
  ASSERT_EQ(EVP_PKEY_fromdata_init(fctx.get()), 1);
  EXPECT_TRUE(lists(EVP_PKEY_fromdata_settable(fctx.get(), EVP_PKEY_KEYPAIR), OSSL_PKEY_PARAM_ML_KEM_SEED));
}

INSTANTIATE_TEST_SUITE_P(Levels, MlKemSeed, ::testing::ValuesIn(mlkem_levels()),
                         [](const auto& p) { return test_name(p.param.name); });

// ACVP ML-KEM keyGen: KeyGen_internal(d, z) through the provider's seed
// generation and seed import.
TEST(MlKemSeedVectors, AcvpKeyGenThroughTheProvider) {
  ProviderEnv env;
  ASSERT_TRUE(env.ok());
  const auto cases = vorn::test::load_vectors("mlkem_keygen.txt");
  // An empty vector file would otherwise let the test pass without checking a key.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where());
    const std::string alg = c.str("parameterSet");
    const Bytes d = c.bytes("d"), z = c.bytes("z");
    // The order matters: 32 bytes of d, then 32 of z, make the 64-byte seed. Swapped, they would
    // still have a valid length but give another key.
    Bytes seed(d);
    seed.insert(seed.end(), z.begin(), z.end());
    for (auto make : {generate_from_seed, import_seed}) {
      PkeyPtr key = make(env.libctx(), alg.c_str(), kVorn, seed);
      ASSERT_TRUE(key);
      EXPECT_EQ(octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY), c.bytes("ek"));
      EXPECT_EQ(octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY), c.bytes("dk"));
    }
  }
}

}  // namespace
}  // namespace vorn::provtest
