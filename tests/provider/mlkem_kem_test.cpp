// The ML-KEM KEM operation through EVP: round trips, sizes, the caller's
// encapsulation seed, and refused input.
#include <gtest/gtest.h>

#include "provider_suite.h"

namespace vorn::provtest {
namespace {

// These tests drive KEM contexts step by step, so one context can be run twice, reseeded,
// duplicated or turned to the other direction. A context is created and initialised first, may
// then receive a seed through set_ikme, and run performs one encapsulation that uses the seed up.
// The decapsulate helper, or a second context given the same seed, supplies the value to compare
// with. SetUp generates a fresh vornprovider key of the current level for each test.
class MlKemKem : public ProviderSuite<::testing::TestWithParam<Level>> {
 protected:
  void SetUp() override {
    ProviderSuite::SetUp();
    if (HasFatalFailure()) return;
    key_ = generate(lib(), GetParam().name, kVorn);
    ASSERT_TRUE(key_);
    ERR_clear_error();
  }
  PkeyCtxPtr encaps_ctx(EVP_PKEY* key) const {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key, kVorn));
    // A failed init also yields null, so a caller's single ASSERT_TRUE covers both creation and
    // init.
    if (ctx && EVP_PKEY_encapsulate_init(ctx.get(), nullptr) != 1) ctx.reset();
    return ctx;
  }
  PkeyCtxPtr decaps_ctx(EVP_PKEY* key) const {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key, kVorn));
    if (ctx && EVP_PKEY_decapsulate_init(ctx.get(), nullptr) != 1) ctx.reset();
    return ctx;
  }
  static bool set_ikme(EVP_PKEY_CTX* ctx, const Bytes& seed) {
    // The parameter only points at the seed bytes, so they must stay alive until the set call
    // returns. The cast is needed because the constructor takes a non-const pointer.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_KEM_PARAM_IKME,
                                                             const_cast<uint8_t*>(seed.data()), seed.size()),
                           OSSL_PARAM_construct_end()};
    return EVP_PKEY_CTX_set_params(ctx, params) == 1;
  }
  static std::optional<Encapsulation> run(EVP_PKEY_CTX* ctx) {
    // Both buffers exceed what any level needs: the largest ML-KEM ciphertext is 1568 bytes and
    // the secret is 32. The lengths go in as capacities and come back as the sizes written, to
    // which the vectors are then cut.
    Encapsulation e{Bytes(2000), Bytes(64)};
    size_t ctlen = e.ct.size(), sslen = e.ss.size();
    if (EVP_PKEY_encapsulate(ctx, e.ct.data(), &ctlen, e.ss.data(), &sslen) != 1) return std::nullopt;
    e.ct.resize(ctlen);
    e.ss.resize(sslen);
    return e;
  }

  PkeyPtr key_;
};

TEST_P(MlKemKem, RoundTripAndSizes) {
  const Level& lv = GetParam();
  auto ctx = encaps_ctx(key_.get());
  ASSERT_TRUE(ctx);
  size_t ctlen = 0, sslen = 0;
  // Null output buffers make this a size query: it reports the lengths and leaves the context
  // ready for the real run below.
  ASSERT_EQ(EVP_PKEY_encapsulate(ctx.get(), nullptr, &ctlen, nullptr, &sslen), 1);
  EXPECT_EQ(ctlen, lv.ct);
  EXPECT_EQ(sslen, 32u);

  auto enc = run(ctx.get());
  ASSERT_TRUE(enc);
  EXPECT_EQ(enc->ct.size(), lv.ct);
  EXPECT_EQ(enc->ss.size(), 32u);
  EXPECT_EQ(decapsulate(lib(), key_.get(), kVorn, enc->ct), enc->ss);

  // Encapsulation is randomized.
  auto again = run(ctx.get());
  ASSERT_TRUE(again);
  EXPECT_NE(again->ct, enc->ct);
  EXPECT_NE(again->ss, enc->ss);

  auto dctx = decaps_ctx(key_.get());
  ASSERT_TRUE(dctx);
  size_t outlen = 0;
  ASSERT_EQ(EVP_PKEY_decapsulate(dctx.get(), nullptr, &outlen, enc->ct.data(), enc->ct.size()), 1);
  EXPECT_EQ(outlen, 32u);

  // A context can be set up for the other direction.
  ASSERT_EQ(EVP_PKEY_decapsulate_init(ctx.get(), nullptr), 1);
  Bytes ss(32);
  outlen = ss.size();
  // This opens the second ciphertext with the context that produced it, so state left from
  // encapsulation would show up as a wrong secret or a failure.
  ASSERT_EQ(EVP_PKEY_decapsulate(ctx.get(), ss.data(), &outlen, again->ct.data(), again->ct.size()), 1);
  EXPECT_EQ(ss, again->ss);
}

TEST_P(MlKemKem, CallerSeedIsUsedOnce) {
  const Bytes seed = pattern(32, 7);
  auto a = encaps_ctx(key_.get());
  auto b = encaps_ctx(key_.get());
  ASSERT_TRUE(a && b);
  // With key and seed fixed, ML-KEM encapsulation is deterministic, so two separate contexts must
  // agree byte for byte.
  ASSERT_TRUE(set_ikme(a.get(), seed));
  ASSERT_TRUE(set_ikme(b.get(), seed));
  auto ea = run(a.get());
  auto eb = run(b.get());
  ASSERT_TRUE(ea && eb);
  EXPECT_EQ(ea->ct, eb->ct);
  EXPECT_EQ(ea->ss, eb->ss);
  EXPECT_EQ(decapsulate(lib(), key_.get(), kVorn, ea->ct), ea->ss);

  // Without a new seed the next encapsulation is random again.
  auto next = run(a.get());
  ASSERT_TRUE(next);
  EXPECT_NE(next->ct, ea->ct);

  // The seed may also come with init.
  PkeyCtxPtr c(EVP_PKEY_CTX_new_from_pkey(lib(), key_.get(), kVorn));
  OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_KEM_PARAM_IKME, const_cast<uint8_t*>(seed.data()),
                                                           seed.size()),
                         OSSL_PARAM_construct_end()};
  ASSERT_EQ(EVP_PKEY_encapsulate_init(c.get(), params), 1);
  auto ec = run(c.get());
  ASSERT_TRUE(ec);
  // Equality with the earlier ciphertext shows that a seed given at init has the same effect as
  // one set afterwards.
  EXPECT_EQ(ec->ct, ea->ct);
}

TEST_P(MlKemKem, BadSeedLengthKeepsTheEarlierSeed) {
  const Bytes seed = pattern(32, 8);
  auto ref = encaps_ctx(key_.get());
  // The reference context shows what this seed produces when no bad call comes in between.
  ASSERT_TRUE(ref && set_ikme(ref.get(), seed));
  auto expected = run(ref.get());
  ASSERT_TRUE(expected);

  auto ctx = encaps_ctx(key_.get());
  ASSERT_TRUE(ctx && set_ikme(ctx.get(), seed));
  // The lengths lie just below and just above the accepted 32 bytes, plus empty.
  for (size_t n : {31u, 33u, 0u}) {
    ERR_clear_error();
    // The refused bytes come from another pattern than the pending seed, so a partial overwrite
    // would change the ciphertext compared at the end.
    EXPECT_FALSE(set_ikme(ctx.get(), pattern(n, 9))) << n;
    EXPECT_TRUE(vorn_error_raised("invalid parameter", "vorn_kem_set_ctx_params")) << n;
  }
  auto got = run(ctx.get());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->ct, expected->ct);
}

// A duplicated context does not inherit a pending seed: otherwise the same
// randomness would serve two encapsulations.
TEST_P(MlKemKem, DuplicateDoesNotInheritPendingSeed) {
  const Bytes seed = pattern(32, 10);
  auto ctx = encaps_ctx(key_.get());
  ASSERT_TRUE(ctx && set_ikme(ctx.get(), seed));
  PkeyCtxPtr copy(EVP_PKEY_CTX_dup(ctx.get()));
  ASSERT_TRUE(copy);
  auto from_copy = run(copy.get());
  auto from_orig = run(ctx.get());
  ASSERT_TRUE(from_copy && from_orig);
  // Differing ciphertexts alone do not tell which context held the seed; the reference run below
  // shows that the original kept it.
  EXPECT_NE(from_copy->ct, from_orig->ct);
  EXPECT_EQ(decapsulate(lib(), key_.get(), kVorn, from_copy->ct), from_copy->ss);

  auto ref = encaps_ctx(key_.get());
  ASSERT_TRUE(ref && set_ikme(ref.get(), seed));
  EXPECT_EQ(run(ref.get())->ct, from_orig->ct);
}

TEST_P(MlKemKem, RefusesWrongLengthsAndMissingParts) {
  const Level& lv = GetParam();
  auto enc = encapsulate(lib(), key_.get(), kVorn);
  ASSERT_TRUE(enc);

  // Ciphertexts one byte off, empty, or far too long.
  for (size_t n : {lv.ct - 1, lv.ct + 1, size_t{0}, lv.ct * 2}) {
    Bytes ct(n, 0x5a);
    // The genuine ciphertext is copied as far as it fits, so that length is the only thing wrong.
    // For a 1088-byte ciphertext, n = 1089 gives all 1088 real bytes and one 0x5a, while n = 1087
    // drops the last byte.
    std::copy_n(enc->ct.begin(), std::min(n, enc->ct.size()), ct.begin());
    auto dctx = decaps_ctx(key_.get());
    ASSERT_TRUE(dctx);
    // The 0xee filling is a marker: any byte written by a refused call would break the comparison
    // below.
    Bytes ss(32, 0xee);
    size_t outlen = ss.size();
    ERR_clear_error();
    EXPECT_NE(EVP_PKEY_decapsulate(dctx.get(), ss.data(), &outlen, ct.data(), ct.size()), 1) << n;
    // An empty ciphertext is refused by EVP before it reaches the provider.
    if (n != 0) {
      EXPECT_TRUE(vorn_error_raised("invalid size", "vorn_kem_decapsulate")) << n;
    }
    EXPECT_EQ(ss, Bytes(32, 0xee)) << "nothing written on failure";
  }

  // Output buffers too small.
  {
    auto ctx = encaps_ctx(key_.get());
    Bytes ct(lv.ct), ss(32);
    // One length is short at a time, first the ciphertext and then the secret, so each check has
    // to catch its own case.
    size_t ctlen = lv.ct - 1, sslen = 32;
    EXPECT_NE(EVP_PKEY_encapsulate(ctx.get(), ct.data(), &ctlen, ss.data(), &sslen), 1);
    EXPECT_TRUE(vorn_error_raised("buffer too small", "vorn_kem_encapsulate"));
    ctlen = lv.ct;
    sslen = 31;
    EXPECT_NE(EVP_PKEY_encapsulate(ctx.get(), ct.data(), &ctlen, ss.data(), &sslen), 1);
    EXPECT_TRUE(vorn_error_raised("buffer too small", "vorn_kem_encapsulate"));

    auto dctx = decaps_ctx(key_.get());
    // The ciphertext here is genuine and complete, which leaves the 31-byte output as the only
    // reason to refuse.
    size_t outlen = 31;
    EXPECT_NE(EVP_PKEY_decapsulate(dctx.get(), ss.data(), &outlen, enc->ct.data(), enc->ct.size()), 1);
    EXPECT_TRUE(vorn_error_raised("buffer too small", "vorn_kem_decapsulate"));
  }

  // A public key cannot decapsulate.
  auto pub_only = from_pub(lib(), lv.name, kVorn, *octets(key_.get(), OSSL_PKEY_PARAM_PUB_KEY));
  ASSERT_TRUE(pub_only);
  EXPECT_FALSE(decapsulate(lib(), pub_only.get(), kVorn, enc->ct));
  // The error names the decapsulation function: the missing private part is reported by the
  // operation itself, not by its init.
  EXPECT_TRUE(vorn_error_raised("invalid key", "vorn_kem_decapsulate"));
  // ...but it encapsulates.
  auto to_pub = encapsulate(lib(), pub_only.get(), kVorn);
  ASSERT_TRUE(to_pub);
  EXPECT_EQ(decapsulate(lib(), key_.get(), kVorn, to_pub->ct), to_pub->ss);
}

TEST_P(MlKemKem, ForeignCiphertextGivesImplicitRejection) {
  // The other key has the same level, so its ciphertext has the right length and cannot be refused
  // by size.
  auto other = generate(lib(), GetParam().name, kVorn);
  ASSERT_TRUE(other);
  auto enc = encapsulate(lib(), other.get(), kVorn);
  ASSERT_TRUE(enc);
  // Decapsulation must succeed here: ML-KEM answers a ciphertext that does not fit the key with a
  // pseudorandom secret instead of an error, so the two sides notice only because their secrets
  // differ.
  auto ss = decapsulate(lib(), key_.get(), kVorn, enc->ct);
  ASSERT_TRUE(ss);
  EXPECT_EQ(ss->size(), 32u);
  EXPECT_NE(*ss, enc->ss);
  // Deterministic: the same ciphertext gives the same rejection secret.
  EXPECT_EQ(decapsulate(lib(), key_.get(), kVorn, enc->ct), ss);
}

// Calls that never reach a working operation must fail cleanly.
TEST_P(MlKemKem, MisuseFailsWithoutCrashing) {
  Bytes ct(GetParam().ct), ss(32);
  size_t ctlen = ct.size(), sslen = ss.size();
  // EVP reports misuse with 0 or a negative value, depending on the call, so these checks accept
  // both.
  EXPECT_LE(EVP_PKEY_encapsulate(nullptr, ct.data(), &ctlen, ss.data(), &sslen), 0);
  EXPECT_LE(EVP_PKEY_decapsulate(nullptr, ss.data(), &sslen, ct.data(), ct.size()), 0);
  EXPECT_LE(EVP_PKEY_encapsulate_init(nullptr, nullptr), 0);
  // No init.
  PkeyCtxPtr bare(EVP_PKEY_CTX_new_from_pkey(lib(), key_.get(), kVorn));
  EXPECT_LE(EVP_PKEY_encapsulate(bare.get(), ct.data(), &ctlen, ss.data(), &sslen), 0);
  EXPECT_LE(EVP_PKEY_decapsulate(bare.get(), ss.data(), &sslen, ct.data(), ct.size()), 0);
  // Decapsulation of NULL input.
  auto dctx = decaps_ctx(key_.get());
  // The length is in-out and earlier calls received its address, so it is set again to leave the
  // null ciphertext as the only fault.
  sslen = ss.size();
  EXPECT_LE(EVP_PKEY_decapsulate(dctx.get(), ss.data(), &sslen, nullptr, ct.size()), 0);
  ERR_clear_error();
}

INSTANTIATE_TEST_SUITE_P(Levels, MlKemKem, ::testing::ValuesIn(mlkem_levels()),
                         [](const auto& p) { return test_name(p.param.name); });

}  // namespace
}  // namespace vorn::provtest
