// Differential tests against OpenSSL 3.5's native ML-DSA (EVP): the same
// seeds give the same keys, the same randomness gives the same signatures
// (pure with contexts, external mu, HashML-DSA through OpenSSL's raw
// message mode), and each side verifies the other's signatures.
#include <gtest/gtest.h>

#include "mldsa/mldsa_test_util.h"
#include "vorn/mldsa.h"

namespace vorn::test {
namespace {

class MlDsaOpenSsl : public ::testing::TestWithParam<MlDsaBuild> {
 protected:
  struct Pair {
    KeyPair ours;
    PkeyPtr theirs;
  };
  Pair make_pair(uint64_t seed_no) {
    const MlDsaBuild& b = GetParam();
    const Bytes seed = random_bytes(32, seed_no);
    Pair p{keypair_from_seed(b, seed), ossl_keygen_from_seed(b.name, seed)};
    EXPECT_TRUE(p.theirs);
    return p;
  }
};

TEST_P(MlDsaOpenSsl, SameSeedSameKeys) {
  const MlDsaBuild& b = GetParam();
  for (uint64_t s = 0; s < 8; s++) {
    Pair p = make_pair(700 + s);
    ASSERT_TRUE(p.theirs);
    EXPECT_EQ(to_hex(ossl_get_octets(p.theirs.get(), OSSL_PKEY_PARAM_PUB_KEY, b.pk_bytes)), to_hex(p.ours.pk));
    EXPECT_EQ(to_hex(ossl_get_octets(p.theirs.get(), OSSL_PKEY_PARAM_PRIV_KEY, b.sk_bytes)), to_hex(p.ours.sk));
  }
}

// Deterministic and given-randomness signatures with empty and 255-byte
// contexts over several message lengths, byte for byte, and cross-verified.
TEST_P(MlDsaOpenSsl, PureSignaturesMatch) {
  const MlDsaBuild& b = GetParam();
  Pair p = make_pair(800 + b.level);
  const Bytes ctx255 = random_bytes(255, 801);
  const Bytes empty;
  int n = 0;
  for (size_t mlen : {size_t{0}, size_t{1}, size_t{33}, size_t{1000}}) {
    for (const Bytes* ctx : {&empty, &ctx255}) {
      for (bool deterministic : {true, false}) {
        const Bytes msg = random_bytes(mlen, 900 + n);
        const Bytes rnd = deterministic ? Bytes(32, 0) : random_bytes(32, 950 + n);
        n++;
        OsslSignOpts o;
        o.ctx = ctx;
        if (deterministic)
          o.deterministic = true;
        else
          o.rnd = &rnd;
        const Bytes theirs = ossl_sign(p.theirs.get(), b.name, msg, o);
        const Bytes ours = sign_pure(b, p.ours.sk, msg, *ctx, rnd);
        EXPECT_EQ(to_hex(ours), to_hex(theirs)) << "mlen " << mlen << " ctx " << ctx->size();
        EXPECT_EQ(verify_pure(b, p.ours.pk, msg, *ctx, theirs), 0);
        EXPECT_TRUE(ossl_verify(p.theirs.get(), b.name, msg, ours, o));
      }
    }
  }
}

// Hedged signatures: each side verifies the other's, with a public key
// imported from our encoding.
TEST_P(MlDsaOpenSsl, HedgedCrossVerify) {
  const MlDsaBuild& b = GetParam();
  Pair p = make_pair(1100 + b.level);
  PkeyPtr pub = ossl_key_from(b.name, &p.ours.pk, nullptr);
  ASSERT_TRUE(pub);
  const Bytes ctx = random_bytes(17, 1101), msg = random_bytes(300, 1102);
  OsslSignOpts o;
  o.ctx = &ctx;
  for (int i = 0; i < 4; i++) {
    Bytes ours(b.sig_bytes);
    size_t len = 0;
    ASSERT_EQ(b.impl.signature(ours.data(), &len, msg.data(), msg.size(), ctx.data(), ctx.size(), p.ours.sk.data()),
              0);
    EXPECT_TRUE(ossl_verify(pub.get(), b.name, msg, ours, o));
    const Bytes theirs = ossl_sign(p.theirs.get(), b.name, msg, o);
    EXPECT_EQ(verify_pure(b, p.ours.pk, msg, ctx, theirs), 0);
    Bytes tampered = msg;
    tampered[i] ^= 0x80;
    EXPECT_FALSE(ossl_verify(pub.get(), b.name, tampered, ours, o));
  }
  // A key imported from our secret key encoding signs the same bytes.
  PkeyPtr priv = ossl_key_from(b.name, &p.ours.pk, &p.ours.sk);
  ASSERT_TRUE(priv);
  OsslSignOpts det;
  det.deterministic = true;
  EXPECT_EQ(ossl_sign(priv.get(), b.name, msg, det), sign_pure(b, p.ours.sk, msg, {}, Bytes(32, 0)));
}

// External mu: the same mu and randomness give the same signature; a mu
// signature verifies as a pure one over the message it summarises.
TEST_P(MlDsaOpenSsl, ExternalMuMatches) {
  const MlDsaBuild& b = GetParam();
  Pair p = make_pair(1200 + b.level);
  const Bytes msg = random_bytes(123, 1201), ctx = random_bytes(5, 1202), rnd = random_bytes(32, 1203);
  const Bytes mu = ossl_mu(p.ours.pk, pure_mprime(msg, ctx));

  OsslSignOpts o;
  o.mode = OsslMode::Mu;
  o.rnd = &rnd;
  const Bytes theirs = ossl_sign(p.theirs.get(), b.name, mu, o);
  Bytes ours(b.sig_bytes);
  size_t len = 0;
  ASSERT_EQ(b.impl.signature_internal(ours.data(), &len, mu.data(), 64, nullptr, 0, rnd.data(), p.ours.sk.data(), 1),
            0);
  EXPECT_EQ(to_hex(ours), to_hex(theirs));
  EXPECT_EQ(b.impl.verify_extmu(theirs.data(), theirs.size(), mu.data(), p.ours.pk.data()), 0);
  EXPECT_TRUE(ossl_verify(p.theirs.get(), b.name, mu, ours, o));
  // ... and as a pure signature of (msg, ctx), both ways.
  EXPECT_EQ(verify_pure(b, p.ours.pk, msg, ctx, ours), 0);
  EXPECT_EQ(sign_pure(b, p.ours.sk, msg, ctx, rnd), ours);

  // The hedged mu signer verifies in OpenSSL.
  ASSERT_EQ(b.impl.signature_extmu(ours.data(), &len, mu.data(), p.ours.sk.data()), 0);
  EXPECT_TRUE(ossl_verify(p.theirs.get(), b.name, mu, ours, o));
}

// HashML-DSA: we format M' = 0x01 | ctxlen | ctx | OID | PH ourselves and
// let OpenSSL sign it raw; all twelve hash identifiers.
TEST_P(MlDsaOpenSsl, PreHashMatchesRawMode) {
  const MlDsaBuild& b = GetParam();
  Pair p = make_pair(1300 + b.level);
  const struct {
    int id;
    const char* md;
    size_t len;
    uint8_t arc;
  } hashes[] = {
      {1, "SHA2-224", 28, 4},      {2, "SHA2-256", 32, 1},      {3, "SHA2-384", 48, 2},  {4, "SHA2-512", 64, 3},
      {5, "SHA2-512/224", 28, 5},  {6, "SHA2-512/256", 32, 6},  {7, "SHA3-224", 28, 7},  {8, "SHA3-256", 32, 8},
      {9, "SHA3-384", 48, 9},      {10, "SHA3-512", 64, 10},    {11, "SHAKE128", 32, 11}, {12, "SHAKE256", 64, 12},
  };
  const Bytes msg = random_bytes(500, 1301);
  for (auto& h : hashes) {
    SCOPED_TRACE(h.md);
    Bytes ph(h.len);
    EVP_MD* md = EVP_MD_fetch(nullptr, h.md, nullptr);
    ASSERT_NE(md, nullptr);
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    EVP_DigestInit_ex(c, md, nullptr);
    EVP_DigestUpdate(c, msg.data(), msg.size());
    if (EVP_MD_get_flags(md) & EVP_MD_FLAG_XOF)
      EVP_DigestFinalXOF(c, ph.data(), ph.size());
    else
      EVP_DigestFinal_ex(c, ph.data(), nullptr);
    EVP_MD_CTX_free(c);
    EVP_MD_free(md);

    const Bytes ctx = random_bytes(static_cast<size_t>(h.id) * 20, 1310 + h.id);
    const Bytes rnd = random_bytes(32, 1330 + h.id);
    Bytes mprime{0x01, static_cast<uint8_t>(ctx.size())};
    mprime.insert(mprime.end(), ctx.begin(), ctx.end());
    for (uint8_t v : {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02}) mprime.push_back(v);
    mprime.push_back(h.arc);
    mprime.insert(mprime.end(), ph.begin(), ph.end());

    OsslSignOpts o;
    o.mode = OsslMode::Raw;
    o.rnd = &rnd;
    const Bytes theirs = ossl_sign(p.theirs.get(), b.name, mprime, o);
    Bytes ours(b.sig_bytes);
    size_t len = 0;
    ASSERT_EQ(b.impl.signature_pre_hash_internal(ours.data(), &len, ph.data(), ph.size(), ctx.data(), ctx.size(), rnd.data(),
                                        p.ours.sk.data(), h.id),
              0);
    EXPECT_EQ(to_hex(ours), to_hex(theirs));
    EXPECT_EQ(b.impl.verify_pre_hash_internal(theirs.data(), theirs.size(), ph.data(), ph.size(), ctx.data(),
                                          ctx.size(), p.ours.pk.data(), h.id),
              0);
    EXPECT_TRUE(ossl_verify(p.theirs.get(), b.name, mprime, ours, o));
  }
}

// Signatures that needed many attempts still match: the attempt counter
// feeds the mask nonces correctly far into the loop.
TEST_P(MlDsaOpenSsl, LongSigningLoopsMatch) {
  const MlDsaBuild& b = GetParam();
  Pair p = make_pair(1400 + b.level);
  OsslSignOpts det;
  det.deterministic = true;
  int found = 0;
  unsigned most = 0;
  for (int i = 0; i < 400 && found < 2; i++) {
    const Bytes msg = random_bytes(12, 1500 + i), pre{0, 0}, rnd(32, 0);
    Bytes sig(b.sig_bytes);
    size_t len = 0;
    mldsa::SignStats st;
    ASSERT_EQ(b.sign_core(sig.data(), &len, msg.data(), msg.size(), pre.data(), 2, rnd.data(), p.ours.sk.data(), 0,
                          &st, b.max_attempts),
              0);
    most = std::max(most, st.attempts);
    if (st.attempts < 12) continue;
    found++;
    EXPECT_EQ(to_hex(sig), to_hex(ossl_sign(p.theirs.get(), b.name, msg, det))) << st.attempts << " attempts";
  }
  EXPECT_EQ(found, 2) << "longest loop seen: " << most;
}

INSTANTIATE_TEST_SUITE_P(AllLevels, MlDsaOpenSsl, ::testing::ValuesIn(mldsa_builds()), build_param_name);

}  // namespace
}  // namespace vorn::test
