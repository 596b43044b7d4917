// Known answers: the ACVP key-generation and verification cases, and the
// cross-implementation signing cases (deterministic and with given
// randomness, pure with contexts, external mu, HashML-DSA), at all three
// levels, through the engine copies and through the family interface.
#include <gtest/gtest.h>

#include <map>

#include "common/vectors.h"
#include "mldsa/mldsa_test_util.h"
#include "vorn/mldsa.h"

namespace vorn::test {
namespace {

// Frees the object on each way out of a test, including the early return an ASSERT makes. A
// unique_ptr skips its deleter when it holds null, so a failed VORN_MLDSA_new needs no extra
// handling.
struct ObjFree {
  void operator()(VORN_MLDSA* p) const { VORN_MLDSA_free(p); }
};
using ObjPtr = std::unique_ptr<VORN_MLDSA, ObjFree>;

// Maps the hash names used in the vector file to the pre-hash identifiers the engine takes, 1 to
// 12. An unknown name makes at() throw, so a new or misspelt hash fails the test instead of
// running under some other identifier.
int hash_id(const std::string& name) {
  static const std::map<std::string, int> ids = {{"SHA2-224", 1},  {"SHA2-256", 2},     {"SHA2-384", 3},
                                                 {"SHA2-512", 4},  {"SHA2-512/224", 5}, {"SHA2-512/256", 6},
                                                 {"SHA3-224", 7},  {"SHA3-256", 8},     {"SHA3-384", 9},
                                                 {"SHA3-512", 10}, {"SHAKE-128", 11},   {"SHAKE-256", 12}};
  return ids.at(name);
}

TEST(MlDsaKat, AcvpKeyGenAllLevels) {
  auto cases = load_vectors("mldsa_keygen.txt");
  std::map<std::string, int> per_set;
  for (auto& c : cases) {
    // A case runs once for each backend of its parameter set, so one vector line can check several
    // engine copies.
    for (const MlDsaBuild* bp : builds_by_name(c.str("parameterSet"))) {
      const MlDsaBuild& b = *bp;
      SCOPED_TRACE(c.where() + " " + b.backend);
      const KeyPair kp = keypair_from_seed(b, c.bytes("seed"));
      EXPECT_EQ(to_hex(kp.pk), to_hex(c.bytes("pk")));
      EXPECT_EQ(to_hex(kp.sk), to_hex(c.bytes("sk")));

      ObjPtr obj(VORN_MLDSA_new(b.name));
      ASSERT_TRUE(obj);
      Bytes pk(b.pk_bytes), sk(b.sk_bytes);
      // The family interface gets the same seed as the engine, and its output is compared with the
      // engine's keys, which have just been compared with the vector. All three therefore have to
      // agree.
      ASSERT_EQ(VORN_MLDSA_keypair_internal(obj.get(), pk.data(), sk.data(), c.bytes("seed").data()), 0);
      EXPECT_EQ(pk, kp.pk);
      EXPECT_EQ(sk, kp.sk);
      per_set[b.name]++;
    }
  }
  // Counts parameter sets, not cases or backends: the key is b.name, which the backends of one set
  // share. It keeps an empty or cut-down vector file from passing unnoticed; a file with only
  // ML-DSA-65 cases would give 1 here.
  EXPECT_EQ(per_set.size(), 3u);
}

TEST(MlDsaKat, AcvpSigVer) {
  auto cases = load_vectors("mldsa_sigver.txt");
  // Without cases the loop would check nothing and the test would pass.
  ASSERT_FALSE(cases.empty());
  for (auto& c : cases) {
    for (const MlDsaBuild* bp : builds_by_name(c.str("parameterSet"))) {
      const MlDsaBuild& b = *bp;
      SCOPED_TRACE(c.where() + " " + b.backend);
      const bool expected = c.str("testPassed") == "true";
      const Bytes pk = c.bytes("pk"), msg = c.bytes("message"), ctx = c.bytes("context"), sig = c.bytes("signature");
      // The engine is held only to zero or non-zero, since the cases include signatures that must
      // be refused. The family call further down is stricter and pins the refusal code to -6.
      EXPECT_EQ(verify_pure(b, pk, msg, ctx, sig) == 0, expected);

      ObjPtr obj(VORN_MLDSA_new(b.name));
      // The message goes through nz because an empty vector may hand out a null data pointer.
      EXPECT_EQ(VORN_MLDSA_verify_with_context(obj.get(), sig.data(), sig.size(), nz(msg), msg.size(), ctx.data(),
                                               ctx.size(), pk.data()),
                expected ? 0 : -6);
    }
  }
}

// Parses the vector file once for the whole suite. The tests share the cases through a static
// pointer and only read them, so they can run in any order.
class MlDsaCross : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cases_ = new std::vector<CrossCase>(load_cross("mldsa_cross.txt")); }
  static void TearDownTestSuite() {
    delete cases_;
    cases_ = nullptr;
  }
  // Runs fn on every case of that kind and checks all three levels were seen.
  template <class Fn>
  void for_each(const std::string& kind, Fn fn) {
    // Counted once per case and keyed by set, after the case has run on its builds. A kind that
    // matches no line leaves the map empty, so a misspelt kind fails at the final check.
    std::map<std::string, int> per_set;
    for (auto& c : *cases_) {
      if (c.kind != kind) continue;
      for (const MlDsaBuild* b : builds_by_name(c.set)) {
        SCOPED_TRACE("line " + std::to_string(c.line) + " " + c.set + " " + b->backend);
        // An ASSERT inside fn returns only from that call, so the loop still goes on to the next
        // build and the next case.
        fn(*b, c);
      }
      per_set[c.set]++;
    }
    EXPECT_EQ(per_set.size(), 3u) << kind;
  }
  static std::vector<CrossCase>* cases_;
};
std::vector<CrossCase>* MlDsaCross::cases_ = nullptr;

// keygen SET SEED PK SK
TEST_F(MlDsaCross, KeyGen) {
  // Field numbers start after the kind and the set: in "keygen SET SEED PK SK" the seed is 0, the
  // public key 1 and the secret key 2.
  for_each("keygen", [](const MlDsaBuild& b, const CrossCase& c) {
    const KeyPair kp = keypair_from_seed(b, c.bytes(0));
    EXPECT_EQ(kp.pk, c.bytes(1));
    EXPECT_EQ(kp.sk, c.bytes(2));
  });
}

// sign SET PK SK MSG CTX RND SIG
TEST_F(MlDsaCross, PureSignWithContext) {
  for_each("sign", [](const MlDsaBuild& b, const CrossCase& c) {
    const Bytes pk = c.bytes(0), sk = c.bytes(1), msg = c.bytes(2), ctx = c.bytes(3), rnd = c.bytes(4),
                want = c.bytes(5);
    EXPECT_EQ(to_hex(sign_pure(b, sk, msg, ctx, rnd)), to_hex(want));
    EXPECT_EQ(verify_pure(b, pk, msg, ctx, want), 0);

    // The same through the per-level interface: sign_internal with the
    // prefix. Pre-hash identifier 0 names no hash and is refused.
    const Bytes pre = pure_mprime({}, ctx);
    Bytes sig(b.sig_bytes);
    size_t siglen = sig.size();
    ObjPtr obj(VORN_MLDSA_new(b.name));
    // pre was built from an empty message, so it holds just the zero byte, the context length and
    // the context; a 3-byte context gives 5 bytes. The message is passed separately, and the last
    // argument is 0 because it is a message and not mu.
    ASSERT_EQ(VORN_MLDSA_sign_internal(obj.get(), sig.data(), &siglen, nz(msg), msg.size(), pre.data(),
                                       pre.size(), rnd.data(), sk.data(), 0),
              0);
    // Has to come before the refused call below, which is given the same output buffer.
    EXPECT_EQ(sig, want);
    EXPECT_NE(VORN_MLDSA_sign_pre_hash_internal(obj.get(), sig.data(), &siglen, nz(msg), msg.size(), ctx.data(),
                                                ctx.size(), rnd.data(), sk.data(), 0),
              0);
    EXPECT_NE(VORN_MLDSA_verify_pre_hash_internal(obj.get(), want.data(), want.size(), nz(msg), msg.size(),
                                                  ctx.data(), ctx.size(), pk.data(), 0),
              0);
  });
}

// sign_mu SET PK SK MU RND SIG
TEST_F(MlDsaCross, ExternalMu) {
  for_each("sign_mu", [](const MlDsaBuild& b, const CrossCase& c) {
    const Bytes pk = c.bytes(0), sk = c.bytes(1), mu = c.bytes(2), rnd = c.bytes(3), want = c.bytes(4);
    Bytes sig(b.sig_bytes);
    size_t siglen = 0;
    // Here mu takes the place of the message and the last argument is 1. There is no prefix to
    // pass, because the context was already hashed into mu.
    ASSERT_EQ(b.impl.signature_internal(sig.data(), &siglen, mu.data(), mu.size(), nullptr, 0, rnd.data(),
                                        sk.data(), 1),
              0);
    EXPECT_EQ(to_hex(sig), to_hex(want));
    EXPECT_EQ(b.impl.verify_extmu(want.data(), want.size(), mu.data(), pk.data()), 0);
    ObjPtr obj(VORN_MLDSA_new(b.name));
    EXPECT_EQ(VORN_MLDSA_verify_extmu(obj.get(), want.data(), want.size(), mu.data(), pk.data()), 0);
  });
}

// sign_pre SET PK SK MSG CTX HASH PH RND SIG
TEST_F(MlDsaCross, HashMlDsa) {
  for_each("sign_pre", [](const MlDsaBuild& b, const CrossCase& c) {
    // Field 2, the original message, is not read: the engine signs the finished hash in field 5.
    // Field 4 is the hash name, so it is taken as text and not decoded from hex.
    const Bytes pk = c.bytes(0), sk = c.bytes(1), ctx = c.bytes(3), ph = c.bytes(5), rnd = c.bytes(6),
                want = c.bytes(7);
    const int id = hash_id(c.f.at(4));
    Bytes sig(b.sig_bytes);
    size_t siglen = 0;
    // The identifier must belong to the hash that made ph, because the hash's OID is part of what
    // gets signed. The same ph under another identifier would give another signature.
    ASSERT_EQ(b.impl.signature_pre_hash_internal(sig.data(), &siglen, ph.data(), ph.size(), ctx.data(), ctx.size(),
                                        rnd.data(), sk.data(), id),
              0);
    EXPECT_EQ(to_hex(sig), to_hex(want));
    EXPECT_EQ(b.impl.verify_pre_hash_internal(want.data(), want.size(), ph.data(), ph.size(), ctx.data(), ctx.size(),
                                          pk.data(), id),
              0);
    // A pre-hash signature is not a pure signature of the same bytes.
    EXPECT_NE(verify_pure(b, pk, ph, ctx, want), 0);
  });
}

}  // namespace
}  // namespace vorn::test
