// NIST ACVP known answers for FIPS 203 KeyGen_internal, Encaps_internal and
// Decaps_internal, through every engine build (each backend) and through
// VORN_KEM_*.
#include <gtest/gtest.h>

#include "common/vectors.h"
#include "mlkem/mlkem_test_util.h"
#include "vorn/kem.h"

namespace vorn::test {
namespace {

TEST(MlKemKat, KeyGenFromSeed) {
  auto cases = load_vectors("mlkem_keygen.txt");
  ASSERT_EQ(cases.size(), 6u);
  for (const auto& c : cases) {
    for (const MlKemBuild* bp : builds_by_name(c.str("parameterSet"))) {
      const MlKemBuild& b = *bp;
      SCOPED_TRACE(c.where() + " " + b.backend);
      KeyPair kp = keypair_from_seed(b, concat(c.bytes("d"), c.bytes("z")));
      EXPECT_EQ(to_hex(kp.pk), to_hex(c.bytes("ek")));
      EXPECT_EQ(to_hex(kp.sk), to_hex(c.bytes("dk")));
    }
  }
}

// One (dk, c, k) case on one build; encapsulation cases also carry (ek, m).
void check_encaps_decaps(const MlKemBuild& b, const VectorCase& c) {
  SCOPED_TRACE(c.where() + " " + b.backend);
  const Bytes dk = c.bytes("dk"), ct = c.bytes("c"), k = c.bytes("k");
  ASSERT_EQ(dk.size(), b.sk_bytes);
  ASSERT_EQ(ct.size(), b.ct_bytes);
  if (c.str("function") == "encapsulation") {
    const Bytes ek = c.bytes("ek");
    Bytes out_ct(b.ct_bytes), ss(32);
    ASSERT_EQ(b.enc_derand(out_ct.data(), ss.data(), ek.data(), c.bytes("m").data()), 0);
    EXPECT_EQ(to_hex(out_ct), to_hex(ct));
    EXPECT_EQ(to_hex(ss), to_hex(k));
    // The same through the library interface (coins as m).
    VORN_KEM* kem = VORN_KEM_new(b.name);
    ASSERT_NE(kem, nullptr);
    Bytes api_ct(b.ct_bytes), api_ss(32);
    EXPECT_EQ(VORN_KEM_encaps_derand(kem, api_ct.data(), api_ss.data(), ek.data(), c.bytes("m").data()), 0);
    EXPECT_EQ(api_ct, ct);
    EXPECT_EQ(api_ss, k);
    VORN_KEM_free(kem);
  }
  // Every case carries a (dk, c, k) triple: decapsulation must give k,
  // including the implicit-rejection key of the modified ciphertexts.
  Bytes ss(32, 0xAA);
  ASSERT_EQ(b.dec(ss.data(), ct.data(), dk.data()), 0);
  EXPECT_EQ(to_hex(ss), to_hex(k));
  Bytes api_ss(32);
  EXPECT_EQ(VORN_KEM_decapsulate(b.level, api_ss.data(), ct.data(), dk.data()), 0);
  EXPECT_EQ(api_ss, k);
}

TEST(MlKemKat, EncapsDecaps) {
  auto cases = load_vectors("mlkem_encapdecap.txt");
  ASSERT_EQ(cases.size(), 12u);
  int enc = 0, dec = 0, modified = 0;
  for (const auto& c : cases) {
    if (c.str("function") == "encapsulation") {
      enc++;
    } else {
      dec++;
      if (c.str("reason") != "no modification") modified++;
    }
    for (const MlKemBuild* b : builds_by_name(c.str("parameterSet"))) check_encaps_decaps(*b, c);
  }
  EXPECT_EQ(enc, 6);
  EXPECT_EQ(dec, 6);
  EXPECT_EQ(modified, 3);
}

}  // namespace
}  // namespace vorn::test
