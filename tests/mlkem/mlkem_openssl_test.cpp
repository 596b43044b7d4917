// Differential tests against OpenSSL 3.5's ML-KEM through EVP: same seed,
// same key pair; same coins, same ciphertext and secret; ciphertexts made
// by either side decapsulate on the other, rejected ones included.
#include <gtest/gtest.h>

#include "mlkem/mlkem_test_util.h"
#include "vorn/kem.h"

namespace vorn::test {
namespace {

class MlKemOpenSsl : public ::testing::TestWithParam<MlKemBuild> {};

constexpr int kRounds = 40;

TEST_P(MlKemOpenSsl, SameSeedSameKeysSameCoinsSameCiphertext) {
  const MlKemBuild& b = GetParam();
  for (int round = 0; round < kRounds; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    const uint64_t s = 1000 * static_cast<uint64_t>(b.level) + round;
    const Bytes seed = random_bytes(64, s), coins = random_bytes(32, s + 500000);

    KeyPair ours = keypair_from_seed(b, seed);
    PkeyPtr theirs = ossl_keygen(b.name, seed);
    ASSERT_TRUE(theirs);
    ASSERT_EQ(to_hex(ours.pk), to_hex(ossl_key_bytes(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY)));
    ASSERT_EQ(to_hex(ours.sk), to_hex(ossl_key_bytes(theirs.get(), OSSL_PKEY_PARAM_PRIV_KEY)));

    Bytes ct(b.ct_bytes), ss(32), ossl_ct, ossl_ss;
    ASSERT_EQ(b.enc_derand(ct.data(), ss.data(), ours.pk.data(), coins.data()), 0);
    PkeyPtr their_pub = ossl_import(b.name, OSSL_PKEY_PARAM_PUB_KEY, ours.pk);
    ASSERT_TRUE(their_pub);
    ASSERT_TRUE(ossl_encaps(their_pub.get(), coins, ossl_ct, ossl_ss));
    EXPECT_EQ(to_hex(ct), to_hex(ossl_ct));
    EXPECT_EQ(to_hex(ss), to_hex(ossl_ss));
  }
}

TEST_P(MlKemOpenSsl, CiphertextsCrossBothWays) {
  const MlKemBuild& b = GetParam();
  for (int round = 0; round < kRounds; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    const uint64_t s = 7000 * static_cast<uint64_t>(b.level) + round;
    KeyPair ours = keypair_from_seed(b, random_bytes(64, s));
    PkeyPtr their_priv = ossl_import(b.name, OSSL_PKEY_PARAM_PRIV_KEY, ours.sk);
    ASSERT_TRUE(their_priv);

    // OpenSSL encapsulates with its own randomness; we decapsulate.
    Bytes ossl_ct, ossl_ss;
    ASSERT_TRUE(ossl_encaps(their_priv.get(), random_bytes(32, s + 1), ossl_ct, ossl_ss));
    Bytes ss(32);
    ASSERT_EQ(VORN_KEM_decapsulate(b.level, ss.data(), ossl_ct.data(), ours.sk.data()), 0);
    EXPECT_EQ(ss, ossl_ss);

    // We encapsulate with fresh randomness; OpenSSL decapsulates.
    Bytes ct(b.ct_bytes), our_ss(32), their_ss;
    ASSERT_EQ(VORN_KEM_encapsulate(b.level, ct.data(), our_ss.data(), ours.pk.data()), 0);
    ASSERT_TRUE(ossl_decaps(their_priv.get(), ct, their_ss));
    EXPECT_EQ(our_ss, their_ss);

    // A corrupted ciphertext: both sides derive the same rejection key.
    ct[(round * 37) % ct.size()] ^= static_cast<uint8_t>(1u << (round % 8));
    Bytes rej(32);
    ASSERT_EQ(b.dec(rej.data(), ct.data(), ours.sk.data()), 0);
    ASSERT_TRUE(ossl_decaps(their_priv.get(), ct, their_ss));
    EXPECT_EQ(rej, their_ss);
    EXPECT_NE(rej, our_ss);
  }
}

INSTANTIATE_TEST_SUITE_P(AllLevels, MlKemOpenSsl, ::testing::ValuesIn(mlkem_builds()), build_param_name);

}  // namespace
}  // namespace vorn::test
