// Input checks of FIPS 203 (modulus check of the encapsulation key, hash
// check of the decapsulation key), implicit rejection, and failures of the
// random source, at every level.
#include <gtest/gtest.h>

#include <memory>

#include "common/rand_failure.h"
#include "mlkem/mlkem_test_util.h"
#include "vorn/kem.h"

namespace vorn::test {
namespace {

// Runs each test once per MlKemBuild on a key pair derived from a fixed seed, so a failure
// reproduces exactly. Tests copy kp_.pk or kp_.sk before altering it, which keeps the good key at
// hand for the comparison steps.
class MlKemChecks : public ::testing::TestWithParam<MlKemBuild> {
 protected:
  void SetUp() override { kp_ = keypair_from_seed(GetParam(), random_bytes(64, 42 + GetParam().level)); }
  KeyPair kp_;
};

// Writes the 12-bit field `idx` of a ByteEncode12 string.
void set_field12(Bytes& b, size_t idx, uint16_t v) {
  // Two fields share three bytes: the even one takes p[0] and the low half of p[1], the odd one
  // the high half of p[1] and p[2]. Example: idx 257 starts at byte 384 and is odd, so 3500 =
  // 0xDAC puts C into the high half of byte 385 and 0xDA into byte 386. v must stay below 4096, or
  // an even field would spill into its neighbour.
  uint8_t* p = b.data() + 3 * (idx / 2);
  if (idx % 2 == 0) {
    p[0] = static_cast<uint8_t>(v);
    // The mask keeps the half byte that belongs to the odd neighbour, so exactly one field of the
    // key changes.
    p[1] = static_cast<uint8_t>((p[1] & 0xF0) | (v >> 8));
  } else {
    p[1] = static_cast<uint8_t>((p[1] & 0x0F) | ((v & 15) << 4));
    p[2] = static_cast<uint8_t>(v >> 4);
  }
}

TEST_P(MlKemChecks, PublicKeyWithNonCanonicalFieldIsRefusedAndNothingWritten) {
  const MlKemBuild& b = GetParam();
  // The key packs k polynomials of 256 fields, so for k = 3 the last index is 767.
  const size_t last = 256 * static_cast<size_t>(b.k) - 1;
  struct Case {
    size_t field;
    uint16_t value;
  };
  // Low and high halves of a byte triple, first, middle and last poly.
  const Case cases[] = {{0, 3329}, {0, 4095}, {1, 3329}, {257, 3500}, {last - 1, 4000}, {last, 4095}};
  const Bytes coins = random_bytes(32, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.field) + " = " + std::to_string(c.value));
    Bytes pk = kp_.pk;
    set_field12(pk, c.field, c.value);
    EXPECT_EQ(b.check_pk(pk.data()), -1);
    // The same two buffers go through all the calls below without being refilled, so the single
    // comparison at the end of the loop catches a write by any of them.
    const Bytes untouched_ct(b.ct_bytes, 0x5A), untouched_ss(32, 0xA5);
    Bytes ct = untouched_ct, ss = untouched_ss;
    EXPECT_EQ(b.enc_derand(ct.data(), ss.data(), pk.data(), coins.data()), -1);
    EXPECT_EQ(b.enc(ct.data(), ss.data(), pk.data()), -1);
    EXPECT_EQ(VORN_KEM_encapsulate(b.level, ct.data(), ss.data(), pk.data()), VORN_KEM_ERROR_ENGINE);
    // Expansion checks the key once, the same way.
    VORN_KEM_EXPANDED_KEY* ek = reinterpret_cast<VORN_KEM_EXPANDED_KEY*>(&ct);
    // ek enters holding a non-null pointer, so finding null afterwards proves that the failing
    // call stored it.
    EXPECT_EQ(VORN_KEM_expand_public_key(b.level, pk.data(), &ek), VORN_KEM_ERROR_ENGINE);
    EXPECT_EQ(ek, nullptr);
    EXPECT_EQ(ct, untouched_ct);
    EXPECT_EQ(ss, untouched_ss);
  }
  // The largest canonical value passes, and rho is not checked at all.
  Bytes pk = kp_.pk;
  // 3328 is q - 1. The 0xFF bytes that follow would read as 4095 if the modulus check ran on into
  // rho, so success also fixes where the check ends.
  set_field12(pk, last, 3328);
  for (size_t i = pk.size() - 32; i < pk.size(); i++) pk[i] = 0xFF;
  EXPECT_EQ(b.check_pk(pk.data()), 0);
  Bytes ct(b.ct_bytes), ss(32);
  EXPECT_EQ(b.enc_derand(ct.data(), ss.data(), pk.data(), coins.data()), 0);
}

TEST_P(MlKemChecks, SecretKeyHashCheck) {
  const MlKemBuild& b = GetParam();
  Bytes ct(b.ct_bytes), key(32);
  ASSERT_EQ(b.enc_derand(ct.data(), key.data(), kp_.pk.data(), random_bytes(32, 5).data()), 0);
  // The secret key is laid out as s^, public key, hash of the public key, z. For k = 3 the offsets
  // are 1152 for the public key, 2336 for the hash and 2368 for z, with 2400 bytes in all.
  const size_t pk_off = 384 * static_cast<size_t>(b.k), hash_off = pk_off + b.pk_bytes, z_off = hash_off + 32;
  struct Case {
    const char* what;
    size_t byte;
    int bit;
    bool fails;
  };
  // Flipping bit 0 of byte 0 moves the first coefficient of s^ by one, which stays below q unless
  // it was 3328. The hash covers only the embedded public key, so changes to s^ or z pass it.
  const Case cases[] = {
      {"embedded t^", pk_off, 0, true},       {"embedded rho", hash_off - 1, 7, true},
      {"stored hash", hash_off, 3, true},     {"stored hash end", z_off - 1, 0, true},
      {"s^ within range (not validated)", 0, 0, false}, {"z", z_off + 5, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes sk = kp_.sk;
    sk[c.byte] ^= static_cast<uint8_t>(1u << c.bit);
    EXPECT_EQ(b.check_sk(sk.data()), c.fails ? -1 : 0);
    const Bytes untouched(32, 0x3C);
    Bytes ss = untouched, api_ss = untouched;
    EXPECT_EQ(b.dec(ss.data(), ct.data(), sk.data()), c.fails ? -1 : 0);
    EXPECT_EQ(VORN_KEM_decapsulate(b.level, api_ss.data(), ct.data(), sk.data()),
              c.fails ? VORN_KEM_ERROR_ENGINE : VORN_KEM_SUCCESS);
    VORN_KEM_EXPANDED_KEY* dk = nullptr;
    EXPECT_EQ(VORN_KEM_expand_secret_key(b.level, sk.data(), &dk), c.fails ? VORN_KEM_ERROR_ENGINE : VORN_KEM_SUCCESS);
    EXPECT_EQ(dk == nullptr, c.fails);
    if (dk != nullptr) {
      Bytes ex_ss(32);
      EXPECT_EQ(VORN_KEM_decapsulate_expanded(dk, ex_ss.data(), ct.data()), VORN_KEM_SUCCESS);
      EXPECT_EQ(ex_ss, api_ss);
    }
    // Also reached with a null dk in the failing cases.
    VORN_KEM_expanded_key_free(dk);
    if (c.fails) {
      EXPECT_EQ(ss, untouched);
      EXPECT_EQ(api_ss, untouched);
    } else {
      // Compared with the other entry point, not with key: an altered s^ may decrypt wrongly and
      // end in implicit rejection, which still returns 0.
      EXPECT_EQ(ss, api_ss);
    }
  }
  // z matters only on rejection: a valid ciphertext still yields K.
  Bytes sk = kp_.sk;
  sk[z_off] ^= 0x80;
  Bytes ss(32);
  ASSERT_EQ(b.dec(ss.data(), ct.data(), sk.data()), 0);
  EXPECT_EQ(ss, key);
}

// The modulus check on the secret vector: a field of s^ at q or above (which
// key generation never writes; OpenSSL refuses such a key too) fails the
// secret-key check and every operation that takes the key.
TEST_P(MlKemChecks, SecretVectorWithNonCanonicalFieldIsRefused) {
  const MlKemBuild& b = GetParam();
  Bytes ct(b.ct_bytes), key(32);
  ASSERT_EQ(b.enc_derand(ct.data(), key.data(), kp_.pk.data(), random_bytes(32, 7).data()), 0);
  const size_t last = 256 * static_cast<size_t>(b.k) - 1;
  // Both halves of the first byte triple, one field of the second polynomial, and the last field
  // of the vector.
  const size_t fields[] = {0, 1, 300, last};
  // Owned by a smart pointer because a failing ASSERT returns from the test at once.
  std::unique_ptr<VORN_KEM, decltype(&VORN_KEM_free)> kem(VORN_KEM_new_by_level(b.level), VORN_KEM_free);
  ASSERT_TRUE(kem);
  for (size_t field : fields) {
    for (uint16_t value : {uint16_t{3329}, uint16_t{4095}}) {
      SCOPED_TRACE("field " + std::to_string(field) + " = " + std::to_string(value));
      Bytes sk = kp_.sk;
      // s^ starts at byte 0 of the secret key, so field indices need no offset.
      set_field12(sk, field, value);
      EXPECT_EQ(b.check_sk(sk.data()), -1);
      EXPECT_EQ(VORN_KEM_check_secret_key(kem.get(), sk.data()), VORN_KEM_ERROR_ENGINE);
      const Bytes untouched(32, 0x3C);
      Bytes ss = untouched;
      EXPECT_EQ(b.dec(ss.data(), ct.data(), sk.data()), -1);
      EXPECT_EQ(VORN_KEM_decapsulate(b.level, ss.data(), ct.data(), sk.data()), VORN_KEM_ERROR_ENGINE);
      EXPECT_EQ(ss, untouched);
      VORN_KEM_EXPANDED_KEY* dk = nullptr;
      EXPECT_EQ(VORN_KEM_expand_secret_key(b.level, sk.data(), &dk), VORN_KEM_ERROR_ENGINE);
      EXPECT_EQ(dk, nullptr);
    }
  }
  // The largest canonical value everywhere passes the check.
  Bytes sk = kp_.sk;
  // Only s^ is overwritten. The embedded public key and its hash still agree, so the result
  // depends on the range check alone. No decapsulation follows, since this s^ no longer belongs to
  // the public key.
  for (size_t f = 0; f <= last; f++) set_field12(sk, f, 3328);
  EXPECT_EQ(b.check_sk(sk.data()), 0);
}

TEST_P(MlKemChecks, FlippedCiphertextBitGivesImplicitRejectionKey) {
  const MlKemBuild& b = GetParam();
  Bytes ct(b.ct_bytes), key(32);
  ASSERT_EQ(b.enc_derand(ct.data(), key.data(), kp_.pk.data(), random_bytes(32, 6).data()), 0);
  const Bytes z(kp_.sk.end() - 32, kp_.sk.end());
  // Size of the first ciphertext part, k polynomials at 10 or 11 bits per coefficient: 960 bytes
  // for level 3, 1408 for level 5. The bits below straddle its end, so both parts are hit.
  const size_t u_bytes = 32 * static_cast<size_t>(b.level == 5 ? 11 : 10) * b.k;
  const size_t bits[] = {0, 7, 8 * 100 + 3, 8 * (u_bytes - 1) + 7, 8 * u_bytes, 8 * ct.size() - 1};
  for (size_t bit : bits) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    Bytes bad = ct;
    bad[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    Bytes ss(32), again(32);
    // Rejection is silent: the call reports success and only the key differs.
    ASSERT_EQ(b.dec(ss.data(), bad.data(), kp_.sk.data()), 0);
    // The rejection key hashes z with the altered ciphertext as received, not with the valid one.
    EXPECT_EQ(to_hex(ss), to_hex(ossl_shake("SHAKE256", concat(z, bad), 32)));
    EXPECT_NE(ss, key);
    ASSERT_EQ(VORN_KEM_decapsulate(b.level, again.data(), bad.data(), kp_.sk.data()), 0);
    EXPECT_EQ(again, ss);
  }
  Bytes ss(32);
  ASSERT_EQ(b.dec(ss.data(), ct.data(), kp_.sk.data()), 0);
  EXPECT_EQ(ss, key);
}

TEST_P(MlKemChecks, FailingRandomSourceFailsEveryRandomisedOperation) {
  const MlKemBuild& b = GetParam();
  const Bytes untouched_pk(b.pk_bytes, 0x11), untouched_sk(b.sk_bytes, 0x22), untouched_ct(b.ct_bytes, 0x33),
      untouched_ss(32, 0x44), untouched_seed(64, 0x55);
  Bytes pk = untouched_pk, sk = untouched_sk, ct = untouched_ct, ss = untouched_ss, seed = untouched_seed;
  // Made before the random source fails, because the calls inside the block need a working handle.
  VORN_KEM* kem = VORN_KEM_new_by_level(b.level);
  ASSERT_NE(kem, nullptr);
  {
    RandFailure fail;
    EXPECT_EQ(b.keypair(pk.data(), sk.data()), -1);
    EXPECT_EQ(b.enc(ct.data(), ss.data(), kp_.pk.data()), -1);
    EXPECT_EQ(VORN_KEM_keypair_generate(b.level, pk.data(), sk.data()), VORN_KEM_ERROR_ENGINE);
    EXPECT_EQ(VORN_KEM_encapsulate(b.level, ct.data(), ss.data(), kp_.pk.data()), VORN_KEM_ERROR_ENGINE);
    EXPECT_EQ(VORN_KEM_keypair(kem, pk.data(), sk.data()), VORN_KEM_ERROR_ENGINE);
    EXPECT_EQ(VORN_KEM_encaps(kem, ct.data(), ss.data(), kp_.pk.data()), VORN_KEM_ERROR_ENGINE);
    // These two report the RNG error where the calls above report the engine error. Despite its
    // name, VORN_KEM_keypair_derand fails here too, and the seed buffer must stay unwritten.
    EXPECT_EQ(VORN_KEM_keypair_derand(kem, pk.data(), sk.data(), seed.data()), VORN_KEM_ERROR_RNG);
    EXPECT_EQ(VORN_KEM_keypair_and_seed(kem, pk.data(), sk.data(), seed.data()), VORN_KEM_ERROR_RNG);
  }
  EXPECT_EQ(pk, untouched_pk);
  EXPECT_EQ(sk, untouched_sk);
  EXPECT_EQ(ct, untouched_ct);
  EXPECT_EQ(ss, untouched_ss);
  EXPECT_EQ(seed, untouched_seed);
  // Decapsulation and the derandomised forms draw nothing and still work.
  {
    RandFailure fail;
    Bytes c2(b.ct_bytes), k2(32), k3(32);
    EXPECT_EQ(b.enc_derand(c2.data(), k2.data(), kp_.pk.data(), random_bytes(32, 1).data()), 0);
    EXPECT_EQ(VORN_KEM_decaps(kem, k3.data(), c2.data(), kp_.sk.data()), 0);
    EXPECT_EQ(k2, k3);
  }
  VORN_KEM_free(kem);
}

TEST(MlKemChecksInit, FailingRandomSourceFailsInitialisation) {
  // Drops any state left by earlier tests, so that the VORN_KEM_init below really has to
  // initialise.
  VORN_KEM_cleanup();
  ASSERT_EQ(VORN_KEM_is_initialized(), 0);
  {
    RandFailure fail;
    EXPECT_EQ(VORN_KEM_init(), VORN_KEM_ERROR_RNG);
    EXPECT_EQ(VORN_KEM_is_initialized(), 0);
    // With the library uninitialised and the random source failing, both constructors return null.
    EXPECT_EQ(VORN_KEM_new("ML-KEM-768"), nullptr);
    EXPECT_EQ(VORN_KEM_new_by_level(3), nullptr);
  }
  // A failed attempt must not stick: once the failure scope ends, initialisation succeeds, and the
  // library is left ready for later tests.
  EXPECT_EQ(VORN_KEM_init(), VORN_KEM_SUCCESS);
  EXPECT_EQ(VORN_KEM_is_initialized(), 1);
}

INSTANTIATE_TEST_SUITE_P(AllLevels, MlKemChecks, ::testing::ValuesIn(mlkem_builds()), build_param_name);

}  // namespace
}  // namespace vorn::test
