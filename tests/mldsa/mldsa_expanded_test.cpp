// Expanded ML-DSA keys: signatures and verdicts byte-identical to the
// byte-taking functions on every build, one expanded layout shared by all
// builds of a level, keys that outlive their bytes, refused secret keys,
// and the VORN_MLDSA_* interface's argument checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "mldsa/mldsa_test_util.h"
#include "vorn/mldsa.h"

namespace vorn::test {
namespace {

// An engine-level expanded key: aligned storage of the build's size.
struct Body {
  // Stays null if the allocation fails. The destructor copes with that, since free accepts null.
  void* p = nullptr;
  // The exact size the build asked for, not the rounded-up allocation, so comparisons and fills
  // that use it stay within the key itself.
  size_t n = 0;
  Body(const MlDsaBuild& b, bool secret) : n(b.impl.expanded_bytes(secret ? 1 : 0)) {
    // The size is rounded up to a multiple of 64 because aligned_alloc wants a size that is a
    // multiple of the alignment: n = 100 gives 163 / 64 = 2, so 128 bytes.
    p = std::aligned_alloc(64, (n + 63) / 64 * 64);
  }
  ~Body() { std::free(p); }
  // The destructor frees p, so a copy would free the same block twice.
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;
};

// Builds the prefix that the internal functions take ahead of the message: a zero byte, the
// context length in one byte, then the context. A 9-byte context gives 11 bytes starting 00 09.
// One length byte limits the context to 255 bytes.
Bytes pure_prefix(const Bytes& ctx) {
  Bytes pre(2 + ctx.size(), 0);
  pre[1] = static_cast<uint8_t>(ctx.size());
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!ctx.empty()) std::memcpy(pre.data() + 2, ctx.data(), ctx.size());
  return pre;
}

class MlDsaExpanded : public ::testing::TestWithParam<MlDsaBuild> {};

// One case of the sign/verify table: message, context, randomness (empty:
// deterministic), or a 64-byte mu signed directly.
struct SignCase {
  const char* what;
  // An empty rnd is replaced by 32 zero bytes in the test, which is what makes a case
  // deterministic.
  Bytes m, ctx, rnd;
  // When set, m is passed as the 64-byte mu itself, with an empty prefix, and ctx plays no part.
  bool mu;
};

// The contexts cover both ends of the allowed range, 0 and 255 bytes, plus a length in between.
std::vector<SignCase> sign_cases() {
  return {
      {"deterministic, empty message", {}, {}, {}, false},
      {"deterministic, context", random_bytes(333, 1), random_bytes(255, 2), {}, false},
      {"randomized, context", random_bytes(1000, 3), random_bytes(7, 4), random_bytes(32, 5), false},
      {"external mu", random_bytes(64, 6), {}, random_bytes(32, 7), true},
  };
}

TEST_P(MlDsaExpanded, SignaturesAndVerdictsEqualTheByteFunctions) {
  const MlDsaBuild& b = GetParam();
  const KeyPair kp = keypair_from_seed(b, random_bytes(32, 40 + b.level));
  Body esk(b, true), epk(b, false);
  ASSERT_EQ(b.impl.expand_sk(esk.p, kp.sk.data()), 0);
  ASSERT_EQ(b.impl.expand_pk(epk.p, kp.pk.data()), 0);
  const std::vector<const MlDsaBuild*> same_level = builds_by_name(b.name);

  for (const SignCase& c : sign_cases()) {
    SCOPED_TRACE(c.what);
    const Bytes rnd = c.rnd.empty() ? Bytes(32, 0) : c.rnd;
    const Bytes pre = c.mu ? Bytes{} : pure_prefix(c.ctx);
    const int xmu = c.mu ? 1 : 0;
    // want holds the byte-taking function's signature and is the reference for the whole case; got
    // is reused by each build in the loop.
    Bytes want(b.sig_bytes), got(b.sig_bytes);
    size_t wlen = 0, glen = 0;
    ASSERT_EQ(b.impl.signature_internal(want.data(), &wlen, nz(c.m), c.m.size(), nz(pre), pre.size(), rnd.data(),
                                        kp.sk.data(), xmu),
              0);
    // Every build of the level signs the same bytes from this build's
    // expanded key: the layout is one for all of them.
    for (const MlDsaBuild* o : same_level) {
      SCOPED_TRACE(o->backend);
      // Cleared before each build, so that a signer which returned 0 without writing could not
      // pass on the bytes left by the build before it.
      std::fill(got.begin(), got.end(), 0);
      ASSERT_EQ(o->impl.signature_expanded_internal(got.data(), &glen, nz(c.m), c.m.size(), nz(pre), pre.size(),
                                                    rnd.data(), esk.p, xmu),
                0);
      EXPECT_EQ(glen, wlen);
      EXPECT_EQ(to_hex(got), to_hex(want));
      // Both kinds of expanded key verify it, like the public key bytes.
      for (const void* e : {epk.p, esk.p})
        EXPECT_EQ(o->impl.verify_expanded_internal(want.data(), wlen, nz(c.m), c.m.size(), nz(pre), pre.size(), e,
                                                   xmu),
                  0);
    }
    EXPECT_EQ(b.impl.verify_internal(want.data(), wlen, nz(c.m), c.m.size(), nz(pre), pre.size(), kp.pk.data(),
                                     xmu),
              0);

    // Tampering anywhere (challenge, z, hints), with the message or with
    // the context is refused by both paths alike.
    for (size_t at : {size_t{0}, b.ctilde_bytes + 5, b.sig_bytes - 1}) {
      // A fresh copy for each position keeps the damage to exactly one bit, so each refusal is
      // down to that byte alone.
      Bytes bad = want;
      bad[at] ^= 0x01;
      EXPECT_NE(b.impl.verify_internal(bad.data(), wlen, nz(c.m), c.m.size(), nz(pre), pre.size(), kp.pk.data(),
                                       xmu),
                0);
      for (const void* e : {epk.p, esk.p})
        EXPECT_NE(b.impl.verify_expanded_internal(bad.data(), wlen, nz(c.m), c.m.size(), nz(pre), pre.size(), e,
                                                  xmu),
                  0)
            << "byte " << at;
    }
    // An empty message has no last byte to flip, so it first becomes a single zero byte. The flip
    // below then makes it 0x80, which differs from the signed message in both length and content.
    Bytes other_m = c.m.empty() ? Bytes{0} : c.m;
    other_m.back() ^= 0x80;
    // In mu mode the changed input must still be 64 bytes long, otherwise a refusal could come
    // from its length rather than its content.
    if (!c.mu || other_m.size() == 64) {
      EXPECT_NE(b.impl.verify_expanded_internal(want.data(), wlen, other_m.data(), other_m.size(), nz(pre),
                                                pre.size(), epk.p, xmu),
                0);
    }
    // Only the prefix carries the context, and a mu is signed without one, so the context checks
    // apply to ordinary messages only.
    if (!c.mu) {
      // The prefix becomes 00 01 78, which matches none of the table's contexts, as those are 0,
      // 255 or 7 bytes long.
      const Bytes other_pre = pure_prefix(Bytes{'x'});
      EXPECT_NE(b.impl.verify_expanded_internal(want.data(), wlen, nz(c.m), c.m.size(), other_pre.data(),
                                                other_pre.size(), epk.p, 0),
                0);
      // This function takes the bare context, so accepting the signature shows that it forms the
      // same prefix as pure_prefix.
      EXPECT_EQ(b.impl.verify_expanded(want.data(), wlen, nz(c.m), c.m.size(), nz(c.ctx), c.ctx.size(), epk.p), 0);
    }
  }

  // Fresh randomness with a context: the byte-taking verifier accepts it.
  const Bytes m = random_bytes(77, 8), ctx = random_bytes(12, 9);
  Bytes sig(b.sig_bytes);
  size_t siglen = 0;
  // No randomness is passed in here, so there is no expected signature to compare with; the two
  // verifiers below judge the result instead.
  ASSERT_EQ(b.impl.signature_expanded(sig.data(), &siglen, m.data(), m.size(), ctx.data(), ctx.size(), esk.p), 0);
  EXPECT_EQ(verify_pure(b, kp.pk, m, ctx, sig), 0);
  EXPECT_EQ(b.impl.verify_expanded(sig.data(), siglen, m.data(), m.size(), ctx.data(), ctx.size(), epk.p), 0);
}

TEST_P(MlDsaExpanded, EveryBuildExpandsToTheSameBytes) {
  const MlDsaBuild& b = GetParam();
  const KeyPair kp = keypair_from_seed(b, random_bytes(32, 60 + b.level));
  // The first build of the level is the common reference. Each build matching it means they all
  // match one another; when b is that build, two separate expansions of it are compared.
  const MlDsaBuild& ref = *builds_by_name(b.name).front();
  for (bool secret : {false, true}) {
    Body mine(b, secret), theirs(ref, secret);
    // Checked first because the memcmp below reads mine.n bytes from both blocks.
    ASSERT_EQ(mine.n, theirs.n);
    const uint8_t* bytes = secret ? kp.sk.data() : kp.pk.data();
    ASSERT_EQ((secret ? b.impl.expand_sk : b.impl.expand_pk)(mine.p, bytes), 0);
    ASSERT_EQ((secret ? ref.impl.expand_sk : ref.impl.expand_pk)(theirs.p, bytes), 0);
    // The raw blocks are compared in full, and aligned_alloc does not clear memory, so a byte that
    // expansion left unwritten could show up here as a difference.
    EXPECT_EQ(std::memcmp(mine.p, theirs.p, mine.n), 0) << (secret ? "secret" : "public");
  }
}

// Secret keys key generation cannot have made are refused, and their
// expanded form is left wiped. The byte-taking signer would sign with them.
TEST_P(MlDsaExpanded, InconsistentSecretKeysAreRefused) {
  const MlDsaBuild& b = GetParam();
  const KeyPair kp = keypair_from_seed(b, random_bytes(32, 70 + b.level));
  // The three leading fields take 32 + 32 + 64 bytes, so s1 starts at 128.
  const size_t s1_at = 128;  // rho | K | tr, then s1
  // t0 is the last field of the secret key, so ten bytes before the end lies inside it.
  const size_t t0_at = b.sk_bytes - 10;
  const struct {
    const char* what;
    size_t at;
    // The byte's new value, not a mask. The altered entries XOR the original byte, so they are
    // sure to change it. For s1, 0xff gives a 3-bit coefficient of 7 where 4 is the largest valid
    // code, or a 4-bit one of 15 where 8 is the largest.
    uint8_t set;
  } cases[] = {
      {"tr altered", 64 + 3, static_cast<uint8_t>(kp.sk[64 + 3] ^ 0x10)},
      {"s1 beyond eta", s1_at, 0xff},
      {"t0 altered", t0_at, static_cast<uint8_t>(kp.sk[t0_at] ^ 0x01)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes sk = kp.sk;
    sk[c.at] = c.set;
    Body e(b, true);
    // A nonzero fill, so that the zeros checked below must have been written by the refused
    // expand_sk call.
    std::memset(e.p, 0x5a, e.n);
    EXPECT_NE(b.impl.expand_sk(e.p, sk.data()), 0);
    const auto* p = static_cast<const uint8_t*>(e.p);
    EXPECT_TRUE(std::all_of(p, p + e.n, [](uint8_t v) { return v == 0; }));
  }
}

INSTANTIATE_TEST_SUITE_P(AllBuilds, MlDsaExpanded, ::testing::ValuesIn(mldsa_builds()), build_param_name);

// ---- the VORN_MLDSA_* interface ----

struct ObjFree {
  // Lets ObjPtr release the object on every exit, including the early return of a failing ASSERT.
  void operator()(VORN_MLDSA* p) const { VORN_MLDSA_free(p); }
};
struct KeyFree {
  void operator()(VORN_MLDSA_EXPANDED_KEY* p) const { VORN_MLDSA_expanded_key_free(p); }
};
using ObjPtr = std::unique_ptr<VORN_MLDSA, ObjFree>;
using KeyPtr = std::unique_ptr<VORN_MLDSA_EXPANDED_KEY, KeyFree>;

class MlDsaExpandedApi : public ::testing::TestWithParam<const char*> {};

// The key's bytes are wiped and freed right after expansion; the object
// still signs exactly what the byte-taking functions sign with a copy, on
// the processor's build and on the portable one, and from several threads.
TEST_P(MlDsaExpandedApi, OutlivesItsBytesAndMatchesTheByteFunctions) {
  ObjPtr obj(VORN_MLDSA_new(GetParam()));
  ASSERT_TRUE(obj);
  Bytes pk(obj->public_key_size), sk(obj->secret_key_size);
  ASSERT_EQ(VORN_MLDSA_keypair(obj.get(), pk.data(), sk.data()), 0);

  // Declared outside the block so that the keys live on after the byte copies are gone.
  KeyPtr esk, epk;
  {
    // Separate heap copies, so they can be destroyed while sk and pk remain for the byte-taking
    // functions used later.
    auto sk_copy = std::make_unique<uint8_t[]>(sk.size());
    auto pk_copy = std::make_unique<uint8_t[]>(pk.size());
    std::memcpy(sk_copy.get(), sk.data(), sk.size());
    std::memcpy(pk_copy.get(), pk.data(), pk.size());
    VORN_MLDSA_EXPANDED_KEY *s = nullptr, *p = nullptr;
    ASSERT_EQ(VORN_MLDSA_expand_secret_key(obj.get(), sk_copy.get(), &s), 0);
    ASSERT_EQ(VORN_MLDSA_expand_public_key(obj.get(), pk_copy.get(), &p), 0);
    // From here the smart pointers own the keys that the expand calls handed back.
    esk.reset(s);
    epk.reset(p);
    // Both copies are overwritten before the block ends and frees them, so a key that still
    // pointed into them would read wrong bytes instead of intact leftovers.
    VORN_MLDSA_secure_zero(sk_copy.get(), sk.size());
    std::memset(pk_copy.get(), 0xff, pk.size());
  }
  EXPECT_EQ(VORN_MLDSA_expanded_key_security_level(esk.get()), obj->level);
  EXPECT_EQ(VORN_MLDSA_expanded_key_has_secret(esk.get()), 1);
  EXPECT_EQ(VORN_MLDSA_expanded_key_has_secret(epk.get()), 0);

  // Fixed all-zero randomness makes signing repeatable, which the byte comparisons below,
  // including those across threads, depend on.
  const Bytes m = random_bytes(200, 20), pre = pure_prefix(random_bytes(9, 21)), rnd(32, 0);
  Bytes want(obj->signature_size);
  size_t wlen = want.size();
  ASSERT_EQ(VORN_MLDSA_sign_internal(obj.get(), want.data(), &wlen, m.data(), m.size(), pre.data(), pre.size(),
                                     rnd.data(), sk.data(), 0),
            0);
  for (int portable : {0, 1}) {
    SCOPED_TRACE(portable ? "portable" : "processor's build");
    // Returns the previous setting, which is put back at the end of the pass. The checks in
    // between are EXPECT, not ASSERT, so a failure does not return early and leave the setting
    // changed.
    const int before = vorn_cpu_force_portable(portable);
    Bytes got(obj->signature_size);
    // The length goes in as the buffer's capacity and comes out as the signature's length, so it
    // is set again before each signing call.
    size_t glen = got.size();
    EXPECT_EQ(VORN_MLDSA_sign_expanded_internal(esk.get(), got.data(), &glen, m.data(), m.size(), pre.data(),
                                                pre.size(), rnd.data(), 0),
              0);
    EXPECT_EQ(to_hex(got), to_hex(want));
    EXPECT_EQ(VORN_MLDSA_verify_expanded_internal(epk.get(), want.data(), wlen, m.data(), m.size(), pre.data(),
                                                  pre.size(), 0),
              0);
    vorn_cpu_force_portable(before);
  }

  // Randomized with a context, checked by the byte-taking verifier; mu.
  const Bytes ctx = random_bytes(255, 22), mu = random_bytes(64, 23);
  Bytes sig(obj->signature_size);
  size_t siglen = sig.size();
  ASSERT_EQ(VORN_MLDSA_sign_expanded(esk.get(), sig.data(), &siglen, m.data(), m.size(), ctx.data(), ctx.size()), 0);
  EXPECT_EQ(VORN_MLDSA_verify_with_context(obj.get(), sig.data(), siglen, m.data(), m.size(), ctx.data(), ctx.size(),
                                           pk.data()),
            0);
  EXPECT_EQ(VORN_MLDSA_verify_expanded(epk.get(), sig.data(), siglen, m.data(), m.size(), ctx.data(), ctx.size()), 0);
  // One flipped bit must turn the acceptance just seen into the specific verification error, not
  // some other code.
  sig[10] ^= 4;
  EXPECT_EQ(VORN_MLDSA_verify_expanded(epk.get(), sig.data(), siglen, m.data(), m.size(), ctx.data(), ctx.size()),
            VORN_MLDSA_ERROR_VERIFICATION_FAILED);
  siglen = sig.size();
  // The final 1 marks the input as a mu, so no prefix goes with it. The byte-taking verifier and
  // the secret expanded key must both accept the result.
  ASSERT_EQ(VORN_MLDSA_sign_expanded_internal(esk.get(), sig.data(), &siglen, mu.data(), mu.size(), nullptr, 0,
                                              rnd.data(), 1),
            0);
  EXPECT_EQ(VORN_MLDSA_verify_extmu(obj.get(), sig.data(), siglen, mu.data(), pk.data()), 0);
  EXPECT_EQ(VORN_MLDSA_verify_expanded_internal(esk.get(), sig.data(), siglen, mu.data(), mu.size(), nullptr, 0, 1),
            0);

  // One object, several threads at once.
  std::vector<Bytes> outs(4, Bytes(obj->signature_size));
  std::vector<std::thread> threads;
  for (auto& out : outs)
    threads.emplace_back([&] {
      // Each thread has its own length and output buffer, and what they share is only passed as
      // input. The captured out refers to the vector's element, so it stays valid after the loop
      // moves on.
      size_t n = out.size();
      VORN_MLDSA_sign_expanded_internal(esk.get(), out.data(), &n, m.data(), m.size(), pre.data(), pre.size(),
                                        rnd.data(), 0);
    });
  // Every thread must finish before its buffer is read; a signing call that failed would show up
  // as a mismatch below.
  for (auto& t : threads) t.join();
  for (const Bytes& out : outs) EXPECT_EQ(to_hex(out), to_hex(want));
}

TEST_P(MlDsaExpandedApi, ArgumentsAndRefusals) {
  ObjPtr obj(VORN_MLDSA_new(GetParam()));
  ASSERT_TRUE(obj);
  Bytes pk(obj->public_key_size), sk(obj->secret_key_size);
  ASSERT_EQ(VORN_MLDSA_keypair(obj.get(), pk.data(), sk.data()), 0);
  // A nonnull marker that is not dereferenced: finding null afterwards proves that the failing
  // call cleared the output. It is set again before later checks for the same reason.
  VORN_MLDSA_EXPANDED_KEY* out = reinterpret_cast<VORN_MLDSA_EXPANDED_KEY*>(&out);  // not NULL

  EXPECT_EQ(VORN_MLDSA_expand_secret_key(obj.get(), sk.data(), nullptr), VORN_MLDSA_ERROR_NULL_POINTER);
  EXPECT_EQ(VORN_MLDSA_expand_secret_key(nullptr, sk.data(), &out), VORN_MLDSA_ERROR_NULL_POINTER);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<VORN_MLDSA_EXPANDED_KEY*>(&out);
  EXPECT_EQ(VORN_MLDSA_expand_public_key(obj.get(), nullptr, &out), VORN_MLDSA_ERROR_NULL_POINTER);
  EXPECT_EQ(out, nullptr);
  // A shallow copy on the stack with only the name changed. obj still owns the original, so the
  // copy is not freed.
  VORN_MLDSA unknown = *obj;
  unknown.name = "ML-DSA-99";
  EXPECT_EQ(VORN_MLDSA_expand_public_key(&unknown, pk.data(), &out), VORN_MLDSA_ERROR_INVALID_ARGUMENT);
  Bytes bad_sk = sk;
  // Offset 64 follows the two 32-byte fields at the front. The key keeps its length, so only the
  // consistency check can refuse it.
  bad_sk[64] ^= 1;  // tr
  out = reinterpret_cast<VORN_MLDSA_EXPANDED_KEY*>(&out);
  EXPECT_EQ(VORN_MLDSA_expand_secret_key(obj.get(), bad_sk.data(), &out), VORN_MLDSA_ERROR_DECODING_FAILED);
  EXPECT_EQ(out, nullptr);
  // Freeing null must be harmless, and the two queries below answer 0 for a null key.
  VORN_MLDSA_expanded_key_free(nullptr);
  EXPECT_EQ(VORN_MLDSA_expanded_key_security_level(nullptr), 0);
  EXPECT_EQ(VORN_MLDSA_expanded_key_has_secret(nullptr), 0);

  ASSERT_EQ(VORN_MLDSA_expand_secret_key(obj.get(), sk.data(), &out), 0);
  // Takes ownership before out is reused for the public key.
  KeyPtr esk(out);
  ASSERT_EQ(VORN_MLDSA_expand_public_key(obj.get(), pk.data(), &out), 0);
  KeyPtr epk(out);
  // ctx256 is one byte longer than the 255 that the prefix's length byte can express.
  const Bytes m = random_bytes(10, 30), rnd(32, 0), ctx256(256, 1);
  Bytes sig(obj->signature_size);
  size_t siglen = sig.size();
  EXPECT_EQ(VORN_MLDSA_sign_expanded(epk.get(), sig.data(), &siglen, m.data(), m.size(), nullptr, 0),
            VORN_MLDSA_ERROR_INVALID_ARGUMENT);  // public object
  EXPECT_EQ(VORN_MLDSA_sign_expanded_internal(epk.get(), sig.data(), &siglen, m.data(), m.size(), nullptr, 0,
                                              rnd.data(), 0),
            VORN_MLDSA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_MLDSA_sign_expanded(esk.get(), sig.data(), &siglen, m.data(), m.size(), ctx256.data(), 256),
            VORN_MLDSA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_MLDSA_sign_expanded(nullptr, sig.data(), &siglen, m.data(), m.size(), nullptr, 0),
            VORN_MLDSA_ERROR_NULL_POINTER);
  // A null context is an error only with a nonzero length; the signing call further down passes
  // null with length 0 and succeeds.
  EXPECT_EQ(VORN_MLDSA_sign_expanded(esk.get(), sig.data(), &siglen, m.data(), m.size(), nullptr, 3),
            VORN_MLDSA_ERROR_NULL_POINTER);
  // One byte less than a signature needs, the closest capacity that must be refused.
  siglen = sig.size() - 1;
  EXPECT_EQ(VORN_MLDSA_sign_expanded(esk.get(), sig.data(), &siglen, m.data(), m.size(), nullptr, 0),
            VORN_MLDSA_ERROR_BUFFER_TOO_SMALL);
  siglen = sig.size();
  // A good signature that verifies on the next check, so the refusals after it come from the one
  // argument each of them changes.
  ASSERT_EQ(VORN_MLDSA_sign_expanded(esk.get(), sig.data(), &siglen, m.data(), m.size(), nullptr, 0), 0);
  EXPECT_EQ(VORN_MLDSA_verify_expanded(epk.get(), sig.data(), siglen, m.data(), m.size(), nullptr, 0), 0);
  // A wrong signature length counts as a failed verification, whereas the oversized context below
  // is reported as an invalid argument.
  EXPECT_EQ(VORN_MLDSA_verify_expanded(epk.get(), sig.data(), siglen - 1, m.data(), m.size(), nullptr, 0),
            VORN_MLDSA_ERROR_VERIFICATION_FAILED);
  EXPECT_EQ(VORN_MLDSA_verify_expanded(epk.get(), sig.data(), siglen, m.data(), m.size(), ctx256.data(), 256),
            VORN_MLDSA_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(VORN_MLDSA_verify_expanded_internal(epk.get(), sig.data(), siglen, m.data(), m.size(), nullptr, 0, 1),
            VORN_MLDSA_ERROR_VERIFICATION_FAILED);  // mu must be 64 bytes
  EXPECT_EQ(VORN_MLDSA_verify_expanded(nullptr, sig.data(), siglen, m.data(), m.size(), nullptr, 0),
            VORN_MLDSA_ERROR_NULL_POINTER);
}

// Test names may not contain hyphens, so the generator skips the 7 characters of "ML-DSA-" and
// keeps the digits: "ML-DSA-44" becomes "MLDSA44".
INSTANTIATE_TEST_SUITE_P(AllLevels, MlDsaExpandedApi, ::testing::Values("ML-DSA-44", "ML-DSA-65", "ML-DSA-87"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string("MLDSA") + (p.param + 7); });

}  // namespace
}  // namespace vorn::test
