// Differential tests against OpenSSL 3.5's native SLH-DSA (EVP) for all
// twelve sets: key pairs from the same seeds, deterministic signatures and
// signatures with given additional randomness, with empty, short and
// 255-byte contexts, byte for byte; each side verifies the other's
// signatures. HashSLH-DSA is confirmed by formatting M' here (the OID from
// OpenSSL's object table, the digest from OpenSSL's EVP) and signing it in
// OpenSSL's raw message mode.
#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <cstring>

#include "common/hex.h"
#include "slhdsa/slh_test_util.h"

namespace vorn::test {
namespace {

class SlhDsaOpenSsl : public ::testing::TestWithParam<SlhSet> {};

TEST_P(SlhDsaOpenSsl, KeyPairsFromSeedsMatch) {
  const SlhSet& s = GetParam();
  const size_t n = slh_pk_sz(s.prm) / 2;
  for (uint64_t seed = 1; seed <= 2; seed++) {
    Bytes seeds = random_bytes(3 * n, 100 * s.set + seed);
    PkeyPtr key = ossl_keygen(s.name, seeds);
    ASSERT_TRUE(key);
    Bytes sk(slh_sk_sz(s.prm)), pk(slh_pk_sz(s.prm));
    ASSERT_EQ(slh_keygen_internal(sk.data(), pk.data(), seeds.data(), seeds.data() + n, seeds.data() + 2 * n, s.prm),
              0);
    EXPECT_EQ(to_hex(sk), to_hex(ossl_octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY)));
    EXPECT_EQ(to_hex(pk), to_hex(ossl_octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY)));
  }
}

struct SignCase {
  const char* what;
  size_t msglen;
  size_t ctxlen;  // 0: empty context
  bool hedged;    // given additional randomness instead of deterministic
  bool small_sets;  // also run for the slow "s" sets
};

// The "s" sets get one deterministic case with the longest context.
const SignCase kSignCases[] = {
    {"deterministic, empty context", 33, 0, false, false},
    {"deterministic, 255-byte context", 100, 255, false, true},
    {"given randomness, 7-byte context", 1, 7, true, false},
    {"given randomness, empty message", 0, 0, true, false},
};

TEST_P(SlhDsaOpenSsl, SignaturesMatchAndCrossVerify) {
  const SlhSet& s = GetParam();
  if (!may_sign(s)) GTEST_SKIP() << "slow set skipped in this configuration";
  const size_t n = slh_pk_sz(s.prm) / 2;
  Bytes seeds = random_bytes(3 * n, 200 + s.set);
  PkeyPtr key = ossl_keygen(s.name, seeds);
  ASSERT_TRUE(key);
  Bytes sk = ossl_octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  Bytes pk = ossl_octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
  ASSERT_EQ(sk.size(), slh_sk_sz(s.prm));
  PkeyPtr pub = ossl_key_from(s.name, pk, false);
  ASSERT_TRUE(pub);

  int i = 0;
  for (const SignCase& c : kSignCases) {
    if (s.small && !c.small_sets) continue;
    SCOPED_TRACE(c.what);
    i++;
    Bytes msg = random_bytes(c.msglen, 300 + i);
    Bytes ctx = random_bytes(c.ctxlen, 400 + i);
    Bytes addrnd = random_bytes(n, 500 + i);
    OsslSignOpts o;
    o.ctx = &ctx;
    o.addrnd = c.hedged ? &addrnd : nullptr;
    Bytes theirs = ossl_sign(key.get(), s.name, msg, o);
    ASSERT_EQ(theirs.size(), slh_sig_sz(s.prm));

    Bytes ours(slh_sig_sz(s.prm));
    ASSERT_EQ(slh_sign(ours.data(), msg.data(), msg.size(), ctx.data(), ctx.size(), sk.data(),
                       c.hedged ? addrnd.data() : nullptr, s.prm),
              ours.size());
    EXPECT_EQ(to_hex(ours), to_hex(theirs));

    EXPECT_EQ(slh_verify(msg.data(), msg.size(), theirs.data(), theirs.size(), ctx.data(), ctx.size(), pk.data(),
                         s.prm),
              1);
    EXPECT_EQ(ossl_verify(pub.get(), s.name, msg, ours, &ctx), 1);
    // Under another context neither side accepts.
    Bytes other = ctx;
    if (other.empty()) other.push_back(0); else other[0] ^= 1;
    EXPECT_EQ(slh_verify(msg.data(), msg.size(), theirs.data(), theirs.size(), other.data(), other.size(),
                         pk.data(), s.prm),
              0);
    EXPECT_EQ(ossl_verify(pub.get(), s.name, msg, ours, &other), 0);
  }
}

// The interface signs hedged with fresh randomness: nothing to compare
// byte for byte, but OpenSSL must accept the result.
TEST_P(SlhDsaOpenSsl, HedgedInterfaceSignaturesVerifyInOpenSsl) {
  const SlhSet& s = GetParam();
  if (s.small) GTEST_SKIP() << "covered by the fast sets";
  VORN_SLHDSA* obj = VORN_SLHDSA_new(s.name);
  ASSERT_NE(obj, nullptr);
  Bytes pk(obj->public_key_size), sk(obj->secret_key_size), sig(obj->signature_size);
  ASSERT_EQ(VORN_SLHDSA_keypair(obj, pk.data(), sk.data()), 0);
  Bytes msg = random_bytes(50, 600 + s.set), ctx = random_bytes(9, 700 + s.set);
  size_t siglen = sig.size();
  ASSERT_EQ(VORN_SLHDSA_sign_with_ctx_str(obj, sig.data(), &siglen, msg.data(), msg.size(), ctx.data(), ctx.size(),
                                          sk.data()),
            0);
  ASSERT_EQ(siglen, sig.size());
  PkeyPtr pub = ossl_key_from(s.name, pk, false);
  ASSERT_TRUE(pub);
  EXPECT_EQ(ossl_verify(pub.get(), s.name, msg, sig, &ctx), 1);
  VORN_SLHDSA_free(obj);
}

INSTANTIATE_TEST_SUITE_P(AllSets, SlhDsaOpenSsl, ::testing::ValuesIn(slh_sets()), slh_param_name);

// ---- HashSLH-DSA, one case per pre-hash function ----

struct PreHashCase {
  const char* name;     // our name, also OpenSSL's digest name
  size_t digest_bytes;  // SHAKE output length
  const slh_param* prm;
};

// Spread over the fast sets so every instantiation signs a pre-hash.
const PreHashCase kPreHashes[] = {
    {"SHA2-224", 28, &slh_dsa_sha2_128f},      {"SHA2-256", 32, &slh_dsa_shake_128f},
    {"SHA2-384", 48, &slh_dsa_sha2_192f},      {"SHA2-512", 64, &slh_dsa_shake_192f},
    {"SHA2-512/224", 28, &slh_dsa_sha2_256f},  {"SHA2-512/256", 32, &slh_dsa_shake_256f},
    {"SHA3-224", 28, &slh_dsa_sha2_128f},      {"SHA3-256", 32, &slh_dsa_shake_128f},
    {"SHA3-384", 48, &slh_dsa_sha2_192f},      {"SHA3-512", 64, &slh_dsa_shake_192f},
    {"SHAKE-128", 32, &slh_dsa_sha2_256f},     {"SHAKE-256", 64, &slh_dsa_shake_256f},
};

class SlhDsaPreHash : public ::testing::TestWithParam<PreHashCase> {};

// M' = 0x01 || |ctx| || ctx || DER(OID of PH) || PH(M), built from OpenSSL's
// digest and object table only.
Bytes openssl_prehash_message(const PreHashCase& c, const Bytes& msg, const Bytes& ctx) {
  EVP_MD* md = EVP_MD_fetch(nullptr, c.name, nullptr);
  if (md == nullptr) return {};
  Bytes digest(c.digest_bytes);
  EVP_MD_CTX* mctx = EVP_MD_CTX_new();
  bool ok = EVP_DigestInit_ex(mctx, md, nullptr) == 1 && EVP_DigestUpdate(mctx, msg.data(), msg.size()) == 1;
  if (EVP_MD_xof(md)) {
    ok = ok && EVP_DigestFinalXOF(mctx, digest.data(), digest.size()) == 1;
  } else {
    unsigned len = 0;
    ok = ok && EVP_DigestFinal_ex(mctx, digest.data(), &len) == 1 && len == digest.size();
  }
  EVP_MD_CTX_free(mctx);
  const ASN1_OBJECT* oid = OBJ_nid2obj(EVP_MD_get_type(md));
  EVP_MD_free(md);
  if (!ok || oid == nullptr) return {};
  int derlen = i2d_ASN1_OBJECT(oid, nullptr);
  if (derlen <= 0) return {};
  Bytes der(derlen);
  unsigned char* p = der.data();
  i2d_ASN1_OBJECT(oid, &p);

  Bytes mp = {0x01, static_cast<uint8_t>(ctx.size())};
  mp.insert(mp.end(), ctx.begin(), ctx.end());
  mp.insert(mp.end(), der.begin(), der.end());
  mp.insert(mp.end(), digest.begin(), digest.end());
  return mp;
}

TEST_P(SlhDsaPreHash, MatchesOpenSslRawModeSignature) {
  const PreHashCase& c = GetParam();
  const SlhSet* s = nullptr;
  for (auto& e : slh_sets())
    if (e.prm == c.prm) s = &e;
  ASSERT_NE(s, nullptr);
  const size_t n = slh_pk_sz(c.prm) / 2;
  PkeyPtr key = ossl_keygen(s->name, random_bytes(3 * n, 800 + s->set));
  ASSERT_TRUE(key);
  Bytes sk = ossl_octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  Bytes pk = ossl_octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
  Bytes msg = random_bytes(200, 900 + s->set), ctx = random_bytes(12, 1000 + s->set);

  Bytes mp = openssl_prehash_message(c, msg, ctx);
  ASSERT_EQ(mp.size(), 13 + ctx.size() + c.digest_bytes);
  OsslSignOpts o;
  o.raw = true;
  Bytes theirs = ossl_sign(key.get(), s->name, mp, o);
  ASSERT_EQ(theirs.size(), slh_sig_sz(c.prm));

  Bytes ours(slh_sig_sz(c.prm));
  ASSERT_EQ(hash_slh_sign(ours.data(), msg.data(), msg.size(), ctx.data(), ctx.size(), c.name, sk.data(), nullptr,
                          c.prm),
            ours.size());
  EXPECT_EQ(to_hex(ours), to_hex(theirs));
  EXPECT_EQ(hash_slh_verify(msg.data(), msg.size(), theirs.data(), theirs.size(), ctx.data(), ctx.size(), c.name,
                            pk.data(), c.prm),
            1);
  // Not valid for another pre-hash, nor as a pure signature.
  const char* other = std::strcmp(c.name, "SHA3-512") == 0 ? "SHA2-512" : "SHA3-512";
  EXPECT_EQ(hash_slh_verify(msg.data(), msg.size(), theirs.data(), theirs.size(), ctx.data(), ctx.size(), other,
                            pk.data(), c.prm),
            0);
  EXPECT_EQ(slh_verify(msg.data(), msg.size(), theirs.data(), theirs.size(), ctx.data(), ctx.size(), pk.data(),
                       c.prm),
            0);
}

std::string prehash_name(const ::testing::TestParamInfo<PreHashCase>& info) {
  std::string s = info.param.name;
  for (auto& ch : s)
    if (ch == '-' || ch == '/') ch = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(AllHashes, SlhDsaPreHash, ::testing::ValuesIn(kPreHashes), prehash_name);

}  // namespace
}  // namespace vorn::test
