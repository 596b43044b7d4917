// The NEON builds of both lattice engines end to end: the ML-DSA known
// answers and OpenSSL-generated signing vectors (the ML-KEM ones run over
// every build in tests/mlkem), byte-for-byte agreement
// with the portable builds at every level, and the families' choice of
// build (both run NEON on this CPU).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "api/kem_engine.h"
#include "common/hex.h"
#include "common/vectors.h"
#include "mldsa/aarch64/mldsa_neon.h"
#include "mldsa/dispatch.h"
#include "mlkem/aarch64/mlkem_neon.h"
#include "platform/services.h"
#include "vorn/kem.h"
#include "vorn/mldsa.h"
#include "vorn/platform.h"

namespace vorn::test {
namespace {

// ---------------------------------------------------------------- ML-KEM

// Each level's portable and NEON builds, from the library's own table of
// builds. The known answers run over every build in tests/mlkem.
struct KemBuilds {
  api::KemLevel l;
  api::KemEngine ref, neon;
};

const api::KemEngine& kem_build(platform::Backend backend, int i) {
  for (const api::KemBuild& b : api::kem_builds())
    if (b.backend == backend) return b.level[i];
  throw std::logic_error("the library carries no such build");
}

const std::vector<KemBuilds>& kem_levels() {
  static const std::vector<KemBuilds> rows = [] {
    std::vector<KemBuilds> v;
    for (int i = 0; i < 3; i++)
      v.push_back({api::kKemLevels[i], kem_build(platform::Backend::kPortable, i),
                   kem_build(platform::Backend::kNeon, i)});
    return v;
  }();
  return rows;
}

TEST(MlkemNeonEngine, SameBytesAsPortableAtEveryLevel) {
  for (const auto& b : kem_levels()) {
    SCOPED_TRACE(b.l.name);
    for (int t = 0; t < 6; t++) {
      const Bytes seed = random_bytes(64, 100 + t), m = random_bytes(32, 200 + t);
      Bytes pk1(b.l.pk_bytes), sk1(b.l.sk_bytes), pk2(b.l.pk_bytes), sk2(b.l.sk_bytes);
      ASSERT_EQ(b.ref.keypair_derand(pk1.data(), sk1.data(), seed.data()), 0);
      ASSERT_EQ(b.neon.keypair_derand(pk2.data(), sk2.data(), seed.data()), 0);
      ASSERT_EQ(pk1, pk2);
      ASSERT_EQ(sk1, sk2);
      Bytes c1(b.l.ct_bytes), c2(b.l.ct_bytes), ss1(32), ss2(32);
      ASSERT_EQ(b.ref.enc_derand(c1.data(), ss1.data(), pk1.data(), m.data()), 0);
      ASSERT_EQ(b.neon.enc_derand(c2.data(), ss2.data(), pk1.data(), m.data()), 0);
      ASSERT_EQ(c1, c2);
      ASSERT_EQ(ss1, ss2);
      Bytes d1(32), d2(32);
      ASSERT_EQ(b.neon.dec(d2.data(), c1.data(), sk1.data()), 0);
      ASSERT_EQ(d2, ss1);
      // A flipped ciphertext bit: both builds give the same rejection key.
      c1[(t * 97) % b.l.ct_bytes] ^= static_cast<uint8_t>(1u << (t % 8));
      ASSERT_EQ(b.ref.dec(d1.data(), c1.data(), sk1.data()), 0);
      ASSERT_EQ(b.neon.dec(d2.data(), c1.data(), sk1.data()), 0);
      ASSERT_EQ(d1, d2);
      ASSERT_NE(d2, ss1);
    }
  }
}

TEST(MlkemNeonEngine, InputChecksAndRandomizedCalls) {
  for (const auto& b : kem_levels()) {
    SCOPED_TRACE(b.l.name);
    Bytes pk(b.l.pk_bytes), sk(b.l.sk_bytes), c(b.l.ct_bytes), ss(32), ss2(32);
    ASSERT_EQ(b.neon.keypair(pk.data(), sk.data()), 0);
    ASSERT_EQ(b.neon.enc(c.data(), ss.data(), pk.data()), 0);
    ASSERT_EQ(b.ref.dec(ss2.data(), c.data(), sk.data()), 0);  // crosses to the portable build
    EXPECT_EQ(ss, ss2);
    // A 12-bit field of t^ at q or above fails the modulus check.
    Bytes bad = pk;
    bad[0] = 0xFF;
    bad[1] |= 0x0F;
    const Bytes c_before = c;
    EXPECT_EQ(b.neon.enc(c.data(), ss.data(), bad.data()), -1);
    EXPECT_EQ(c, c_before);
    // A secret key whose stored hash does not match fails.
    Bytes bad_sk = sk;
    bad_sk[b.l.sk_bytes - 64] ^= 1;
    EXPECT_EQ(b.neon.dec(ss.data(), c.data(), bad_sk.data()), -1);
  }
}

// The KEM family asks mlk_cpu_has_extension(2) on every call; on this CPU
// (Advanced SIMD present) every entry point must lead to the NEON build.
TEST(MlkemNeonDispatch, KemFamilyRunsTheNeonBuild) {
  if (vorn_cpu_portable_forced()) GTEST_SKIP() << "the portable builds are forced in this run";
  ASSERT_EQ(mlk_cpu_has_extension(2), 1);
  for (const auto& b : kem_levels()) {
    SCOPED_TRACE(b.l.name);
    const api::KemEngine* e = api::kem_engine(b.l.level);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, &kem_build(platform::Backend::kNeon, static_cast<int>(&b - kem_levels().data())));
    EXPECT_EQ(e->keypair_derand, b.neon.keypair_derand);
    EXPECT_EQ(e->keypair, b.neon.keypair);
    EXPECT_EQ(e->enc_derand, b.neon.enc_derand);
    EXPECT_EQ(e->enc, b.neon.enc);
    EXPECT_EQ(e->dec, b.neon.dec);
    // And through the family's interface the results agree with the build.
    Bytes pk(b.l.pk_bytes), sk(b.l.sk_bytes), c(b.l.ct_bytes), ss(32), ss2(32);
    ASSERT_EQ(VORN_KEM_keypair_generate(b.l.level, pk.data(), sk.data()), 0);
    ASSERT_EQ(VORN_KEM_encapsulate(b.l.level, c.data(), ss.data(), pk.data()), 0);
    ASSERT_EQ(b.neon.dec(ss2.data(), c.data(), sk.data()), 0);
    EXPECT_EQ(ss, ss2);
  }
}

// ---------------------------------------------------------------- ML-DSA

struct DsaBuilds {
  const char* name;
  // Sizes in bytes. ML-DSA signatures have a fixed length per set, so sig is both the buffer size
  // and the length that signing must report.
  size_t pk, sk, sig;
  // One table of function pointers per build, filled from a symbol prefix by
  // VORN_MLDSA_LEVEL_IMPL.
  mldsa::LevelImpl ref, neon;
};

// The order matters: the dispatch test at the end uses the same index 0 to 2 here and in
// mldsa_backend_for_call.
const DsaBuilds kDsa[3] = {
    {"ML-DSA-44", 1312, 2560, 2420, VORN_MLDSA_LEVEL_IMPL(mldsa_ref44_), VORN_MLDSA_LEVEL_IMPL(mldsa_neon44_)},
    {"ML-DSA-65", 1952, 4032, 3309, VORN_MLDSA_LEVEL_IMPL(mldsa_ref65_), VORN_MLDSA_LEVEL_IMPL(mldsa_neon65_)},
    {"ML-DSA-87", 2592, 4896, 4627, VORN_MLDSA_LEVEL_IMPL(mldsa_ref87_), VORN_MLDSA_LEVEL_IMPL(mldsa_neon87_)},
};

// Exact lookup by parameter set name; an unknown name throws and so fails the test that asked.
const DsaBuilds& dsa_by_name(const std::string& name) {
  for (const auto& b : kDsa)
    if (name == b.name) return b;
  throw std::invalid_argument(name);
}

// An empty vector may return a null data(). This gives the engines a valid pointer beside a length
// of zero instead. The dummy byte is static, so the pointer outlives the call.
const uint8_t* nz(const Bytes& b) {
  static const uint8_t dummy = 0;
  return b.empty() ? &dummy : b.data();
}

// M' prefix of pure signing: 0x00, |ctx|, ctx.
Bytes pure_prefix(const Bytes& ctx) {
  // The length has one byte, so a context may have at most 255 bytes. A context of 7 bytes gives a
  // 9-byte prefix: 0x00, 0x07, then the context.
  Bytes pre(2 + ctx.size(), 0);
  pre[1] = static_cast<uint8_t>(ctx.size());
  for (size_t i = 0; i < ctx.size(); i++) pre[2 + i] = ctx[i];
  return pre;
}

TEST(MldsaNeonEngine, AcvpKeyGen) {
  const auto cases = load_vectors("mldsa_keygen.txt");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where());
    const DsaBuilds& b = dsa_by_name(c.str("parameterSet"));
    Bytes pk(b.pk), sk(b.sk);
    // The seed is a temporary, which lives until the end of the full expression and so through the
    // call.
    ASSERT_EQ(b.neon.keypair_internal(pk.data(), sk.data(), c.bytes("seed").data()), 0);
    EXPECT_EQ(to_hex(pk), to_hex(c.bytes("pk")));
    EXPECT_EQ(to_hex(sk), to_hex(c.bytes("sk")));
  }
}

TEST(MldsaNeonEngine, AcvpSigVer) {
  const auto cases = load_vectors("mldsa_sigver.txt");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where());
    const DsaBuilds& b = dsa_by_name(c.str("parameterSet"));
    const Bytes pk = c.bytes("pk"), msg = c.bytes("message"), ctx = c.bytes("context"), sig = c.bytes("signature");
    // verify takes the bare context, while signature_internal below takes the prefix built by
    // pure_prefix.
    const int r = b.neon.verify(sig.data(), sig.size(), nz(msg), msg.size(), nz(ctx), ctx.size(), pk.data());
    // Rejected vectors count as much as accepted ones: the test fails if verify accepts a case
    // marked false, whatever nonzero code a rejection uses.
    EXPECT_EQ(r == 0, c.str("testPassed") == "true");
  }
}

// Turns the hash name in a sign_pre vector into the number that the pre-hash functions expect. A
// name outside the table makes at() throw, which fails the test.
int hash_id(const std::string& name) {
  static const std::map<std::string, int> ids = {{"SHA2-224", 1},  {"SHA2-256", 2},     {"SHA2-384", 3},
                                                 {"SHA2-512", 4},  {"SHA2-512/224", 5}, {"SHA2-512/256", 6},
                                                 {"SHA3-224", 7},  {"SHA3-256", 8},     {"SHA3-384", 9},
                                                 {"SHA3-512", 10}, {"SHAKE-128", 11},   {"SHAKE-256", 12}};
  return ids.at(name);
}

// OpenSSL 3.5's keys and signatures (deterministic and with given signing
// randomness), reproduced by the NEON copy.
TEST(MldsaNeonEngine, OpenSslVectors) {
  const auto cases = load_kind_set("mldsa_cross.txt");
  std::map<std::string, int> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.set);
    const DsaBuilds& b = dsa_by_name(c.set);
    // Counted before the work is done, and compared with fixed totals after the loop.
    seen[c.kind]++;
    Bytes sig(b.sig);
    size_t siglen = 0;
    if (c.kind == "keygen") {
      Bytes pk(b.pk), sk(b.sk);
      ASSERT_EQ(b.neon.keypair_internal(pk.data(), sk.data(), c.bytes(0).data()), 0);
      EXPECT_EQ(to_hex(pk), to_hex(c.bytes(1)));
      EXPECT_EQ(to_hex(sk), to_hex(c.bytes(2)));
    } else if (c.kind == "sign") {  // PK SK MSG CTX RND SIG
      const Bytes pk = c.bytes(0), sk = c.bytes(1), msg = c.bytes(2), ctx = c.bytes(3), want = c.bytes(5);
      const Bytes pre = pure_prefix(ctx);
      // The last argument, 0, says the input is a message to be hashed together with the prefix.
      // The sign_mu branch passes 1, a ready mu and no prefix.
      ASSERT_EQ(b.neon.signature_internal(sig.data(), &siglen, nz(msg), msg.size(), pre.data(), pre.size(),
                                          c.bytes(4).data(), sk.data(), 0),
                0);
      EXPECT_EQ(to_hex(sig), to_hex(want));
      // Verifies the expected signature, not the one just made, so this check stands apart from
      // the signing result.
      EXPECT_EQ(b.neon.verify(want.data(), want.size(), nz(msg), msg.size(), nz(ctx), ctx.size(), pk.data()), 0);
    } else if (c.kind == "sign_mu") {  // PK SK MU RND SIG
      const Bytes pk = c.bytes(0), mu = c.bytes(2), want = c.bytes(4);
      ASSERT_EQ(b.neon.signature_internal(sig.data(), &siglen, mu.data(), mu.size(), nullptr, 0, c.bytes(3).data(),
                                          c.bytes(1).data(), 1),
                0);
      EXPECT_EQ(to_hex(sig), to_hex(want));
      EXPECT_EQ(b.neon.verify_extmu(want.data(), want.size(), mu.data(), pk.data()), 0);
    } else if (c.kind == "sign_pre") {  // PK SK MSG CTX HASH PH RND SIG
      const Bytes pk = c.bytes(0), ctx = c.bytes(3), ph = c.bytes(5), want = c.bytes(7);
      const int id = hash_id(c.f.at(4));
      // ph is already the digest of the message. The hash id must go along with it, because the
      // signed data names the hash, and the same id is needed to verify.
      ASSERT_EQ(b.neon.signature_pre_hash_internal(sig.data(), &siglen, ph.data(), ph.size(), nz(ctx), ctx.size(),
                                          c.bytes(6).data(), c.bytes(1).data(), id),
                0);
      EXPECT_EQ(to_hex(sig), to_hex(want));
      EXPECT_EQ(b.neon.verify_pre_hash_internal(want.data(), want.size(), ph.data(), ph.size(), nz(ctx), ctx.size(),
                                            pk.data(), id),
                0);
    }
  }
  // Looking up a kind that never occurred yields 0, so a missing group of vectors fails here. The
  // totals add up to 54 cases.
  EXPECT_EQ(seen["keygen"], 15);
  EXPECT_EQ(seen["sign"], 15);
  EXPECT_EQ(seen["sign_mu"], 6);
  EXPECT_EQ(seen["sign_pre"], 18);
}

TEST(MldsaNeonEngine, SameBytesAsPortableAtEveryLevel) {
  for (const auto& b : kDsa) {
    SCOPED_TRACE(b.name);
    for (int t = 0; t < 3; t++) {
      // Round 0 signs an empty message with an empty context, the case nz exists for. Round 2 uses
      // 66 message bytes and 14 context bytes.
      const Bytes seed = random_bytes(32, 300 + t), msg = random_bytes(33 * t, 400 + t);
      const Bytes ctx = random_bytes(t * 7, 500 + t);
      Bytes pk1(b.pk), sk1(b.sk), pk2(b.pk), sk2(b.sk);
      ASSERT_EQ(b.ref.keypair_internal(pk1.data(), sk1.data(), seed.data()), 0);
      ASSERT_EQ(b.neon.keypair_internal(pk2.data(), sk2.data(), seed.data()), 0);
      ASSERT_EQ(pk1, pk2);
      ASSERT_EQ(sk1, sk2);
      const Bytes pre = pure_prefix(ctx);
      // Deterministic (rnd = 0) and hedged with given randomness.
      for (const Bytes& rnd : {Bytes(32, 0), random_bytes(32, 600 + t)}) {
        Bytes s1(b.sig), s2(b.sig);
        size_t l1 = 0, l2 = 0;
        ASSERT_EQ(b.ref.signature_internal(s1.data(), &l1, nz(msg), msg.size(), pre.data(), pre.size(), rnd.data(),
                                           sk1.data(), 0),
                  0);
        ASSERT_EQ(b.neon.signature_internal(s2.data(), &l2, nz(msg), msg.size(), pre.data(), pre.size(), rnd.data(),
                                            sk1.data(), 0),
                  0);
        ASSERT_EQ(l1, b.sig);
        ASSERT_EQ(l2, b.sig);
        ASSERT_EQ(s1, s2);
        // Must come before the flip below, which changes s1 in place.
        EXPECT_EQ(b.neon.verify(s1.data(), l1, nz(msg), msg.size(), nz(ctx), ctx.size(), pk1.data()), 0);
        // Flips one bit in byte 0, 131 or 262 depending on the round. Both builds must then reject
        // the signature.
        s1[(t * 131) % b.sig] ^= 0x10;
        EXPECT_NE(b.neon.verify(s1.data(), l1, nz(msg), msg.size(), nz(ctx), ctx.size(), pk1.data()), 0);
        EXPECT_NE(b.ref.verify(s1.data(), l1, nz(msg), msg.size(), nz(ctx), ctx.size(), pk1.data()), 0);
      }
      // Randomized signing through the NEON copy verifies in the portable one.
      Bytes s(b.sig);
      size_t l = 0;
      // This call takes no randomness argument, so its bytes cannot be compared between builds.
      // Verifying in the other build is the check that remains.
      ASSERT_EQ(b.neon.signature(s.data(), &l, nz(msg), msg.size(), nz(ctx), ctx.size(), sk1.data()), 0);
      EXPECT_EQ(b.ref.verify(s.data(), l, nz(msg), msg.size(), nz(ctx), ctx.size(), pk1.data()), 0);
    }
  }
}

// SampleInBall has its own NEON placement kernel: the challenges of every
// level equal the portable ones, over enough random seeds that positions
// landing on the fresh slot itself (b = i) and ones moved twice occur.
TEST(MldsaNeonEngine, ChallengeEqualsPortableAtEveryLevel) {
  struct Level {
    const char* name;
    size_t ctilde;
    void (*ref)(int32_t*, const uint8_t*);
    void (*neon)(int32_t*, const uint8_t*);
  };
  const Level levels[] = {{"ML-DSA-44", 32, mldsa_ref44_poly_challenge, mldsa_neon44_poly_challenge},
                          {"ML-DSA-65", 48, mldsa_ref65_poly_challenge, mldsa_neon65_poly_challenge},
                          {"ML-DSA-87", 64, mldsa_ref87_poly_challenge, mldsa_neon87_poly_challenge}};
  for (const Level& l : levels) {
    SCOPED_TRACE(l.name);
    for (int t = 0; t < 200; t++) {
      const Bytes ctilde = t == 0 ? Bytes(l.ctilde, 0) : random_bytes(l.ctilde, 900 + t);
      int32_t a[256], b[256];
      l.ref(a, ctilde.data());
      l.neon(b, ctilde.data());
      ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << "seed " << t;
    }
  }
}

// The family follows the KEM family's rule: on this CPU (Advanced SIMD
// present) its CPU query reports NEON, the table filled at initialisation
// and every per-call choice lead to the NEON copy, and forcing the portable
// builds turns the per-call choice back to the portable copy.
TEST(MldsaNeonDispatch, FamilyRunsTheNeonCopyUnlessPortableIsForced) {
  if (vorn_cpu_portable_forced()) GTEST_SKIP() << "the portable builds are forced in this run";
  ASSERT_EQ(VORN_MLDSA_init(), 0);
  EXPECT_EQ(mld_cpu_has_extension(2), 1);
  EXPECT_EQ(mld_cpu_has_extension(1), 0);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(kDsa[i].name);
    EXPECT_EQ(mldsa::mldsa_dispatch(i).signature_internal, kDsa[i].neon.signature_internal);
    EXPECT_EQ(mldsa::mldsa_backend_for_call(i).signature_internal, kDsa[i].neon.signature_internal);
    EXPECT_EQ(mldsa::mldsa_backend_for_call(i).verify, kDsa[i].neon.verify);
  }
  const int before = vorn_cpu_force_portable(1);
  EXPECT_EQ(mld_cpu_has_extension(2), 0);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(mldsa::mldsa_backend_for_call(i).signature_internal, kDsa[i].ref.signature_internal);
    EXPECT_EQ(mldsa::mldsa_backend_for_call(i).verify, kDsa[i].ref.verify);
  }
  vorn_cpu_force_portable(before);
}

}  // namespace
}  // namespace vorn::test
