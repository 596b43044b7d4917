// The signature entry points of vornprovider's ML-DSA and SLH-DSA: every
// EVP path signs the same bytes for the same request and verifies what the
// others sign; digest names; pre-hash signing by raw message encoding,
// checked against the library's HashML-DSA and HashSLH-DSA.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>
#include <string>

#include "provider_suite.h"
#include "sig_util.h"
#include "vorn/mldsa.h"
#include "vorn/slhdsa.h"

namespace vorn::provtest {
namespace {

using vorn::prov::Kind;

// ML-DSA and the two fast 128-bit SLH-DSA sets.
std::vector<const Row*> op_rows() {
  auto rows = catalogue_rows(Kind::MLDSA);
  for (const Row* r : catalogue_rows(Kind::SLHDSA))
    if (std::string(r->name).ends_with("128f")) rows.push_back(r);
  return rows;
}

class SigOps : public ProviderSuite<::testing::TestWithParam<const Row*>> {
 protected:
  void SetUp() override {
    ProviderSuite::SetUp();
    if (HasFatalFailure()) return;
    key_ = generate(lib(), row().name, kVorn);
    ASSERT_TRUE(key_);
  }
  const Row& row() const { return *GetParam(); }
  bool mldsa() const { return row().kind == Kind::MLDSA; }
  size_t entropy_len() const { return mldsa() ? 32 : row().security_bits / 8; }
  // The paths a set offers: ML-DSA all of them, SLH-DSA whole messages only.
  std::vector<Path> paths() const {
    if (mldsa()) return {Path::Oneshot, Path::Message, Path::Digest, Path::DigestStream, Path::Plain};
    return {Path::Oneshot, Path::Digest};
  }

  PkeyPtr key_;
};

// With fixed randomness, every path gives the same signature for the same
// message and context (a streamed ML-DSA message is signed through mu, the
// same algorithm), and each path verifies every other path's signature.
TEST_P(SigOps, EveryPathSignsTheSameBytesAndVerifiesTheOthers) {
  const Bytes msg = pattern(3000, 1);
  std::vector<SigOpts> requests(3);
  requests[0].context = pattern(255, 2);
  requests[0].deterministic = 1;
  requests[1].entropy = pattern(entropy_len(), 3);
  requests[2].encoding = 0;  // the message signed raw
  requests[2].deterministic = 1;
  for (const SigOpts& o : requests) {
    std::vector<Bytes> sigs;
    for (Path p : paths()) {
      SCOPED_TRACE(path_name(p));
      auto sig = sign(lib(), key_.get(), kVorn, msg, o, p);
      ASSERT_TRUE(sig);
      EXPECT_EQ(sig->size(), static_cast<size_t>(EVP_PKEY_get_size(key_.get())));
      if (!sigs.empty()) {
        EXPECT_EQ(*sig, sigs.front());
      }
      sigs.push_back(*sig);
    }
    for (Path p : paths()) {
      SCOPED_TRACE(path_name(p));
      EXPECT_EQ(verify(lib(), key_.get(), kVorn, msg, sigs.front(), o, p), 1);
      Bytes other = msg;
      other.back() ^= 1;
      EXPECT_EQ(verify(lib(), key_.get(), kVorn, other, sigs.front(), o, p), 0);
    }
    ERR_clear_error();
  }
}

TEST_P(SigOps, StreamingIsRefusedWhereTheSetSignsWholeMessagesOnly) {
  if (mldsa()) GTEST_SKIP() << "ML-DSA streams";
  for (Path p : {Path::Message, Path::DigestStream, Path::Plain}) {
    SCOPED_TRACE(path_name(p));
    EXPECT_FALSE(sign(lib(), key_.get(), kVorn, pattern(10, 1), {}, p));
  }
  ERR_clear_error();
}

// A digest name asks for a pre-hash variant. ML-DSA and SLH-DSA refuse it,
// as OpenSSL does, rather than sign the pure variant and report success for
// a pre-hash signature that was not made (which would also "verify" under
// any other digest name).
TEST_P(SigOps, DigestNames) {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  EXPECT_NE(EVP_DigestSignInit_ex(md, nullptr, "SHA2-256", lib(), kVorn, key_.get(), nullptr), 1);
  EXPECT_TRUE(vorn_error_raised("unsupported operation"));
  EVP_MD_CTX_free(md);
  md = EVP_MD_CTX_new();
  EXPECT_NE(EVP_DigestVerifyInit_ex(md, nullptr, "SHA2-512", lib(), kVorn, key_.get(), nullptr), 1);
  EXPECT_TRUE(vorn_error_raised("unsupported operation"));
  if (mldsa()) {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key_.get(), kVorn));
    ASSERT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
    char name[32] = "x";
    OSSL_PARAM get[] = {OSSL_PARAM_construct_utf8_string(OSSL_SIGNATURE_PARAM_DIGEST, name, sizeof name),
                        OSSL_PARAM_construct_end()};
    ASSERT_EQ(EVP_PKEY_CTX_get_params(ctx.get(), get), 1);
    EXPECT_STREQ(name, "");
    char sha[] = "SHA2-256";
    OSSL_PARAM set[] = {OSSL_PARAM_construct_utf8_string(OSSL_SIGNATURE_PARAM_DIGEST, sha, 0),
                        OSSL_PARAM_construct_end()};
    EXPECT_NE(EVP_PKEY_CTX_set_params(ctx.get(), set), 1);
  }
  // No digest (or an empty name) is the pure algorithm.
  EVP_MD_CTX_free(md);
  md = EVP_MD_CTX_new();
  EXPECT_EQ(EVP_DigestSignInit_ex(md, nullptr, nullptr, lib(), kVorn, key_.get(), nullptr), 1);
  EVP_MD_CTX_free(md);
  ERR_clear_error();
}

// A streaming context copied halfway finishes the same message twice.
TEST_P(SigOps, CopiedStreamFinishesLikeTheOriginal) {
  if (!mldsa()) GTEST_SKIP() << "no streaming";
  SigOpts det;
  det.deterministic = 1;
  det.context = pattern(9, 5);
  auto params = sig_params(det);
  const Bytes msg = pattern(1000, 6);
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  ASSERT_EQ(EVP_DigestSignInit_ex(md, nullptr, nullptr, lib(), kVorn, key_.get(), params.data()), 1);
  ASSERT_EQ(EVP_DigestSignUpdate(md, msg.data(), 400), 1);
  ASSERT_EQ(EVP_MD_CTX_copy_ex(copy, md), 1);
  Bytes a(EVP_PKEY_get_size(key_.get())), b(a.size());
  size_t la = a.size(), lb = b.size();
  ASSERT_EQ(EVP_DigestSignUpdate(md, msg.data() + 400, 600), 1);
  ASSERT_EQ(EVP_DigestSignUpdate(copy, msg.data() + 400, 600), 1);
  ASSERT_EQ(EVP_DigestSignFinal(md, a.data(), &la), 1);
  ASSERT_EQ(EVP_DigestSignFinal(copy, b.data(), &lb), 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(verify(lib(), key_.get(), kVorn, msg, a, det), 1);
  EVP_MD_CTX_free(md);
  EVP_MD_CTX_free(copy);
}

// A streamed mu (buffered, "mu" = 1) is signed like a one-shot mu.
TEST_P(SigOps, StreamedMuIsSignedLikeOneShotMu) {
  if (!mldsa()) GTEST_SKIP() << "ML-DSA only";
  const Bytes ctx = pattern(5, 1), msg = pattern(77, 2);
  const Bytes mu = mldsa_mu(*octets(key_.get(), OSSL_PKEY_PARAM_PUB_KEY), ctx, msg);
  SigOpts o;
  o.mu = 1;
  o.deterministic = 1;
  auto one = sign(lib(), key_.get(), kVorn, mu, o, Path::Oneshot);
  auto streamed = sign(lib(), key_.get(), kVorn, mu, o, Path::Message);
  ASSERT_TRUE(one && streamed);
  EXPECT_EQ(*one, *streamed);
  SigOpts plain;
  plain.context = ctx;
  EXPECT_EQ(verify(lib(), key_.get(), kVorn, msg, *one, plain, Path::DigestStream), 1);
}

// HashML-DSA and HashSLH-DSA through the provider: the caller encodes
// M' = 0x01 || len(ctx) || ctx || OID(hash) || PH(M) and signs it with
// "message-encoding" 0. The result is the library's pre-hash signature.
TEST_P(SigOps, PreHashSignaturesByRawEncodingMatchTheLibrary) {
  static const uint8_t kSha256Oid[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
  const Bytes msg = pattern(200, 7), ctx = pattern(12, 8);
  uint8_t ph[32];
  SHA256(msg.data(), msg.size(), ph);
  Bytes encoded(2 + ctx.size());
  encoded[0] = 0x01;
  encoded[1] = static_cast<uint8_t>(ctx.size());
  std::memcpy(encoded.data() + 2, ctx.data(), ctx.size());
  encoded.insert(encoded.end(), kSha256Oid, kSha256Oid + sizeof kSha256Oid);
  encoded.insert(encoded.end(), ph, ph + sizeof ph);
  SigOpts raw;
  raw.encoding = 0;
  raw.entropy = pattern(entropy_len(), 9);
  auto sig = sign(lib(), key_.get(), kVorn, encoded, raw);
  ASSERT_TRUE(sig);
  const Bytes sk = *octets(key_.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  const Bytes pk = *octets(key_.get(), OSSL_PKEY_PARAM_PUB_KEY);
  Bytes lib_sig(sig->size());
  if (mldsa()) {
    VORN_MLDSA* obj = VORN_MLDSA_new(row().name);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(VORN_MLDSA_verify_pre_hash_internal(obj, sig->data(), sig->size(), ph, sizeof ph, ctx.data(),
                                                  ctx.size(), pk.data(), VORN_MLDSA_HASH_SHA2_256),
              0);
    size_t len = lib_sig.size();
    ASSERT_EQ(VORN_MLDSA_sign_pre_hash_internal(obj, lib_sig.data(), &len, ph, sizeof ph, ctx.data(), ctx.size(),
                                                raw.entropy->data(), sk.data(), VORN_MLDSA_HASH_SHA2_256),
              0);
    VORN_MLDSA_free(obj);
  } else {
    const slh_param* prm = nullptr;
    for (const slh_param* p : {&slh_dsa_sha2_128f, &slh_dsa_shake_128f})
      if (std::string(slh_alg_id(p)) == row().name) prm = p;
    ASSERT_NE(prm, nullptr);
    EXPECT_EQ(hash_slh_verify(msg.data(), msg.size(), sig->data(), sig->size(), ctx.data(), ctx.size(), "SHA2-256",
                              pk.data(), prm),
              1);
    ASSERT_EQ(hash_slh_sign(lib_sig.data(), msg.data(), msg.size(), ctx.data(), ctx.size(), "SHA2-256", sk.data(),
                            raw.entropy->data(), prm),
              lib_sig.size());
  }
  EXPECT_EQ(lib_sig, *sig);
  EXPECT_EQ(verify(lib(), key_.get(), kVorn, encoded, lib_sig, raw), 1);
  // As a pure signature of the message it means nothing.
  EXPECT_EQ(verify(lib(), key_.get(), kVorn, msg, lib_sig), 0);
  ERR_clear_error();
}

INSTANTIATE_TEST_SUITE_P(Sets, SigOps, ::testing::ValuesIn(op_rows()),
                         [](const auto& p) { return test_name(p.param->name); });

}  // namespace
}  // namespace vorn::provtest
