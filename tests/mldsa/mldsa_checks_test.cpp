// Input checks and failure paths of the engine copies: malformed
// signatures, contexts and pre-hash inputs, the signed-message forms, a
// failing random source, and the signing loop's rejection paths.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/rand_failure.h"
#include "mldsa/mldsa_test_util.h"
#include "vorn/mldsa.h"

namespace vorn::test {
namespace {

bool all_zero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t v) { return v == 0; });
}

class MlDsaChecks : public ::testing::TestWithParam<MlDsaBuild> {
 protected:
  void SetUp() override {
    const MlDsaBuild& b = GetParam();
    kp_ = keypair_from_seed(b, random_bytes(32, 100 + b.level));
    msg_ = random_bytes(77, 200 + b.level);
    sig_ = sign_pure(b, kp_.sk, msg_, {}, Bytes(32, 0));
    ASSERT_EQ(verify_pure(b, kp_.pk, msg_, {}, sig_), 0);
  }
  uint8_t* hints(Bytes& sig) const {
    return sig.data() + GetParam().ctilde_bytes + GetParam().l * GetParam().zpoly_bytes;
  }
  int verify(const Bytes& sig) const { return verify_pure(GetParam(), kp_.pk, msg_, {}, sig); }
  // Through the family interface as well: every rejection is -6 there.
  int verify_api(const Bytes& sig) const {
    const MlDsaBuild& b = GetParam();
    VORN_MLDSA* obj = VORN_MLDSA_new(b.name);
    const int r = VORN_MLDSA_verify(obj, sig.data(), sig.size(), msg_.data(), msg_.size(), kp_.pk.data());
    VORN_MLDSA_free(obj);
    return r;
  }
  KeyPair kp_;
  Bytes msg_, sig_;
};

TEST_P(MlDsaChecks, RejectsWrongLength) {
  const MlDsaBuild& b = GetParam();
  for (size_t len : {size_t{0}, b.sig_bytes - 1, b.sig_bytes + 1}) {
    Bytes s = sig_;
    s.resize(len);
    EXPECT_EQ(verify(s), -1) << len;
    EXPECT_EQ(verify_api(s), -6) << len;
  }
}

TEST_P(MlDsaChecks, RejectsFlippedBits) {
  const MlDsaBuild& b = GetParam();
  const size_t z0 = b.ctilde_bytes, h0 = z0 + b.l * b.zpoly_bytes;
  const struct {
    size_t byte;
    int bit;
  } flips[] = {
      {0, 0},                       // challenge hash
      {b.ctilde_bytes - 1, 7},      //
      {z0, 0},                      // first z coefficient
      {z0 + b.zpoly_bytes / 2, 3},  // middle of z_0
      {h0 - 1, 7},                  // last byte of z
      {h0, 0},                      // first hint position
      {h0 + b.omega, 0},            // first hint count
      {b.sig_bytes - 1, 0},         // last hint count
  };
  for (auto f : flips) {
    Bytes s = sig_;
    s[f.byte] ^= static_cast<uint8_t>(1u << f.bit);
    EXPECT_EQ(verify(s), -1) << "byte " << f.byte << " bit " << f.bit;
    EXPECT_EQ(verify_api(s), -6);
  }
  // The message and the public key are bound too.
  Bytes m = msg_;
  m[5] ^= 0x40;
  EXPECT_NE(verify_pure(b, kp_.pk, m, {}, sig_), 0);
  Bytes pk = kp_.pk;
  pk[40] ^= 1;
  EXPECT_NE(verify_pure(b, pk, msg_, {}, sig_), 0);
}

TEST_P(MlDsaChecks, RejectsMalformedHints) {
  const MlDsaBuild& b = GetParam();
  const uint8_t* h = hints(sig_);
  const unsigned total = h[b.omega + b.k - 1];
  // The deterministic signatures chosen here have a polynomial with two or
  // more hints and unused positions left.
  int multi = -1;
  unsigned start = 0;
  for (int i = 0, s = 0; i < b.k; s = h[b.omega + i], i++)
    if (h[b.omega + i] - s >= 2 && multi < 0) {
      multi = i;
      start = static_cast<unsigned>(s);
    }
  ASSERT_GE(multi, 0);
  ASSERT_LT(total, static_cast<unsigned>(b.omega));
  ASSERT_GT(h[b.omega], 0) << "first polynomial has no hint";

  struct Case {
    const char* what;
    void (*edit)(uint8_t* a, int omega, int k, unsigned start, unsigned used, int multi);
  };
  const Case cases[] = {
      {"indices out of order",
       [](uint8_t* a, int, int, unsigned s, unsigned, int) { std::swap(a[s], a[s + 1]); }},
      {"repeated index", [](uint8_t* a, int, int, unsigned s, unsigned, int) { a[s + 1] = a[s]; }},
      {"count beyond omega",
       [](uint8_t* a, int omega, int k, unsigned, unsigned, int) {
         a[omega + k - 1] = static_cast<uint8_t>(omega + 1);
       }},
      {"too many hints", [](uint8_t* a, int omega, int k, unsigned, unsigned, int) {
         for (int i = 0; i < k; i++) a[omega + i] = static_cast<uint8_t>(omega + 1);
       }},
      {"decreasing count", [](uint8_t* a, int omega, int, unsigned, unsigned, int) { a[omega + 1] = a[omega] - 1; }},
      {"nonzero padding", [](uint8_t* a, int, int, unsigned, unsigned used, int) { a[used] = 1; }},
      {"nonzero last padding byte", [](uint8_t* a, int omega, int, unsigned, unsigned, int) { a[omega - 1] = 0xFF; }},
  };
  for (auto& c : cases) {
    Bytes s = sig_;
    c.edit(hints(s), b.omega, b.k, start, total, multi);
    EXPECT_EQ(verify(s), -1) << c.what;
    EXPECT_EQ(verify_api(s), -6) << c.what;
  }
}

// The first z coefficient set just past the bound (both signs).
TEST_P(MlDsaChecks, RejectsZOutOfRange) {
  const MlDsaBuild& b = GetParam();
  const unsigned bits = b.gamma1 == (1 << 17) ? 18 : 20;
  for (int32_t z : {b.gamma1 - b.beta, -(b.gamma1 - b.beta), b.gamma1}) {
    Bytes s = sig_;
    uint8_t* p = s.data() + b.ctilde_bytes;
    uint32_t word = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    word = (word & ~((1u << bits) - 1)) | static_cast<uint32_t>(b.gamma1 - z);
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(word >> (8 * i));
    EXPECT_EQ(verify(s), -1) << z;
    EXPECT_EQ(verify_api(s), -6) << z;
  }
}

TEST_P(MlDsaChecks, ContextLength) {
  const MlDsaBuild& b = GetParam();
  const Bytes ctx255 = random_bytes(255, 3), ctx256 = random_bytes(256, 4);
  Bytes sig(b.sig_bytes, 0xAA);
  size_t siglen = 99;
  EXPECT_EQ(b.impl.signature(sig.data(), &siglen, msg_.data(), msg_.size(), ctx256.data(), 256, kp_.sk.data()), -1);
  EXPECT_EQ(siglen, 0u);
  EXPECT_TRUE(all_zero(sig.data(), sig.size()));
  EXPECT_EQ(b.impl.verify(sig_.data(), sig_.size(), msg_.data(), msg_.size(), ctx256.data(), 256,
                               kp_.pk.data()),
            -1);

  ASSERT_EQ(b.impl.signature(sig.data(), &siglen, msg_.data(), msg_.size(), ctx255.data(), 255, kp_.sk.data()), 0);
  EXPECT_EQ(siglen, b.sig_bytes);
  EXPECT_EQ(verify_pure(b, kp_.pk, msg_, ctx255, sig), 0);
  Bytes other = ctx255;
  other[254] ^= 1;
  EXPECT_EQ(verify_pure(b, kp_.pk, msg_, other, sig), -1);
  EXPECT_EQ(verify_pure(b, kp_.pk, msg_, {}, sig), -1);

  // A NULL context with a length is refused, not read.
  EXPECT_EQ(b.impl.signature(sig.data(), &siglen, msg_.data(), msg_.size(), nullptr, 3, kp_.sk.data()), -1);
  EXPECT_EQ(b.impl.verify(sig_.data(), sig_.size(), msg_.data(), msg_.size(), nullptr, 3, kp_.pk.data()), -1);
}

TEST_P(MlDsaChecks, PreHashInputs) {
  const MlDsaBuild& b = GetParam();
  const Bytes rnd(32, 7), ph32 = random_bytes(32, 5);
  struct Case {
    int id;
    size_t phlen;
    bool null_ph;
  };
  for (Case c : {Case{2, 31, false}, Case{2, 33, false}, Case{1, 32, false}, Case{12, 32, false}, Case{13, 32, false},
                 Case{-1, 32, false}, Case{2, 32, true}}) {
    Bytes ph = random_bytes(c.phlen, 6);
    Bytes sig(b.sig_bytes, 0xAA);
    size_t siglen = 99;
    EXPECT_EQ(b.impl.signature_pre_hash_internal(sig.data(), &siglen, c.null_ph ? nullptr : ph.data(), ph.size(), nullptr, 0,
                                        rnd.data(), kp_.sk.data(), c.id),
              -1)
        << c.id << " " << c.phlen;
    EXPECT_EQ(siglen, 0u);
    EXPECT_TRUE(all_zero(sig.data(), sig.size()));
    EXPECT_EQ(b.impl.verify_pre_hash_internal(sig_.data(), sig_.size(), c.null_ph ? nullptr : ph.data(), ph.size(),
                                          nullptr, 0, kp_.pk.data(), c.id),
              -1);
  }
  // Identifiers bind: a SHA2-256 signature does not verify as SHA3-256,
  // nor with another pre-hash or context.
  Bytes sig(b.sig_bytes);
  size_t siglen = 0;
  ASSERT_EQ(b.impl.signature_pre_hash_internal(sig.data(), &siglen, ph32.data(), 32, nullptr, 0, rnd.data(), kp_.sk.data(), 2),
            0);
  EXPECT_EQ(b.impl.verify_pre_hash_internal(sig.data(), siglen, ph32.data(), 32, nullptr, 0, kp_.pk.data(), 2), 0);
  EXPECT_EQ(b.impl.verify_pre_hash_internal(sig.data(), siglen, ph32.data(), 32, nullptr, 0, kp_.pk.data(), 8), -1);
  Bytes ph2 = ph32;
  ph2[0] ^= 1;
  EXPECT_EQ(b.impl.verify_pre_hash_internal(sig.data(), siglen, ph2.data(), 32, nullptr, 0, kp_.pk.data(), 2), -1);
  const uint8_t c1 = 1;
  EXPECT_EQ(b.impl.verify_pre_hash_internal(sig.data(), siglen, ph32.data(), 32, &c1, 1, kp_.pk.data(), 2), -1);

  // Identifier 0 names no hash; a signature under it would not bind the
  // digest, so both directions refuse it.
  siglen = 1;
  EXPECT_EQ(b.impl.signature_pre_hash_internal(sig.data(), &siglen, ph32.data(), 32, nullptr, 0, rnd.data(), kp_.sk.data(), 0),
            -1);
  EXPECT_EQ(siglen, 0u);
  ASSERT_EQ(b.impl.signature_pre_hash_internal(sig.data(), &siglen, ph32.data(), 32, nullptr, 0, rnd.data(), kp_.sk.data(), 2),
            0);
  EXPECT_EQ(b.impl.verify_pre_hash_internal(sig.data(), siglen, ph32.data(), 32, nullptr, 0, kp_.pk.data(), 0), -1);

  // External mu is exactly 64 bytes; the internal entry points must not
  // read 64 bytes from a shorter buffer or ignore a longer one.
  Bytes mu = vorn::test::random_bytes(64, 7);
  for (size_t len : {size_t{0}, size_t{32}, size_t{63}, size_t{65}}) {
    siglen = 1;
    EXPECT_EQ(b.impl.signature_internal(sig.data(), &siglen, mu.data(), len, nullptr, 0, rnd.data(), kp_.sk.data(), 1),
              -1)
        << len;
    EXPECT_EQ(siglen, 0u);
  }
  ASSERT_EQ(b.impl.signature_internal(sig.data(), &siglen, mu.data(), 64, nullptr, 0, rnd.data(), kp_.sk.data(), 1), 0);
  EXPECT_EQ(b.impl.verify_internal(sig.data(), siglen, mu.data(), 64, nullptr, 0, kp_.pk.data(), 1), 0);
  EXPECT_EQ(b.impl.verify_internal(sig.data(), siglen, mu.data(), 63, nullptr, 0, kp_.pk.data(), 1), -1);
}

TEST_P(MlDsaChecks, HedgedSigningAndEmptyMessage) {
  const MlDsaBuild& b = GetParam();
  Bytes s1(b.sig_bytes), s2(b.sig_bytes);
  size_t l1 = 0, l2 = 0;
  const uint8_t ctx[3] = {1, 2, 3};
  ASSERT_EQ(b.impl.signature(s1.data(), &l1, msg_.data(), msg_.size(), ctx, 3, kp_.sk.data()), 0);
  ASSERT_EQ(b.impl.signature(s2.data(), &l2, msg_.data(), msg_.size(), ctx, 3, kp_.sk.data()), 0);
  EXPECT_NE(s1, s2);
  EXPECT_EQ(b.impl.verify(s1.data(), l1, msg_.data(), msg_.size(), ctx, 3, kp_.pk.data()), 0);
  EXPECT_EQ(b.impl.verify(s2.data(), l2, msg_.data(), msg_.size(), ctx, 3, kp_.pk.data()), 0);

  // Empty message, NULL pointer allowed with length 0.
  ASSERT_EQ(b.impl.signature(s1.data(), &l1, nullptr, 0, nullptr, 0, kp_.sk.data()), 0);
  EXPECT_EQ(b.impl.verify(s1.data(), l1, nullptr, 0, nullptr, 0, kp_.pk.data()), 0);
  const uint8_t one = 0;
  EXPECT_EQ(b.impl.verify(s1.data(), l1, &one, 1, nullptr, 0, kp_.pk.data()), -1);
}

TEST_P(MlDsaChecks, SignedMessageRoundTrip) {
  const MlDsaBuild& b = GetParam();
  const uint8_t ctx[2] = {9, 8};
  Bytes sm(b.sig_bytes + msg_.size());
  size_t smlen = 0;
  ASSERT_EQ(b.impl.sign(sm.data(), &smlen, msg_.data(), msg_.size(), ctx, 2, kp_.sk.data()), 0);
  ASSERT_EQ(smlen, sm.size());
  EXPECT_TRUE(std::equal(msg_.begin(), msg_.end(), sm.begin() + b.sig_bytes));

  Bytes m(sm.size(), 0xEE);
  size_t mlen = 0;
  ASSERT_EQ(b.impl.open(m.data(), &mlen, sm.data(), smlen, ctx, 2, kp_.pk.data()), 0);
  ASSERT_EQ(mlen, msg_.size());
  EXPECT_TRUE(std::equal(msg_.begin(), msg_.end(), m.begin()));

  // Tampered message, wrong context, truncated: mlen 0, message area zeroed.
  Bytes bad = sm;
  bad[b.sig_bytes + 10] ^= 1;
  std::fill(m.begin(), m.end(), 0xEE);
  mlen = 1234;
  EXPECT_EQ(b.impl.open(m.data(), &mlen, bad.data(), bad.size(), ctx, 2, kp_.pk.data()), -1);
  EXPECT_EQ(mlen, 0u);
  EXPECT_TRUE(all_zero(m.data(), msg_.size()));
  mlen = 1234;
  EXPECT_EQ(b.impl.open(m.data(), &mlen, sm.data(), sm.size(), ctx, 1, kp_.pk.data()), -1);
  EXPECT_EQ(mlen, 0u);
  mlen = 1234;
  EXPECT_EQ(b.impl.open(m.data(), &mlen, sm.data(), b.sig_bytes - 1, ctx, 2, kp_.pk.data()), -1);
  EXPECT_EQ(mlen, 0u);

  // In place: the message starts where the signed message goes, and open
  // writes the message back over the signed message.
  Bytes buf(b.sig_bytes + msg_.size());
  std::copy(msg_.begin(), msg_.end(), buf.begin());
  ASSERT_EQ(b.impl.sign(buf.data(), &smlen, buf.data(), msg_.size(), ctx, 2, kp_.sk.data()), 0);
  EXPECT_TRUE(std::equal(msg_.begin(), msg_.end(), buf.begin() + b.sig_bytes));
  ASSERT_EQ(b.impl.open(buf.data(), &mlen, buf.data(), smlen, ctx, 2, kp_.pk.data()), 0);
  EXPECT_TRUE(std::equal(msg_.begin(), msg_.end(), buf.begin()));

  // Through the family interface: -6 for every failure.
  VORN_MLDSA* obj = VORN_MLDSA_new(b.name);
  EXPECT_EQ(VORN_MLDSA_open(obj, m.data(), &mlen, bad.data(), bad.size(), ctx, 2, kp_.pk.data()), -6);
  EXPECT_EQ(VORN_MLDSA_open(obj, m.data(), &mlen, sm.data(), sm.size(), ctx, 2, kp_.pk.data()), 0);
  EXPECT_EQ(mlen, msg_.size());
  VORN_MLDSA_free(obj);
}

TEST_P(MlDsaChecks, RandomSourceFailure) {
  const MlDsaBuild& b = GetParam();
  RandFailure fail;
  Bytes pk(b.pk_bytes, 0xAA), sk(b.sk_bytes, 0xAA), sig(b.sig_bytes, 0xAA);
  size_t siglen = 99;
  EXPECT_EQ(b.impl.keypair(pk.data(), sk.data()), -3);
  EXPECT_EQ(pk, Bytes(b.pk_bytes, 0xAA));
  EXPECT_EQ(sk, Bytes(b.sk_bytes, 0xAA));

  EXPECT_EQ(b.impl.signature(sig.data(), &siglen, msg_.data(), msg_.size(), nullptr, 0, kp_.sk.data()), -3);
  EXPECT_EQ(siglen, 0u);
  EXPECT_TRUE(all_zero(sig.data(), sig.size()));

  const Bytes mu(64, 1);
  siglen = 99;
  EXPECT_EQ(b.impl.signature_extmu(sig.data(), &siglen, mu.data(), kp_.sk.data()), -3);
  EXPECT_EQ(siglen, 0u);

  Bytes sm(b.sig_bytes + msg_.size());
  size_t smlen = 0;
  EXPECT_EQ(b.impl.sign(sm.data(), &smlen, msg_.data(), msg_.size(), nullptr, 0, kp_.sk.data()), -3);
  EXPECT_EQ(smlen, msg_.size());

  // The family maps it to -5; the object path too.
  VORN_MLDSA* obj = VORN_MLDSA_new(b.name);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(VORN_MLDSA_keypair(obj, pk.data(), sk.data()), -5);
  siglen = sig.size();
  EXPECT_EQ(VORN_MLDSA_sign(obj, sig.data(), &siglen, msg_.data(), msg_.size(), kp_.sk.data()), -5);
  siglen = sig.size();  // the failed signature set it to 0
  EXPECT_EQ(VORN_MLDSA_sign_extmu(obj, sig.data(), &siglen, mu.data(), kp_.sk.data()), -5);
  VORN_MLDSA_free(obj);

  // Deterministic operations need no randomness.
  EXPECT_EQ(b.impl.keypair_internal(pk.data(), sk.data(), Bytes(32, 1).data()), 0);
  EXPECT_EQ(verify(sig_), 0);
}

// The signing loop: enough signatures to take every common rejection path,
// each signature equal to the one the hook-free signer gives.
TEST_P(MlDsaChecks, SigningLoopRejections) {
  const MlDsaBuild& b = GetParam();
  mldsa::SignStats stats;
  const int count = 40;
  for (int i = 0; i < count; i++) {
    const Bytes m = random_bytes(20, 1000 + i), rnd = random_bytes(32, 2000 + i);
    const Bytes pre{0, 0};
    Bytes sig(b.sig_bytes);
    size_t siglen = 0;
    ASSERT_EQ(b.sign_core(sig.data(), &siglen, m.data(), m.size(), pre.data(), 2, rnd.data(), kp_.sk.data(), 0,
                          &stats, b.max_attempts),
              0);
    EXPECT_EQ(sig, sign_pure(b, kp_.sk, m, {}, rnd));
  }
  const unsigned rejects = stats.z_rejects + stats.w0_rejects + stats.ct0_rejects + stats.hint_rejects;
  EXPECT_EQ(stats.attempts, count + rejects);
  EXPECT_GT(stats.z_rejects, 0u);
  EXPECT_GT(stats.w0_rejects, 0u);
  // FIPS 204 expects about 4 to 5 attempts per signature on average.
  EXPECT_GT(stats.attempts, 2u * count);
  EXPECT_LT(stats.attempts, 10u * count);
  RecordProperty("attempts", static_cast<int>(stats.attempts));
  RecordProperty("hint_rejects", static_cast<int>(stats.hint_rejects));
}

// When the attempts run out the signature is withheld: -1, siglen 0 and a
// zeroed buffer, never the z of a rejected attempt.
TEST_P(MlDsaChecks, AttemptLimitExhausted) {
  const MlDsaBuild& b = GetParam();
  int failed = 0, passed = 0;
  for (int i = 0; i < 12; i++) {
    const Bytes m = random_bytes(16, 3000 + i), rnd(32, 0), pre{0, 0};
    Bytes sig(b.sig_bytes, 0xAA);
    size_t siglen = 99;
    mldsa::SignStats stats;
    const int r = b.sign_core(sig.data(), &siglen, m.data(), m.size(), pre.data(), 2, rnd.data(), kp_.sk.data(), 0,
                              &stats, 1);
    EXPECT_EQ(stats.attempts, 1u);
    if (r == 0) {
      passed++;
      EXPECT_EQ(sig, sign_pure(b, kp_.sk, m, {}, rnd));
    } else {
      failed++;
      EXPECT_EQ(r, -1);
      EXPECT_EQ(siglen, 0u);
      EXPECT_TRUE(all_zero(sig.data(), sig.size()));
    }
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(passed, 0);
}

INSTANTIATE_TEST_SUITE_P(AllLevels, MlDsaChecks, ::testing::ValuesIn(mldsa_builds()), build_param_name);

// The hint decoder on its own: an all-zero hint area is well formed and
// decodes to h = 0; a z value beyond the bound still decodes.
TEST(MlDsaHintArea, ZeroAreaAndOversizedZDecode) {
  using E = mldsa::Engine<mldsa::MlDsa44, mldsa::RefBackend>;
  Bytes sig(mldsa::MlDsa44::SIGNATUREBYTES, 0);
  uint8_t ctilde[32];
  auto z = std::make_unique<E::VecL>();
  auto h = std::make_unique<E::VecK>();
  EXPECT_EQ(E::unpack_sig(ctilde, z.get(), h.get(), sig.data()), 0);
  for (auto& p : h->vec)
    for (int32_t c : p.coeffs) EXPECT_EQ(c, 0);
  EXPECT_EQ(z->vec[0].coeffs[0], 1 << 17);  // gamma1 - 0: beyond the bound, not a decoding error

  // pack_sig_c_h with no hints writes the challenge and an all-zero area.
  Bytes out(sig.size(), 0xAA);
  std::fill(ctilde, ctilde + 32, 0x5C);
  E::pack_sig_c_h(out.data(), ctilde, h.get(), 0);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 32, [](uint8_t v) { return v == 0x5C; }));
  EXPECT_TRUE(all_zero(out.data() + out.size() - 84, 84));
}

}  // namespace
}  // namespace vorn::test
