// The VORN_MLDSA_* family interface: objects and names, argument checks and
// result codes, the per-level entry points, queries and error strings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "mldsa/mldsa_test_util.h"
#include "vorn/mldsa.h"

namespace vorn::test {
namespace {

// Lets a unique_ptr own the object, so it is released even when a failed ASSERT returns from the
// test early.
struct ObjFree {
  void operator()(VORN_MLDSA* p) const { VORN_MLDSA_free(p); }
};
using ObjPtr = std::unique_ptr<VORN_MLDSA, ObjFree>;

TEST(MlDsaApi, ObjectsAndNames) {
  // Each level appears under two spellings. Both must give an object that carries the canonical
  // name, which matters because later calls go by the name stored in the object.
  const struct {
    const char* name;
    const char* canonical;
    int level;
    int bits;
    size_t pk, sk, sig;
  } rows[] = {
      {"ML-DSA-44", "ML-DSA-44", 2, 128, 1312, 2560, 2420}, {"MLDSA44", "ML-DSA-44", 2, 128, 1312, 2560, 2420},
      {"ML-DSA-65", "ML-DSA-65", 3, 192, 1952, 4032, 3309}, {"MLDSA65", "ML-DSA-65", 3, 192, 1952, 4032, 3309},
      {"ML-DSA-87", "ML-DSA-87", 5, 256, 2592, 4896, 4627}, {"MLDSA87", "ML-DSA-87", 5, 256, 2592, 4896, 4627},
  };
  for (auto& r : rows) {
    ObjPtr obj(VORN_MLDSA_new(r.name));
    ASSERT_TRUE(obj) << r.name;
    EXPECT_STREQ(obj->name, r.canonical);
    EXPECT_STREQ(obj->standard, "FIPS 204");
    EXPECT_EQ(obj->level, r.level);
    EXPECT_EQ(obj->security_bits, r.bits);
    // Three flags of 1 each add up to 3.
    EXPECT_EQ(obj->flags[0] + obj->flags[1] + obj->flags[2], 3);
    EXPECT_EQ(VORN_MLDSA_get_public_key_bytes(obj.get()), r.pk);
    EXPECT_EQ(VORN_MLDSA_get_secret_key_bytes(obj.get()), r.sk);
    EXPECT_EQ(VORN_MLDSA_get_signature_bytes(obj.get()), r.sig);
    EXPECT_EQ(VORN_MLDSA_get_security_level(obj.get()), r.level);
    EXPECT_STREQ(VORN_MLDSA_get_algorithm_name(obj.get()), r.canonical);
    EXPECT_EQ(obj->reserved[0], nullptr);
    // The same sizes looked up by level number, without an object. Both routes have to agree.
    EXPECT_EQ(mldsa_get_public_key_bytes(r.level), r.pk);
    EXPECT_EQ(mldsa_get_secret_key_bytes(r.level), r.sk);
    EXPECT_EQ(mldsa_get_signature_bytes(r.level), r.sig);
    EXPECT_STREQ(mldsa_get_algorithm_name(r.level), r.canonical);
  }
  // Names are matched exactly: lower case, a trailing space, a bare prefix and the empty string
  // are all refused.
  for (const char* bad : {"ml-dsa-65", "ML-DSA-66", "", "ML-DSA-44 ", "MLDSA"})
    EXPECT_EQ(VORN_MLDSA_new(bad), nullptr) << bad;
  EXPECT_EQ(VORN_MLDSA_new(nullptr), nullptr);
  VORN_MLDSA_free(nullptr);

  EXPECT_EQ(VORN_MLDSA_alg_count(), 3);
  EXPECT_STREQ(VORN_MLDSA_alg_identifier(0), "ML-DSA-44");
  EXPECT_STREQ(VORN_MLDSA_alg_identifier(2), "ML-DSA-87");
  EXPECT_EQ(VORN_MLDSA_alg_identifier(3), nullptr);
  EXPECT_EQ(VORN_MLDSA_alg_identifier(-1), nullptr);
  EXPECT_EQ(VORN_MLDSA_alg_is_enabled("ML-DSA-65"), 1);
  // The short spelling that VORN_MLDSA_new accepts is not known here. This query and
  // supports_ctx_str recognise canonical names only, as alg_identifier lists them.
  EXPECT_EQ(VORN_MLDSA_alg_is_enabled("MLDSA44"), 0);
  EXPECT_EQ(VORN_MLDSA_alg_is_enabled(nullptr), 0);
  EXPECT_EQ(VORN_MLDSA_supports_ctx_str("ML-DSA-87"), 1);
  EXPECT_EQ(VORN_MLDSA_supports_ctx_str("MLDSA87"), 0);

  EXPECT_EQ(VORN_MLDSA_get_security_level(nullptr), 0);
  EXPECT_EQ(VORN_MLDSA_get_public_key_bytes(nullptr), 0u);
  // A null object gives a null name, whereas an unknown level number below gives the string
  // "Unknown". Callers of the two forms need different checks.
  EXPECT_EQ(VORN_MLDSA_get_algorithm_name(nullptr), nullptr);
  for (int level : {0, 1, 4, 6, -3}) {
    EXPECT_EQ(mldsa_get_public_key_bytes(level), 0u) << level;
    EXPECT_EQ(mldsa_get_signature_bytes(level), 0u) << level;
    EXPECT_STREQ(mldsa_get_algorithm_name(level), "Unknown") << level;
  }
  EXPECT_STREQ(mldsa_get_version(), "1.0.0");
}

TEST(MlDsaApi, ErrorStrings) {
  // The position in this array is the negated result code: entry 6 belongs to -6 and entry 13 to
  // -13. A new message can only go at the end without shifting the codes of the others.
  const char* expected[] = {"Success",
                            "Generic error",
                            "Invalid argument",
                            "Null pointer",
                            "Memory allocation failed",
                            "RNG failure",
                            "Verification failed",
                            "Decoding failed",
                            "Not implemented",
                            "Cryptographic operation failed",
                            "File I/O error",
                            "Memory error",
                            "Encoding failed",
                            "Buffer too small",
                            "Invalid signature"};
  for (int i = 0; i <= 14; i++) EXPECT_STREQ(VORN_MLDSA_get_error_string(-i), expected[i]);
  // Positive numbers are no result codes either, so 1 is unknown although -1 is the generic error.
  for (int code : {-15, 1, 100, -1000}) EXPECT_STREQ(VORN_MLDSA_get_error_string(code), "Unknown error");
}

TEST(MlDsaApi, LifeCycle) {
  ASSERT_EQ(VORN_MLDSA_init(), 0);
  EXPECT_EQ(VORN_MLDSA_is_initialized(), 1);
  EXPECT_EQ(VORN_MLDSA_init(), 0);
  ObjPtr obj(VORN_MLDSA_new("ML-DSA-44"));
  // One cleanup is enough after two successful inits, so the calls are not counted. A second
  // cleanup is harmless and leaves the state at 0.
  VORN_MLDSA_cleanup();
  EXPECT_EQ(VORN_MLDSA_is_initialized(), 0);
  VORN_MLDSA_cleanup();
  EXPECT_EQ(VORN_MLDSA_is_initialized(), 0);

  // An object made before cleanup stays usable, and so do the table-based
  // entry points.
  Bytes pk(1312), sk(2560), sig(2420);
  size_t siglen = sig.size();
  const uint8_t m[3] = {1, 2, 3};
  EXPECT_EQ(VORN_MLDSA_keypair(obj.get(), pk.data(), sk.data()), 0);
  EXPECT_EQ(VORN_MLDSA_sign(obj.get(), sig.data(), &siglen, m, 3, sk.data()), 0);
  EXPECT_EQ(VORN_MLDSA_verify(obj.get(), sig.data(), siglen, m, 3, pk.data()), 0);
  // The temporary seed buffer lives until the end of the full expression, so its pointer stays
  // valid during the call.
  EXPECT_EQ(VORN_MLDSA_ML_DSA_44_keypair_internal(pk.data(), sk.data(), Bytes(32, 3).data()), 0);

  // new initialises on demand.
  ObjPtr again(VORN_MLDSA_new("ML-DSA-87"));
  EXPECT_EQ(VORN_MLDSA_is_initialized(), 1);
}

class MlDsaApiLevel : public ::testing::TestWithParam<MlDsaBuild> {
 protected:
  // Runs before each test of the fixture. The seed depends on the level, so every level gets its
  // own key pair and the same one on each run. If the object cannot be made, the fatal assertion
  // keeps the test body from running.
  void SetUp() override {
    const MlDsaBuild& b = GetParam();
    obj_.reset(VORN_MLDSA_new(b.name));
    ASSERT_TRUE(obj_);
    kp_ = keypair_from_seed(b, random_bytes(32, 50 + b.level));
  }
  ObjPtr obj_;
  KeyPair kp_;
};

TEST_P(MlDsaApiLevel, ObjectOperations) {
  const MlDsaBuild& b = GetParam();
  VORN_MLDSA* o = obj_.get();
  const Bytes m = random_bytes(100, 1), ctx = random_bytes(255, 2);
  Bytes pk(b.pk_bytes), sk(b.sk_bytes), sig(b.sig_bytes);
  size_t siglen = sig.size();
  ASSERT_EQ(VORN_MLDSA_keypair(o, pk.data(), sk.data()), 0);
  ASSERT_EQ(VORN_MLDSA_sign(o, sig.data(), &siglen, m.data(), m.size(), sk.data()), 0);
  EXPECT_EQ(siglen, b.sig_bytes);
  EXPECT_EQ(VORN_MLDSA_verify(o, sig.data(), siglen, m.data(), m.size(), pk.data()), 0);
  // Byte 7 lies in the challenge hash at the start of the signature. The encoding stays valid, so
  // the refusal comes from the verification itself.
  sig[7] ^= 1;
  EXPECT_EQ(VORN_MLDSA_verify(o, sig.data(), siglen, m.data(), m.size(), pk.data()), -6);
  EXPECT_STREQ(VORN_MLDSA_get_error_string(-6), "Verification failed");

  // 255 is the longest context FIPS 204 allows, as its length is stored in one byte. siglen still
  // holds the full signature size from the previous call and serves as the capacity here.
  ASSERT_EQ(VORN_MLDSA_sign_with_context(o, sig.data(), &siglen, m.data(), m.size(), ctx.data(), 255, sk.data()), 0);
  EXPECT_EQ(VORN_MLDSA_verify_with_context(o, sig.data(), siglen, m.data(), m.size(), ctx.data(), 255, pk.data()), 0);
  // The plain form does not accept a signature made over a context, so the context cannot be
  // dropped unnoticed.
  EXPECT_EQ(VORN_MLDSA_verify(o, sig.data(), siglen, m.data(), m.size(), pk.data()), -6);

  // 256 bytes of context: -2 and nothing written.
  Bytes big(256, 1), untouched(b.sig_bytes, 0x33);
  sig = untouched;
  // 77 is also far too small as a capacity, which alone would give -13. Getting -2 shows that the
  // context length is checked first.
  siglen = 77;
  EXPECT_EQ(VORN_MLDSA_sign_with_context(o, sig.data(), &siglen, m.data(), m.size(), big.data(), 256, sk.data()), -2);
  EXPECT_EQ(siglen, 77u);
  EXPECT_EQ(sig, untouched);
  // sig holds only filler bytes here and could not verify, so -2 instead of -6 shows the context
  // is refused before the signature is looked at.
  EXPECT_EQ(VORN_MLDSA_verify_with_context(o, sig.data(), b.sig_bytes, m.data(), m.size(), big.data(), 256, pk.data()),
            -2);
  // The internal, concat, open and pre-hash forms leave it to the engine.
  Bytes sm(b.sig_bytes + m.size());
  size_t smlen = sm.size();
  // An overlong context gives -1 from these signing forms and -6 from open, not the -2 of the
  // with_context calls above. Callers cannot rely on a single code for this mistake.
  EXPECT_EQ(VORN_MLDSA_sign_concat(o, sm.data(), &smlen, m.data(), m.size(), big.data(), 256, sk.data()), -1);
  EXPECT_EQ(VORN_MLDSA_open(o, sm.data(), &smlen, sm.data(), sm.size(), big.data(), 256, pk.data()), -6);
  siglen = sig.size();
  EXPECT_EQ(VORN_MLDSA_sign_pre_hash_internal(o, sig.data(), &siglen, m.data(), 32, big.data(), 256,
                                              Bytes(32).data(), sk.data(), 2),
            -1);

  // The object's function fields: verify takes the message first.
  siglen = sig.size();
  ASSERT_EQ(o->sign(sig.data(), &siglen, m.data(), m.size(), sk.data()), 0);
  EXPECT_EQ(o->verify(m.data(), m.size(), sig.data(), siglen, pk.data()), 0);
  ASSERT_EQ(o->sign_with_context(sig.data(), &siglen, m.data(), m.size(), ctx.data(), 9, sk.data()), 0);
  EXPECT_EQ(o->verify_with_context(m.data(), m.size(), sig.data(), siglen, ctx.data(), 9, pk.data()), 0);
  // Same pointer but one byte less than was signed, so the context length is covered by the
  // signature too.
  EXPECT_EQ(o->verify_with_context(m.data(), m.size(), sig.data(), siglen, ctx.data(), 8, pk.data()), -6);
  EXPECT_EQ(o->keypair(pk.data(), sk.data()), 0);

  // An object whose name was changed is refused with -2.
  VORN_MLDSA fake = *o;
  fake.name = "MLDSA44";
  EXPECT_EQ(VORN_MLDSA_keypair(&fake, pk.data(), sk.data()), -2);
  EXPECT_EQ(VORN_MLDSA_sign(&fake, sig.data(), &siglen, m.data(), m.size(), sk.data()), -2);
  EXPECT_EQ(VORN_MLDSA_get_security_level(&fake), 0);
  fake.name = nullptr;
  EXPECT_EQ(VORN_MLDSA_verify(&fake, sig.data(), siglen, m.data(), m.size(), pk.data()), -2);
  // Restores the valid name first, so the refusal that follows can only come from the missing
  // function pointer. Even plain signing refuses an object whose sign_with_context is null.
  fake = *o;
  fake.sign_with_context = nullptr;
  EXPECT_EQ(VORN_MLDSA_sign(&fake, sig.data(), &siglen, m.data(), m.size(), sk.data()), -2);
}

// Every per-level entry point agrees with the engine copy it runs.
TEST_P(MlDsaApiLevel, PerLevelEntryPoints) {
  const MlDsaBuild& b = GetParam();
  // The types are taken from the ML-DSA-44 functions. The other two levels must have matching
  // signatures, or the selection below does not compile.
  struct Fns {
    decltype(&VORN_MLDSA_ML_DSA_44_keypair) keypair;
    decltype(&VORN_MLDSA_ML_DSA_44_sign) sign;
    decltype(&VORN_MLDSA_ML_DSA_44_verify) verify;
    decltype(&VORN_MLDSA_ML_DSA_44_keypair_internal) keypair_internal;
    decltype(&VORN_MLDSA_ML_DSA_44_sign_internal) sign_internal;
    decltype(&VORN_MLDSA_ML_DSA_44_sign_extmu) sign_extmu;
    decltype(&VORN_MLDSA_ML_DSA_44_sign_concat) sign_concat;
    decltype(&VORN_MLDSA_ML_DSA_44_verify_internal) verify_internal;
    decltype(&VORN_MLDSA_ML_DSA_44_verify_extmu) verify_extmu;
    decltype(&VORN_MLDSA_ML_DSA_44_open) open;
    decltype(&VORN_MLDSA_ML_DSA_44_sign_pre_hash) sign_pre_hash;
    decltype(&VORN_MLDSA_ML_DSA_44_verify_pre_hash) verify_pre_hash;
  };
// Fills Fns by position, so the order here must follow the order of its fields. P is the common
// prefix of one level's functions.
#define VORN_TEST_FNS(P)                                                                                            \
  Fns {                                                                                                             \
    P##keypair, P##sign, P##verify, P##keypair_internal, P##sign_internal, P##sign_extmu, P##sign_concat,           \
        P##verify_internal, P##verify_extmu, P##open, P##sign_pre_hash, P##verify_pre_hash                          \
  }
  const Fns f = b.level == 2 ? VORN_TEST_FNS(VORN_MLDSA_ML_DSA_44_)
                : b.level == 3 ? VORN_TEST_FNS(VORN_MLDSA_ML_DSA_65_)
                               : VORN_TEST_FNS(VORN_MLDSA_ML_DSA_87_);
#undef VORN_TEST_FNS

  const Bytes seed = random_bytes(32, 9), m = random_bytes(50, 10), rnd = random_bytes(32, 11);
  // Laid out like the FIPS 204 prefix for pure signing: a zero domain byte, the context length 2,
  // then the two context bytes.
  const Bytes pre{0, 2, 0xAB, 0xCD};
  Bytes pk(b.pk_bytes), sk(b.sk_bytes), sig(b.sig_bytes), sig2(b.sig_bytes);
  size_t siglen = sig.size();

  // With the seed given, key generation is deterministic, so the result can be compared byte for
  // byte with the pair the engine makes from the same seed.
  ASSERT_EQ(f.keypair_internal(pk.data(), sk.data(), seed.data()), 0);
  const KeyPair kp = keypair_from_seed(b, seed);
  EXPECT_EQ(pk, kp.pk);
  EXPECT_EQ(sk, kp.sk);

  ASSERT_EQ(f.sign_internal(sig.data(), &siglen, m.data(), m.size(), pre.data(), pre.size(), rnd.data(), sk.data(), 0),
            0);
  // The same rnd makes signing repeatable, so the two signatures must be identical and not merely
  // both valid. siglen enters with the size left by the first call.
  ASSERT_EQ(b.impl.signature_internal(sig2.data(), &siglen, m.data(), m.size(), pre.data(), pre.size(), rnd.data(),
                                      sk.data(), 0),
            0);
  EXPECT_EQ(sig, sig2);
  EXPECT_EQ(f.verify_internal(sig.data(), siglen, m.data(), m.size(), pre.data(), pre.size(), pk.data(), 0), 0);
  // Drops the last prefix byte. The message is unchanged, so this shows that the prefix is part of
  // what is signed.
  EXPECT_EQ(f.verify_internal(sig.data(), siglen, m.data(), m.size(), pre.data(), 3, pk.data(), 0), -6);

  ASSERT_EQ(f.sign(sig.data(), &siglen, m.data(), m.size(), sk.data()), 0);
  EXPECT_EQ(f.verify(sig.data(), siglen, m.data(), m.size(), pk.data()), 0);
  // A wrong signature length counts as a failed verification, not as an invalid argument.
  EXPECT_EQ(f.verify(sig.data(), siglen - 1, m.data(), m.size(), pk.data()), -6);

  const Bytes mu = random_bytes(64, 12);
  ASSERT_EQ(f.sign_extmu(sig.data(), &siglen, mu.data(), sk.data()), 0);
  EXPECT_EQ(f.verify_extmu(sig.data(), siglen, mu.data(), pk.data()), 0);
  // The final argument 1 makes the 64 bytes count as mu itself rather than as a message to be
  // hashed, so a signature from sign_extmu verifies here. No prefix is passed in this mode.
  EXPECT_EQ(f.verify_internal(sig.data(), siglen, mu.data(), 64, nullptr, 0, pk.data(), 1), 0);

  Bytes sm(b.sig_bytes + m.size()), out(sm.size());
  // mlen is an output only: open succeeds although it starts at 0. smlen, in contrast, must hold
  // the capacity before sign_concat is called.
  size_t smlen = sm.size(), mlen = 0;
  ASSERT_EQ(f.sign_concat(sm.data(), &smlen, m.data(), m.size(), nullptr, 0, sk.data()), 0);
  ASSERT_EQ(f.open(out.data(), &mlen, sm.data(), smlen, nullptr, 0, pk.data()), 0);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + mlen), m);

  const Bytes ph = random_bytes(64, 13);
  ASSERT_EQ(f.sign_pre_hash(sig.data(), &siglen, ph.data(), 64, nullptr, 0, rnd.data(), sk.data(), 4), 0);
  EXPECT_EQ(f.verify_pre_hash(sig.data(), siglen, ph.data(), 64, nullptr, 0, pk.data(), 4), 0);
  // The digest and signature are unchanged and only the last argument differs, so that value is
  // bound into the signature.
  EXPECT_EQ(f.verify_pre_hash(sig.data(), siglen, ph.data(), 64, nullptr, 0, pk.data(), 10), -6);

  // NULL required arguments: -3 and nothing written.
  uint8_t* const np = nullptr;
  // A marker that must survive all the failing calls. As a capacity it would be too small as well,
  // so -3 rather than -13 shows that null pointers are checked before the buffer size.
  size_t keep = 5;
  EXPECT_EQ(f.keypair(np, sk.data()), -3);
  EXPECT_EQ(f.keypair(pk.data(), np), -3);
  EXPECT_EQ(f.sign(np, &keep, m.data(), m.size(), sk.data()), -3);
  EXPECT_EQ(f.sign(sig.data(), nullptr, m.data(), m.size(), sk.data()), -3);
  // A null message is refused even with length 0, so an empty message still needs a valid pointer.
  EXPECT_EQ(f.sign(sig.data(), &keep, nullptr, 0, sk.data()), -3);
  EXPECT_EQ(f.sign(sig.data(), &keep, m.data(), m.size(), nullptr), -3);
  EXPECT_EQ(f.verify(nullptr, b.sig_bytes, m.data(), m.size(), pk.data()), -3);
  EXPECT_EQ(f.verify(sig.data(), siglen, nullptr, 0, pk.data()), -3);
  EXPECT_EQ(f.verify(sig.data(), siglen, m.data(), m.size(), nullptr), -3);
  EXPECT_EQ(f.keypair_internal(pk.data(), sk.data(), nullptr), -3);
  EXPECT_EQ(f.sign_internal(sig.data(), &keep, m.data(), m.size(), nullptr, 0, nullptr, sk.data(), 0), -3);
  // A null prefix is an error only together with a length other than 0. With length 0, as used
  // elsewhere in this test, it means no prefix. The context arguments follow the same rule.
  EXPECT_EQ(f.sign_internal(sig.data(), &keep, m.data(), m.size(), nullptr, 4, rnd.data(), sk.data(), 0), -3);
  EXPECT_EQ(f.sign_extmu(sig.data(), &keep, nullptr, sk.data()), -3);
  EXPECT_EQ(f.sign_concat(sm.data(), &keep, m.data(), m.size(), nullptr, 1, sk.data()), -3);
  EXPECT_EQ(f.verify_internal(sig.data(), siglen, m.data(), m.size(), pre.data(), pre.size(), nullptr, 0), -3);
  EXPECT_EQ(f.verify_extmu(sig.data(), siglen, nullptr, pk.data()), -3);
  EXPECT_EQ(f.open(out.data(), nullptr, sm.data(), smlen, nullptr, 0, pk.data()), -3);
  EXPECT_EQ(f.sign_pre_hash(sig.data(), &keep, nullptr, 32, nullptr, 0, rnd.data(), sk.data(), 2), -3);
  EXPECT_EQ(f.verify_pre_hash(sig.data(), siglen, ph.data(), 64, nullptr, 0, nullptr, 4), -3);
  EXPECT_EQ(keep, 5u);

  // Object functions: the same checks.
  VORN_MLDSA* o = obj_.get();
  // A missing object gives -3, while an object with a changed name or a missing function gives -2.
  EXPECT_EQ(VORN_MLDSA_keypair(nullptr, pk.data(), sk.data()), -3);
  EXPECT_EQ(VORN_MLDSA_sign(o, sig.data(), nullptr, m.data(), m.size(), sk.data()), -3);
  EXPECT_EQ(VORN_MLDSA_sign_with_context(o, sig.data(), &keep, m.data(), m.size(), nullptr, 2, sk.data()), -3);
  EXPECT_EQ(VORN_MLDSA_verify_with_context(o, sig.data(), siglen, m.data(), m.size(), nullptr, 0, nullptr), -3);
  EXPECT_EQ(VORN_MLDSA_keypair_internal(o, pk.data(), nullptr, seed.data()), -3);
  EXPECT_EQ(VORN_MLDSA_sign_internal(o, sig.data(), &keep, m.data(), m.size(), nullptr, 0, rnd.data(), nullptr, 0),
            -3);
  EXPECT_EQ(VORN_MLDSA_sign_extmu(o, nullptr, &keep, mu.data(), sk.data()), -3);
  EXPECT_EQ(VORN_MLDSA_sign_concat(o, sm.data(), nullptr, m.data(), m.size(), nullptr, 0, sk.data()), -3);
  EXPECT_EQ(VORN_MLDSA_sign_pre_hash_internal(o, sig.data(), &keep, ph.data(), 64, nullptr, 0, nullptr, sk.data(), 4),
            -3);
  EXPECT_EQ(VORN_MLDSA_verify_internal(o, nullptr, siglen, m.data(), m.size(), nullptr, 0, pk.data(), 0), -3);
  EXPECT_EQ(VORN_MLDSA_verify_extmu(o, sig.data(), siglen, mu.data(), nullptr), -3);
  EXPECT_EQ(VORN_MLDSA_open(o, nullptr, &mlen, sm.data(), smlen, nullptr, 0, pk.data()), -3);
  EXPECT_EQ(VORN_MLDSA_verify_pre_hash_internal(o, sig.data(), siglen, nullptr, 64, nullptr, 0, pk.data(), 4), -3);
  EXPECT_EQ(keep, 5u);
}

// *siglen is the buffer's capacity on entry: one byte short gives -13 with
// nothing written (not even *siglen); a larger buffer gets the signature and
// its length, and nothing past it.
TEST_P(MlDsaApiLevel, SignatureLengthIsCapacity) {
  const MlDsaBuild& b = GetParam();
  VORN_MLDSA* o = obj_.get();
  const uint8_t* sk = kp_.sk.data();
  // rnd fixes the randomness of the internal forms and also lends its first three bytes as a
  // context in one of the cases.
  const Bytes m = random_bytes(40, 20), rnd(32, 0), mu = random_bytes(64, 21), ph = random_bytes(32, 22);
  auto per_level_sign = b.level == 2   ? VORN_MLDSA_ML_DSA_44_sign
                        : b.level == 3 ? VORN_MLDSA_ML_DSA_65_sign
                                       : VORN_MLDSA_ML_DSA_87_sign;
  auto per_level_concat = b.level == 2   ? VORN_MLDSA_ML_DSA_44_sign_concat
                          : b.level == 3 ? VORN_MLDSA_ML_DSA_65_sign_concat
                                         : VORN_MLDSA_ML_DSA_87_sign_concat;
  // Wraps calls with different argument lists in one shape, so the same capacity checks run on all
  // of them. The lambdas capture by reference and are valid only while this test's locals exist.
  const struct {
    const char* what;
    // The concat forms write the signature and the message, so ML-DSA-44 needs 2420 + 40 = 2460
    // bytes there and 2420 in the other cases.
    size_t need;  // bytes written on success
    std::function<int(uint8_t*, size_t*)> sign;
  } cases[] = {
      {"sign", b.sig_bytes, [&](uint8_t* s, size_t* l) { return VORN_MLDSA_sign(o, s, l, m.data(), m.size(), sk); }},
      {"sign_with_context", b.sig_bytes,
       [&](uint8_t* s, size_t* l) {
         return VORN_MLDSA_sign_with_context(o, s, l, m.data(), m.size(), rnd.data(), 3, sk);
       }},
      {"sign_internal", b.sig_bytes,
       [&](uint8_t* s, size_t* l) {
         return VORN_MLDSA_sign_internal(o, s, l, m.data(), m.size(), nullptr, 0, rnd.data(), sk, 0);
       }},
      {"sign_extmu", b.sig_bytes, [&](uint8_t* s, size_t* l) { return VORN_MLDSA_sign_extmu(o, s, l, mu.data(), sk); }},
      {"sign_pre_hash_internal", b.sig_bytes,
       [&](uint8_t* s, size_t* l) {
         return VORN_MLDSA_sign_pre_hash_internal(o, s, l, ph.data(), 32, nullptr, 0, rnd.data(), sk, 2);
       }},
      {"sign_concat", b.sig_bytes + m.size(),
       [&](uint8_t* s, size_t* l) { return VORN_MLDSA_sign_concat(o, s, l, m.data(), m.size(), nullptr, 0, sk); }},
      {"object field sign", b.sig_bytes,
       [&](uint8_t* s, size_t* l) { return o->sign(s, l, m.data(), m.size(), sk); }},
      {"object field sign_with_context", b.sig_bytes,
       [&](uint8_t* s, size_t* l) { return o->sign_with_context(s, l, m.data(), m.size(), nullptr, 0, sk); }},
      {"per-level sign", b.sig_bytes,
       [&](uint8_t* s, size_t* l) { return per_level_sign(s, l, m.data(), m.size(), sk); }},
      {"per-level sign_concat", b.sig_bytes + m.size(),
       [&](uint8_t* s, size_t* l) { return per_level_concat(s, l, m.data(), m.size(), nullptr, 0, sk); }},
  };
  const size_t kSlack = 64;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes fresh(c.need + kSlack, 0xEE);
    Bytes buf = fresh;
    size_t cap = c.need - 1;
    EXPECT_EQ(c.sign(buf.data(), &cap), -13);
    // The needed size is not reported back on failure. A caller has to get it from the size
    // queries instead.
    EXPECT_EQ(cap, c.need - 1);
    EXPECT_EQ(buf, fresh);
    cap = 0;
    EXPECT_EQ(c.sign(buf.data(), &cap), -13);

    // Offers 64 bytes more than needed. On success the variable must drop to the true length, so
    // it has to be set again before each further call.
    cap = buf.size();
    ASSERT_EQ(c.sign(buf.data(), &cap), 0);
    EXPECT_EQ(cap, c.need);
    EXPECT_EQ(Bytes(buf.begin() + c.need, buf.end()), Bytes(kSlack, 0xEE));
    // Exactly the needed size must be accepted. Together with the refusal at one byte less, this
    // pins down the limit from both sides.
    cap = c.need;
    EXPECT_EQ(c.sign(buf.data(), &cap), 0);
  }
}

// Runs each TEST_P above once for every entry of mldsa_builds(), which also supplies the sizes and
// the engine functions the tests compare against.
INSTANTIATE_TEST_SUITE_P(AllLevels, MlDsaApiLevel, ::testing::ValuesIn(mldsa_builds()), build_param_name);

}  // namespace
}  // namespace vorn::test
