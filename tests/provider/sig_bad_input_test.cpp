// Bad input to vornprovider's ML-DSA and SLH-DSA signatures: every case
// fails with 0 and a reason of the provider, never crashes, and a failed
// signing leaves nothing in the caller's buffer that could pass for a
// signature.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "provider_suite.h"
#include "sig_util.h"

namespace vorn::provtest {
namespace {

using vorn::prov::Kind;
using SigPtr = std::unique_ptr<EVP_SIGNATURE, FreeWith<EVP_SIGNATURE_free>>;

class SigBadInput : public ProviderSuite<::testing::TestWithParam<const char*>> {
 protected:
  // A fatal failure in the base SetUp returns only from that function, hence the check before the
  // environment is used. The queue is cleared last so that a case sees only errors it caused
  // itself.
  void SetUp() override {
    ProviderSuite::SetUp();
    if (HasFatalFailure()) return;
    key_ = generate(lib(), GetParam(), kVorn);
    ASSERT_TRUE(key_);
    alg_.reset(EVP_SIGNATURE_fetch(lib(), GetParam(), kVorn));
    ASSERT_TRUE(alg_);
    ERR_clear_error();
  }
  bool mldsa() const { return std::string(GetParam()).starts_with("ML-DSA"); }
  // For SLH-DSA this is the security level in bytes: 128 bits give 16.
  size_t entropy_len() const { return mldsa() ? 32 : EVP_PKEY_get_security_bits(key_.get()) / 8; }

  // A context initialised for signing (or verifying) with `params`; NULL
  // when the init is refused.
  PkeyCtxPtr init(EVP_PKEY* key, bool signing, const OSSL_PARAM* params) {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key, kVorn));
    const int rc = signing ? EVP_PKEY_sign_message_init(ctx.get(), alg_.get(), params)
                           : EVP_PKEY_verify_message_init(ctx.get(), alg_.get(), params);
    // The move is needed because a unique_ptr cannot be copied into the conditional's result. On
    // refusal the context is freed on return and the reason stays on the queue for the caller to
    // check.
    return rc == 1 ? std::move(ctx) : nullptr;
  }

  PkeyPtr key_;
  SigPtr alg_;
};

TEST_P(SigBadInput, SignaturesOfTheWrongLengthAreRefusedBeforeVerification) {
  const Bytes msg = pattern(20, 1);
  auto sig = sign(lib(), key_.get(), kVorn, msg);
  ASSERT_TRUE(sig);
  const Bytes shorter(sig->begin(), sig->end() - 1);
  // The longer one begins with a complete valid signature, so its length is the only thing wrong
  // with it.
  Bytes longer = *sig;
  longer.push_back(0);
  for (const Bytes& bad : {shorter, longer, Bytes(1, 0)}) {
    auto ctx = init(key_.get(), false, nullptr);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(EVP_PKEY_verify(ctx.get(), bad.data(), bad.size(), msg.data(), msg.size()), 0);
    EXPECT_TRUE(vorn_error_raised("invalid encoding"));
  }
}

// Parameters of the wrong type or size, given at init.
TEST_P(SigBadInput, MalformedParametersFailTheInit) {
  int one = 1;
  char text[] = "yes";
  // 255 bytes is the longest context the two standards allow, so 256 is the first length to
  // refuse. The entropy is one short of entropy_len(): 31 bytes for ML-DSA-44, 15 for
  // SLH-DSA-SHA2-128f.
  Bytes ctx256 = pattern(256, 1), entropy = pattern(entropy_len() - 1, 2);
  struct Case {
    const char* what;
    OSSL_PARAM param;
  };
  // The parameters point into the locals above, which therefore have to outlive the loop. A size
  // of 0 for the string means its length is taken with strlen.
  const Case cases[] = {
      {"256-byte context", OSSL_PARAM_construct_octet_string("context-string", ctx256.data(), ctx256.size())},
      {"context as an integer", OSSL_PARAM_construct_int("context-string", &one)},
      {"deterministic as a string", OSSL_PARAM_construct_utf8_string("deterministic", text, 0)},
      {"test entropy one byte short", OSSL_PARAM_construct_octet_string("test-entropy", entropy.data(), entropy.size())},
      {"test entropy as an integer", OSSL_PARAM_construct_int("test-entropy", &one)},
      {"message encoding as bytes", OSSL_PARAM_construct_octet_string("message-encoding", ctx256.data(), 4)},
  };
  // Signing and verifying are both tried, as each has its own init. Checking the reason also
  // empties the queue, so the second check cannot be satisfied by the first init's error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const OSSL_PARAM params[] = {c.param, OSSL_PARAM_construct_end()};
    EXPECT_FALSE(init(key_.get(), true, params));
    EXPECT_TRUE(vorn_error_raised("invalid parameter"));
    EXPECT_FALSE(init(key_.get(), false, params));
    EXPECT_TRUE(vorn_error_raised("invalid parameter"));
  }
  // Unknown names are not ours to refuse.
  const OSSL_PARAM unknown[] = {OSSL_PARAM_construct_int("no-such-parameter", &one), OSSL_PARAM_construct_end()};
  EXPECT_TRUE(init(key_.get(), true, unknown));
}

TEST_P(SigBadInput, MuOfTheWrongLengthIsRefused) {
  if (!mldsa()) GTEST_SKIP() << "ML-DSA only";
  int one = 1;
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_int("mu", &one), OSSL_PARAM_construct_end()};
  // Mu is 64 bytes, so this is one short. The init still succeeds, since the length is known only
  // once the data arrives.
  const Bytes mu63 = pattern(63, 3);
  // The 0xA5 filler makes any write by the failed signing visible. The buffer has the full
  // signature size, so the verification below is refused for mu and not for the signature's
  // length.
  Bytes sig(EVP_PKEY_get_size(key_.get()), 0xA5);
  size_t len = sig.size();
  auto s = init(key_.get(), true, params);
  ASSERT_TRUE(s);
  EXPECT_EQ(EVP_PKEY_sign(s.get(), sig.data(), &len, mu63.data(), mu63.size()), 0);
  EXPECT_TRUE(vorn_error_raised("invalid parameter"));
  EXPECT_EQ(sig, Bytes(sig.size(), 0xA5));
  auto v = init(key_.get(), false, params);
  ASSERT_TRUE(v);
  EXPECT_EQ(EVP_PKEY_verify(v.get(), sig.data(), sig.size(), mu63.data(), mu63.size()), 0);
  EXPECT_TRUE(vorn_error_raised("invalid parameter"));
}

TEST_P(SigBadInput, SigningNeedsAPrivateKeyAndRoomForTheSignature) {
  auto pub = from_pub(lib(), GetParam(), kVorn, *octets(key_.get(), OSSL_PKEY_PARAM_PUB_KEY));
  ASSERT_TRUE(pub);
  EXPECT_FALSE(init(pub.get(), true, nullptr));
  EXPECT_TRUE(vorn_error_raised("no private key"));
  // The same refusal must hold on the digest path, which does not go through init() above.
  EXPECT_FALSE(sign(lib(), pub.get(), kVorn, pattern(5, 1), {}, Path::Digest));
  ERR_clear_error();

  auto ctx = init(key_.get(), true, nullptr);
  ASSERT_TRUE(ctx);
  const Bytes msg = pattern(5, 1);
  // One byte less than a signature needs; the filler must survive untouched, so not even a partial
  // signature is left behind.
  Bytes sig(EVP_PKEY_get_size(key_.get()) - 1, 0xA5);
  size_t len = sig.size();
  EXPECT_EQ(EVP_PKEY_sign(ctx.get(), sig.data(), &len, msg.data(), msg.size()), 0);
  EXPECT_TRUE(vorn_error_raised("buffer too small"));
  EXPECT_EQ(sig, Bytes(sig.size(), 0xA5));
}

// A signature is bound to its set: another set's key refuses it, and a
// signature algorithm of another set does not take the key at all.
TEST_P(SigBadInput, KeysOfAnotherSetRefuse) {
  // The pairs fail at different stages. ML-DSA-44 signatures are 2420 bytes and ML-DSA-65 expects
  // 3309, so the length alone gives "invalid encoding". Both SLH-DSA sets use 17088 bytes, so the
  // signature passes the length check and fails in the verification itself.
  const char* other = mldsa() ? "ML-DSA-65" : "SLH-DSA-SHAKE-128f";
  auto other_key = generate(lib(), other, kVorn);
  ASSERT_TRUE(other_key);
  const Bytes msg = pattern(8, 4);
  auto sig = sign(lib(), key_.get(), kVorn, msg);
  ASSERT_TRUE(sig);
  EXPECT_EQ(verify(lib(), other_key.get(), kVorn, msg, *sig), 0);
  EXPECT_TRUE(vorn_error_raised(mldsa() ? "invalid encoding" : "verification failed"));
  // Here alg_ belongs to the suite's own set while the key is of the other one, so the mismatch is
  // caught at init, before any signature is given.
  EXPECT_FALSE(init(other_key.get(), false, nullptr));
  ERR_clear_error();
}

// One set of each family; mldsa() tells them apart by the name's prefix, so a set added here must
// keep to it.
INSTANTIATE_TEST_SUITE_P(Sets, SigBadInput, ::testing::Values("ML-DSA-44", "SLH-DSA-SHA2-128f"),
                         [](const auto& p) { return test_name(p.param); });

}  // namespace
}  // namespace vorn::provtest
