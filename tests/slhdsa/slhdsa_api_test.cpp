// The VORN_SLHDSA_* interface and the engine's edge cases: result codes for
// bad input (and that nothing is written then), contexts, tampered
// signatures, a failing random source, the per-set entry points, the query
// helpers, and the constant-time suite run under valgrind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/hex.h"
#include "common/rand_failure.h"
#include "platform/ct_check.h"
#include "slhdsa/slh_internal.h"
#include "slhdsa/slh_test_util.h"

namespace vorn::test {
namespace {

// unique_ptr skips its deleter for a null pointer, so an ObjPtr holding a failed VORN_SLHDSA_new
// never gets here. The null case of VORN_SLHDSA_free is therefore tested by a direct call in
// ObjectsAndQueriesFollowTheTable.
struct ObjFree {
  void operator()(VORN_SLHDSA* o) const { VORN_SLHDSA_free(o); }
};
using ObjPtr = std::unique_ptr<VORN_SLHDSA, ObjFree>;

// A key pair and one deterministic signature over a fixed message, for the
// fast sets used by most tests here.
struct Signed {
  // The unique_ptr member makes Signed move-only: it owns the object, and tests borrow it through
  // obj.get() for as long as the Signed lives.
  ObjPtr obj;
  Bytes pk, sk, msg, sig;
};

// Uses only the calls that take their randomness from the caller, so the signature is the
// deterministic one and other tests can compare against s.sig byte for byte. The checks are EXPECT
// and not ASSERT because gtest's ASSERT macros need a function returning void.
Signed make_signed(const char* name, const Bytes& ctx = {}) {
  Signed s;
  s.obj.reset(VORN_SLHDSA_new(name));
  EXPECT_NE(s.obj, nullptr);
  const slh_param* prm = slh_set(name).prm;
  // A public key is PK.seed followed by PK.root, n bytes each, so half its size is n: 32 bytes
  // give n = 16.
  const size_t n = slh_pk_sz(prm) / 2;
  // One buffer holds the three n-byte seeds that key generation takes, in the order SK.seed,
  // SK.prf, PK.seed. With n = 16 that is 48 bytes, split at offsets 0, 16 and 32.
  Bytes seeds = random_bytes(3 * n, 42);
  s.pk.resize(s.obj->public_key_size);
  s.sk.resize(s.obj->secret_key_size);
  EXPECT_EQ(VORN_SLHDSA_keypair_internal(s.obj.get(), s.pk.data(), s.sk.data(), seeds.data(), seeds.data() + n,
                                         seeds.data() + 2 * n),
            0);
  s.msg = random_bytes(77, 43);
  s.sig.resize(s.obj->signature_size);
  // In and out value: the buffer's capacity before the call, the number of bytes written after it.
  size_t len = s.sig.size();
  // The null before the secret key means no added randomness, which selects deterministic signing.
  // An empty ctx is passed with length 0, so its data pointer may be null.
  EXPECT_EQ(VORN_SLHDSA_sign_ex(s.obj.get(), s.sig.data(), &len, s.msg.data(), s.msg.size(), ctx.data(), ctx.size(),
                                nullptr, s.sk.data()),
            0);
  EXPECT_EQ(len, s.sig.size());
  return s;
}

// ---- objects and queries ----

TEST(SlhDsaApi, ObjectsAndQueriesFollowTheTable) {
  EXPECT_EQ(VORN_SLHDSA_alg_count(), 12);
  for (const SlhSet& s : slh_sets()) {
    SCOPED_TRACE(s.name);
    ObjPtr obj(VORN_SLHDSA_new(s.name));
    ASSERT_NE(obj, nullptr);
    const size_t n = slh_pk_sz(s.prm) / 2;
    // n fixes the security category: 16 gives 1, 24 gives 3 and 32 gives 5. The bit strength
    // checked below is 8 * n, so 128, 192 or 256.
    const int category = n == 16 ? 1 : n == 24 ? 3 : 5;
    EXPECT_STREQ(obj->name, s.name);
    EXPECT_STREQ(obj->standard, "FIPS 205");
    EXPECT_EQ(obj->set, s.set);
    EXPECT_EQ(obj->level, category);
    EXPECT_EQ(obj->security_bits, 8 * n);
    EXPECT_EQ(obj->flags[0], 1);
    EXPECT_EQ(obj->flags[1], 0);
    EXPECT_EQ(obj->flags[2], 1);
    EXPECT_EQ(obj->public_key_size, slh_pk_sz(s.prm));
    EXPECT_EQ(obj->secret_key_size, slh_sk_sz(s.prm));
    EXPECT_EQ(obj->signature_size, slh_sig_sz(s.prm));
    // This query takes a zero-based index, while the other numeric queries take the set number
    // from 1 to 12, hence the minus one.
    EXPECT_STREQ(VORN_SLHDSA_alg_identifier(s.set - 1), s.name);
    EXPECT_EQ(VORN_SLHDSA_alg_is_enabled(s.name), 1);
    EXPECT_EQ(VORN_SLHDSA_get_security_level(s.set), category);
    EXPECT_EQ(slhdsa_get_parameter_set(s.name), s.set);
    EXPECT_STREQ(slhdsa_get_algorithm_name(s.set), s.name);
    EXPECT_EQ(slhdsa_get_public_key_bytes(s.set), slh_pk_sz(s.prm));
    EXPECT_EQ(slhdsa_get_secret_key_bytes(s.set), slh_sk_sz(s.prm));
    EXPECT_EQ(slhdsa_get_signature_bytes(s.set), slh_sig_sz(s.prm));
    EXPECT_EQ(slhdsa_get_nist_level(s.set), category);
  }
  // 0 and 13 lie just outside the valid numbers 1 to 12. Bad numbers give a null name or a zero
  // size or level, not a negative error code.
  for (int bad : {0, 13, -1}) {
    EXPECT_EQ(VORN_SLHDSA_get_security_level(bad), 0);
    EXPECT_EQ(slhdsa_get_algorithm_name(bad), nullptr);
    EXPECT_EQ(slhdsa_get_public_key_bytes(bad), 0u);
    EXPECT_EQ(slhdsa_get_secret_key_bytes(bad), 0u);
    EXPECT_EQ(slhdsa_get_signature_bytes(bad), 0u);
    EXPECT_EQ(slhdsa_get_nist_level(bad), 0);
  }
  // With zero-based indexes 11 is the last valid one, so 12 is the first past the end.
  EXPECT_EQ(VORN_SLHDSA_alg_identifier(12), nullptr);
  // Names must match exactly: a wrong letter case, a missing s or f suffix, another algorithm's
  // name and the empty string are all refused.
  for (const char* bad : {"SLH-DSA-SHA2-128S", "slh-dsa-sha2-128s", "SLH-DSA-SHA2-128", "ML-DSA-44", ""}) {
    EXPECT_EQ(VORN_SLHDSA_new(bad), nullptr) << bad;
    EXPECT_EQ(VORN_SLHDSA_alg_is_enabled(bad), 0) << bad;
    EXPECT_EQ(slhdsa_get_parameter_set(bad), 0) << bad;
  }
  EXPECT_EQ(VORN_SLHDSA_new(nullptr), nullptr);
  EXPECT_EQ(VORN_SLHDSA_alg_is_enabled(nullptr), 0);
  EXPECT_EQ(slhdsa_get_parameter_set(nullptr), 0);
  VORN_SLHDSA_free(nullptr);
}

TEST(SlhDsaApi, ErrorStrings) {
  // The last two rows hold the fallback: a negative code without a text of its own and a positive
  // code both give "Unknown error".
  const struct {
    int code;
    const char* text;
  } cases[] = {{0, "Success"},          {-2, "Invalid argument"},
               {-3, "Null pointer"},    {-5, "RNG failure"},
               {-6, "Verification failed"}, {-9, "Cryptographic operation failed"},
               {-14, "Invalid signature"},  {-15, "Unknown error"},
               {1, "Unknown error"}};
  for (const auto& c : cases) EXPECT_STREQ(VORN_SLHDSA_get_error_string(c.code), c.text) << c.code;
}

TEST(SlhDsaApi, InitCleanup) {
  // The initialized state belongs to the library and not to an object, so an earlier test in the
  // same process may have left it set. Cleaning up first gives a known start.
  VORN_SLHDSA_cleanup();
  EXPECT_EQ(VORN_SLHDSA_is_initialized(), 0);
  EXPECT_EQ(VORN_SLHDSA_init(), 0);
  EXPECT_EQ(VORN_SLHDSA_is_initialized(), 1);
  // A repeated init succeeds and isn't counted: the single cleanup below undoes both calls.
  EXPECT_EQ(VORN_SLHDSA_init(), 0);
  VORN_SLHDSA_cleanup();
  EXPECT_EQ(VORN_SLHDSA_is_initialized(), 0);
}

// ---- signing behaviour ----

TEST(SlhDsaApi, HedgedSigningDiffersDeterministicRepeats) {
  Signed s = make_signed("SLH-DSA-SHAKE-128f");
  const VORN_SLHDSA* obj = s.obj.get();
  Bytes a(obj->signature_size), b(obj->signature_size);
  // Each length must start as the full capacity. A successful call stores the signature size
  // there, which is the same number, so la can be passed again below without a reset.
  size_t la = a.size(), lb = b.size();
  // Plain sign draws fresh randomness on each call. Two signatures over the same message and key
  // therefore differ, yet both must verify.
  ASSERT_EQ(VORN_SLHDSA_sign(obj, a.data(), &la, s.msg.data(), s.msg.size(), s.sk.data()), 0);
  ASSERT_EQ(VORN_SLHDSA_sign(obj, b.data(), &lb, s.msg.data(), s.msg.size(), s.sk.data()), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(VORN_SLHDSA_verify(obj, s.msg.data(), s.msg.size(), a.data(), la, s.pk.data()), 0);
  EXPECT_EQ(VORN_SLHDSA_verify(obj, s.msg.data(), s.msg.size(), b.data(), lb, s.pk.data()), 0);

  // sign_ex without randomness is the deterministic signature, every time.
  ASSERT_EQ(VORN_SLHDSA_sign_ex(obj, a.data(), &la, s.msg.data(), s.msg.size(), nullptr, 0, nullptr, s.sk.data()), 0);
  EXPECT_EQ(a, s.sig);
  // With given randomness it equals the engine's signature with it.
  Bytes addrnd = random_bytes(16, 5);
  ASSERT_EQ(
      VORN_SLHDSA_sign_ex(obj, a.data(), &la, s.msg.data(), s.msg.size(), nullptr, 0, addrnd.data(), s.sk.data()), 0);
  // The engine call returns the number of bytes written and takes no length pointer, so its result
  // is compared with the size and not with 0.
  ASSERT_EQ(slh_sign(b.data(), s.msg.data(), s.msg.size(), nullptr, 0, s.sk.data(), addrnd.data(),
                     &slh_dsa_shake_128f),
            b.size());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, s.sig);
}

// *siglen is the buffer's capacity on entry: a buffer one byte short of the
// signature gives -13 with nothing written (not even *siglen), where it used
// to be overrun by the whole signature.
TEST(SlhDsaApi, SignatureLengthIsCapacity) {
  Signed s = make_signed("SLH-DSA-SHA2-128f");
  const VORN_SLHDSA* obj = s.obj.get();
  const uint8_t* m = s.msg.data();
  const size_t ml = s.msg.size(), need = obj->signature_size;
  const uint8_t ctx[2] = {4, 2};
  // The same capacity rule is checked through five routes. The "object field" and "per-set" calls
  // take no object argument, so they have to find the required size by themselves.
  const struct {
    const char* what;
    std::function<int(uint8_t*, size_t*)> sign;
  } cases[] = {
      {"sign", [&](uint8_t* g, size_t* l) { return VORN_SLHDSA_sign(obj, g, l, m, ml, s.sk.data()); }},
      {"sign_with_ctx_str",
       [&](uint8_t* g, size_t* l) { return VORN_SLHDSA_sign_with_ctx_str(obj, g, l, m, ml, ctx, 2, s.sk.data()); }},
      {"sign_ex", [&](uint8_t* g, size_t* l) { return VORN_SLHDSA_sign_ex(obj, g, l, m, ml, ctx, 2, nullptr, s.sk.data()); }},
      {"object field", [&](uint8_t* g, size_t* l) { return obj->sign(g, l, m, ml, s.sk.data()); }},
      {"per-set", [&](uint8_t* g, size_t* l) { return VORN_SLHDSA_SHA2_128f_sign(g, l, m, ml, s.sk.data()); }},
  };
  // Guard bytes behind the signature. They are filled with 0xEE, so a write past the end shows up
  // as a changed byte.
  const size_t kSlack = 64;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes fresh(need + kSlack, 0xEE);
    Bytes buf = fresh;
    // For this set a signature has 17088 bytes, so the call is told 17087. The real buffer is
    // larger, so a wrong write would land in owned memory and be caught by the comparison with
    // `fresh`.
    size_t cap = need - 1;
    EXPECT_EQ(c.sign(buf.data(), &cap), -13);
    EXPECT_EQ(cap, need - 1);
    EXPECT_EQ(buf, fresh);

    // Now the capacity is 64 bytes more than needed. The call must lower it to the exact size and
    // leave the guard bytes as they were.
    cap = buf.size();
    ASSERT_EQ(c.sign(buf.data(), &cap), 0);
    EXPECT_EQ(cap, need);
    EXPECT_EQ(Bytes(buf.begin() + need, buf.end()), Bytes(kSlack, 0xEE));
  }
}

// A null message pointer is accepted only together with length 0. With length 1 the same pointer
// is an error, -3, and not an empty message.
TEST(SlhDsaApi, EmptyMessageWithNullPointer) {
  ObjPtr obj(VORN_SLHDSA_new("SLH-DSA-SHA2-128f"));
  Bytes pk(obj->public_key_size), sk(obj->secret_key_size), sig(obj->signature_size);
  ASSERT_EQ(VORN_SLHDSA_keypair(obj.get(), pk.data(), sk.data()), 0);
  size_t len = sig.size();
  ASSERT_EQ(VORN_SLHDSA_sign(obj.get(), sig.data(), &len, nullptr, 0, sk.data()), 0);
  EXPECT_EQ(VORN_SLHDSA_verify(obj.get(), nullptr, 0, sig.data(), len, pk.data()), 0);
  // C++ has no zero-length arrays, so this holds one byte that the length 0 keeps out of the
  // message. Null and non-null empty messages must count as the same message.
  const uint8_t empty[1] = {0};
  EXPECT_EQ(VORN_SLHDSA_verify(obj.get(), empty, 0, sig.data(), len, pk.data()), 0);
  EXPECT_EQ(VORN_SLHDSA_sign(obj.get(), sig.data(), &len, nullptr, 1, sk.data()), -3);
}

// Contexts: 255 bytes work end to end, 256 are refused everywhere without
// writing anything; the empty context and "no context" differ.
TEST(SlhDsaApi, ContextLengths) {
  ObjPtr obj(VORN_SLHDSA_new("SLH-DSA-SHA2-128f"));
  const slh_param* prm = &slh_dsa_sha2_128f;
  Signed s = make_signed("SLH-DSA-SHA2-128f");
  Bytes ctx255 = random_bytes(255, 1), ctx256 = random_bytes(256, 2);
  Bytes sig(obj->signature_size, 0xAA);
  size_t len = sig.size();

  ASSERT_EQ(VORN_SLHDSA_sign_with_ctx_str(obj.get(), sig.data(), &len, s.msg.data(), s.msg.size(), ctx255.data(),
                                          255, s.sk.data()),
            0);
  EXPECT_EQ(VORN_SLHDSA_verify_with_ctx_str(obj.get(), s.msg.data(), s.msg.size(), sig.data(), len, ctx255.data(),
                                            255, s.pk.data()),
            0);
  // The same bytes cut to 254 must fail. The context length is itself part of what is signed, so a
  // prefix of the right context isn't enough.
  EXPECT_EQ(VORN_SLHDSA_verify_with_ctx_str(obj.get(), s.msg.data(), s.msg.size(), sig.data(), len, ctx255.data(),
                                            254, s.pk.data()),
            -6);
  EXPECT_EQ(VORN_SLHDSA_verify(obj.get(), s.msg.data(), s.msg.size(), sig.data(), len, s.pk.data()), -6);

  Bytes untouched(obj->signature_size, 0xAA);
  sig = untouched;
  // A marker to show that the length isn't written. It is also below the 17088 bytes a signature
  // needs, so getting -2 and not -13 shows that the context length is checked before the capacity.
  len = 12345;
  EXPECT_EQ(VORN_SLHDSA_sign_with_ctx_str(obj.get(), sig.data(), &len, s.msg.data(), s.msg.size(), ctx256.data(),
                                          256, s.sk.data()),
            -2);
  EXPECT_EQ(VORN_SLHDSA_sign_ex(obj.get(), sig.data(), &len, s.msg.data(), s.msg.size(), ctx256.data(), 256,
                                nullptr, s.sk.data()),
            -2);
  // The engine's signing functions report failure as 0 bytes written, unlike the negative codes of
  // the VORN_SLHDSA calls.
  EXPECT_EQ(slh_sign(sig.data(), s.msg.data(), s.msg.size(), ctx256.data(), 256, s.sk.data(), nullptr, prm), 0u);
  EXPECT_EQ(hash_slh_sign(sig.data(), s.msg.data(), s.msg.size(), ctx256.data(), 256, "SHA2-256", s.sk.data(),
                          nullptr, prm),
            0u);
  EXPECT_EQ(sig, untouched);
  EXPECT_EQ(len, 12345u);
  EXPECT_EQ(VORN_SLHDSA_verify_with_ctx_str(obj.get(), s.msg.data(), s.msg.size(), s.sig.data(), s.sig.size(),
                                            ctx256.data(), 256, s.pk.data()),
            -2);
  // The engine's verify returns 1 for valid and 0 for invalid, the reverse of VORN_SLHDSA_verify,
  // where 0 means success. Mixing the two up turns a rejection into an acceptance.
  EXPECT_EQ(slh_verify(s.msg.data(), s.msg.size(), s.sig.data(), s.sig.size(), ctx256.data(), 256, s.pk.data(), prm),
            0);

  // s.sig was made with the empty context: valid as pure, not as internal.
  EXPECT_EQ(slh_verify(s.msg.data(), s.msg.size(), s.sig.data(), s.sig.size(), nullptr, 0, s.pk.data(), prm), 1);
  // Pure signing puts a zero byte and the context length in front of the message, here 00 00,
  // while the internal form signs the bare message. Each signature must fail under the other's
  // verify, which the lines below check from the other side.
  EXPECT_EQ(slh_verify_internal(s.msg.data(), s.msg.size(), s.sig.data(), s.sig.size(), s.pk.data(), prm), 0);
  Bytes internal(obj->signature_size);
  ASSERT_EQ(slh_sign_internal(internal.data(), s.msg.data(), s.msg.size(), s.sk.data(), nullptr, prm),
            internal.size());
  EXPECT_EQ(slh_verify_internal(s.msg.data(), s.msg.size(), internal.data(), internal.size(), s.pk.data(), prm), 1);
  EXPECT_EQ(slh_verify(s.msg.data(), s.msg.size(), internal.data(), internal.size(), nullptr, 0, s.pk.data(), prm),
            0);
}

// ---- tampering: every change to signature, message or key is -6 ----

struct FlipCase {
  const char* where;
  std::function<size_t(const slh_param*)> byte;
  int bit;
};

// Size of the FORS part: k trees, each with one secret value and a authentication nodes of n
// bytes. SHA2-128f has k = 33, a = 6 and n = 16, so 33 * 7 * 16 = 3696.
size_t fors_bytes(const slh_param* p) { return static_cast<size_t>(p->k) * (p->a + 1) * p->n; }
// Size of one hypertree layer: 2n + 3 WOTS+ values, then hp authentication nodes, n bytes each.
// For SHA2-128f that is (32 + 3 + 3) * 16 = 608.
size_t xmss_bytes(const slh_param* p) { return static_cast<size_t>(2 * p->n + 3 + p->hp) * p->n; }

// A signature is R (n bytes), the FORS part, then d layers from the bottom up. For SHA2-128f layer
// 0 starts at 16 + 3696 = 3712, its last checksum chain at 3712 + 34 * 16 = 4256 and its
// authentication path at 4272. The top layer starts at 3712 + 21 * 608 = 16480 and the last byte
// is 17087.
const FlipCase kFlips[] = {
    {"R, first bit", [](const slh_param*) { return size_t{0}; }, 0},
    {"R, last byte", [](const slh_param* p) { return size_t{p->n - 1}; }, 7},
    {"FORS secret value of tree 0", [](const slh_param* p) { return size_t{p->n}; }, 3},
    {"FORS authentication path of tree 0", [](const slh_param* p) { return size_t{2 * p->n + 5}; }, 1},
    {"FORS last authentication node", [](const slh_param* p) { return p->n + fors_bytes(p) - 1; }, 6},
    {"layer 0 first WOTS+ value", [](const slh_param* p) { return p->n + fors_bytes(p); }, 2},
    {"layer 0 checksum chain",
     [](const slh_param* p) { return p->n + fors_bytes(p) + (2 * p->n + 2) * size_t{p->n}; }, 5},
    {"layer 0 authentication path",
     [](const slh_param* p) { return p->n + fors_bytes(p) + (2 * p->n + 3) * size_t{p->n}; }, 4},
    {"middle layer",
     [](const slh_param* p) { return p->n + fors_bytes(p) + (p->d / 2) * xmss_bytes(p) + 7; }, 0},
    {"top layer first WOTS+ value",
     [](const slh_param* p) { return p->n + fors_bytes(p) + (p->d - 1) * xmss_bytes(p); }, 7},
    {"last bit", [](const slh_param* p) { return slh_sig_sz(p) - 1; }, 7},
};

std::string tamper_name(const ::testing::TestParamInfo<const char*>& p) {
  // Skips the eight characters of "SLH-DSA-", so each parameter must be at least that long.
  // "SLH-DSA-SHA2-128f" becomes SHA2_128f, since gtest doesn't allow hyphens in test names.
  std::string s = p.param + 8;
  for (auto& c : s)
    if (c == '-') c = '_';
  return s;
}

class SlhDsaTamper : public ::testing::TestWithParam<const char*> {};

TEST_P(SlhDsaTamper, FlippedSignatureBitIsRejected) {
  Signed s = make_signed(GetParam());
  const slh_param* prm = slh_set(GetParam()).prm;
  // The untouched signature has to verify first; otherwise the rejections below would prove
  // nothing about the flipped bits.
  ASSERT_EQ(VORN_SLHDSA_verify(s.obj.get(), s.msg.data(), s.msg.size(), s.sig.data(), s.sig.size(), s.pk.data()), 0);
  for (const FlipCase& f : kFlips) {
    SCOPED_TRACE(f.where);
    // A fresh copy for each case, so that exactly one bit differs from the valid signature.
    Bytes bad = s.sig;
    const size_t pos = f.byte(prm);
    // Stops a wrong offset formula before the write below could go out of bounds.
    ASSERT_LT(pos, bad.size());
    bad[pos] ^= static_cast<uint8_t>(1u << f.bit);
    EXPECT_EQ(VORN_SLHDSA_verify(s.obj.get(), s.msg.data(), s.msg.size(), bad.data(), bad.size(), s.pk.data()), -6);
  }
}

TEST_P(SlhDsaTamper, WrongLengthMessageOrKeyIsRejected) {
  Signed s = make_signed(GetParam());
  const VORN_SLHDSA* obj = s.obj.get();
  Bytes longer = s.sig;
  longer.push_back(0);
  // Both too short and too long are failed verifications, -6, and not argument errors. That holds
  // for length 0 too, as long as the pointer isn't null.
  EXPECT_EQ(VORN_SLHDSA_verify(obj, s.msg.data(), s.msg.size(), s.sig.data(), s.sig.size() - 1, s.pk.data()), -6);
  EXPECT_EQ(VORN_SLHDSA_verify(obj, s.msg.data(), s.msg.size(), longer.data(), longer.size(), s.pk.data()), -6);
  EXPECT_EQ(VORN_SLHDSA_verify(obj, s.msg.data(), s.msg.size(), s.sig.data(), 0, s.pk.data()), -6);
  for (size_t pos : {size_t{0}, s.msg.size() - 1}) {
    Bytes m = s.msg;
    m[pos] ^= 0x10;
    EXPECT_EQ(VORN_SLHDSA_verify(obj, m.data(), m.size(), s.sig.data(), s.sig.size(), s.pk.data()), -6);
  }
  // For a 32-byte key the positions are 0, 16 and 31: the first byte of PK.seed, then the first
  // and last bytes of PK.root.
  for (size_t pos : {size_t{0}, s.pk.size() / 2, s.pk.size() - 1}) {  // PK.seed and PK.root
    Bytes pk = s.pk;
    pk[pos] ^= 0x01;
    EXPECT_EQ(VORN_SLHDSA_verify(obj, s.msg.data(), s.msg.size(), s.sig.data(), s.sig.size(), pk.data()), -6);
  }
}

INSTANTIATE_TEST_SUITE_P(FastSets, SlhDsaTamper,
                         ::testing::Values("SLH-DSA-SHA2-128f", "SLH-DSA-SHAKE-192f", "SLH-DSA-SHA2-256f"),
                         tamper_name);

// ---- NULL arguments and unknown sets ----

TEST(SlhDsaApi, NullArgumentsGiveMinus3AndWriteNothing) {
  Signed s = make_signed("SLH-DSA-SHA2-128f");
  const VORN_SLHDSA* obj = s.obj.get();
  Bytes pk(obj->public_key_size, 0xAA), sk(obj->secret_key_size, 0xAA), sig(obj->signature_size, 0xAA);
  // Copies to compare with after each case. The cases share the output buffers, so one stray write
  // would also show up in the cases after it.
  const Bytes pk0 = pk, sk0 = sk, sig0 = sig;
  // Far below any signature size, so -3 from the signing cases also shows that null pointers are
  // found before the capacity is judged.
  size_t len = 777;
  const uint8_t* m = s.msg.data();
  const size_t ml = s.msg.size();
  const uint8_t ctx[3] = {1, 2, 3};
  // Any readable non-null pointer will do as a seed here, because each call that uses it has
  // another argument that is null.
  const uint8_t* seed = s.sk.data();

  const struct {
    const char* call;
    std::function<int()> fn;
  } cases[] = {
      {"keypair obj", [&] { return VORN_SLHDSA_keypair(nullptr, pk.data(), sk.data()); }},
      {"keypair pk", [&] { return VORN_SLHDSA_keypair(obj, nullptr, sk.data()); }},
      {"keypair sk", [&] { return VORN_SLHDSA_keypair(obj, pk.data(), nullptr); }},
      {"keypair_internal seed",
       [&] { return VORN_SLHDSA_keypair_internal(obj, pk.data(), sk.data(), seed, nullptr, seed); }},
      {"keypair_internal pk", [&] { return VORN_SLHDSA_keypair_internal(obj, nullptr, sk.data(), seed, seed, seed); }},
      {"sign obj", [&] { return VORN_SLHDSA_sign(nullptr, sig.data(), &len, m, ml, s.sk.data()); }},
      {"sign sig", [&] { return VORN_SLHDSA_sign(obj, nullptr, &len, m, ml, s.sk.data()); }},
      {"sign siglen", [&] { return VORN_SLHDSA_sign(obj, sig.data(), nullptr, m, ml, s.sk.data()); }},
      {"sign msg", [&] { return VORN_SLHDSA_sign(obj, sig.data(), &len, nullptr, ml, s.sk.data()); }},
      {"sign sk", [&] { return VORN_SLHDSA_sign(obj, sig.data(), &len, m, ml, nullptr); }},
      {"sign ctx", [&] { return VORN_SLHDSA_sign_with_ctx_str(obj, sig.data(), &len, m, ml, nullptr, 3, s.sk.data()); }},
      {"sign_ex sk", [&] { return VORN_SLHDSA_sign_ex(obj, sig.data(), &len, m, ml, ctx, 3, nullptr, nullptr); }},
      {"sign_ex ctx",
       [&] { return VORN_SLHDSA_sign_ex(obj, sig.data(), &len, m, ml, nullptr, 3, nullptr, s.sk.data()); }},
      {"verify obj", [&] { return VORN_SLHDSA_verify(nullptr, m, ml, s.sig.data(), s.sig.size(), s.pk.data()); }},
      {"verify sig", [&] { return VORN_SLHDSA_verify(obj, m, ml, nullptr, s.sig.size(), s.pk.data()); }},
      {"verify pk", [&] { return VORN_SLHDSA_verify(obj, m, ml, s.sig.data(), s.sig.size(), nullptr); }},
      {"verify msg", [&] { return VORN_SLHDSA_verify(obj, nullptr, ml, s.sig.data(), s.sig.size(), s.pk.data()); }},
      {"verify ctx",
       [&] {
         // A null context is an error only because its length is 3; null with length 0 stands for
         // the empty context.
         return VORN_SLHDSA_verify_with_ctx_str(obj, m, ml, s.sig.data(), s.sig.size(), nullptr, 3, s.pk.data());
       }},
      {"per-set keypair", [&] { return VORN_SLHDSA_SHA2_128f_keypair(pk.data(), nullptr); }},
      {"per-set sign", [&] { return VORN_SLHDSA_SHA2_128f_sign(sig.data(), &len, m, ml, nullptr); }},
      {"per-set sign msg", [&] { return VORN_SLHDSA_SHAKE_256s_sign(sig.data(), &len, nullptr, 1, s.sk.data()); }},
      {"per-set verify", [&] { return VORN_SLHDSA_SHA2_128f_verify(m, ml, s.sig.data(), s.sig.size(), nullptr); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.fn(), -3) << c.call;
    EXPECT_EQ(pk, pk0) << c.call;
    EXPECT_EQ(sk, sk0) << c.call;
    EXPECT_EQ(sig, sig0) << c.call;
    EXPECT_EQ(len, 777u) << c.call;
  }
}

TEST(SlhDsaApi, UnknownSetGivesMinus2) {
  Signed s = make_signed("SLH-DSA-SHA2-128f");
  for (int set : {0, 13, -4}) {
    // A member-wise copy in which only the set number changes. The original stays owned by s, and
    // the copy must not be given to VORN_SLHDSA_free.
    VORN_SLHDSA bad = *s.obj;
    bad.set = set;
    // 64 and 128 bytes are the key sizes of the largest sets, so the buffers would be big enough
    // for any valid set.
    Bytes pk(64, 0xAA), sk(128, 0xAA), sig(s.sig.size(), 0xAA);
    // Zero capacity would give -13 with a valid set, so -2 shows that the set number is looked at
    // first.
    size_t len = 0;
    EXPECT_EQ(VORN_SLHDSA_keypair_internal(&bad, pk.data(), sk.data(), s.sk.data(), s.sk.data(), s.sk.data()), -2);
    EXPECT_EQ(VORN_SLHDSA_sign_ex(&bad, sig.data(), &len, s.msg.data(), s.msg.size(), nullptr, 0, nullptr,
                                  s.sk.data()),
              -2);
    EXPECT_EQ(pk, Bytes(64, 0xAA));
    EXPECT_EQ(sig, Bytes(s.sig.size(), 0xAA));
  }
}

// ---- failing random source ----

int failing_rbg(uint8_t*, int) { return -1; }

TEST(SlhDsaApi, FailingRandomSourceGivesMinus5AndWritesNothing) {
  Signed s = make_signed("SLH-DSA-SHA2-128f");
  const VORN_SLHDSA* obj = s.obj.get();
  Bytes pk(obj->public_key_size, 0xAA), sk(obj->secret_key_size, 0xAA), sig(obj->signature_size, 0xAA);
  const Bytes pk0 = pk, sk0 = sk, sig0 = sig;
  // Full capacity, so that signing gets past the length check and reaches the point where it needs
  // randomness.
  size_t len = sig.size();
  {
    // The block limits how long the failure lasts: it ends when `fail` is destroyed, before the
    // engine is tested with its own failing callback.
    RandFailure fail;
    EXPECT_EQ(VORN_SLHDSA_keypair(obj, pk.data(), sk.data()), -5);
    EXPECT_EQ(VORN_SLHDSA_SHAKE_128f_keypair(pk.data(), sk.data()), -5);
    EXPECT_EQ(VORN_SLHDSA_sign(obj, sig.data(), &len, s.msg.data(), s.msg.size(), s.sk.data()), -5);
    const uint8_t ctx[2] = {9, 9};
    EXPECT_EQ(VORN_SLHDSA_sign_with_ctx_str(obj, sig.data(), &len, s.msg.data(), s.msg.size(), ctx, 2, s.sk.data()),
              -5);
    EXPECT_EQ(VORN_SLHDSA_SHA2_128f_sign(sig.data(), &len, s.msg.data(), s.msg.size(), s.sk.data()), -5);
    EXPECT_EQ(pk, pk0);
    EXPECT_EQ(sk, sk0);
    EXPECT_EQ(sig, sig0);
    EXPECT_EQ(len, sig.size());

    // Start from the uninitialized state, because a library that is already initialized would hide
    // whether the failed init set it.
    VORN_SLHDSA_cleanup();
    EXPECT_EQ(VORN_SLHDSA_init(), -5);
    EXPECT_EQ(VORN_SLHDSA_is_initialized(), 0);

    // Verification and caller-supplied randomness draw nothing.
    EXPECT_EQ(VORN_SLHDSA_verify(obj, s.msg.data(), s.msg.size(), s.sig.data(), s.sig.size(), s.pk.data()), 0);
  }
  // The engine takes the secret key first and the public key second, the reverse of the
  // VORN_SLHDSA keypair calls. Its random source is a callback, and any nonzero result from keygen
  // means failure.
  EXPECT_NE(slh_keygen(sk.data(), pk.data(), failing_rbg, &slh_dsa_sha2_128f), 0);
  EXPECT_EQ(pk, pk0);
  EXPECT_EQ(sk, sk0);
}

// ---- the 36 per-set entry points ----

struct PerSet {
  const char* name;
  int (*keypair)(uint8_t*, uint8_t*);
  int (*sign)(uint8_t*, size_t*, const uint8_t*, size_t, const uint8_t*);
  int (*verify)(const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*);
};

// S is pasted into the three function names. The hyphenated name can't be built from it and is
// passed separately, so each row has to pair the two correctly.
#define PER_SET(S, NAME) \
  PerSet { NAME, VORN_SLHDSA_##S##_keypair, VORN_SLHDSA_##S##_sign, VORN_SLHDSA_##S##_verify }

// The order matters: six SHA2 sets, then the six SHAKE sets in the same order of size and speed.
// PerSetEntryPoints relies on this to find the twin of a set at distance 6.
const PerSet kPerSet[] = {
    PER_SET(SHA2_128s, "SLH-DSA-SHA2-128s"),   PER_SET(SHA2_128f, "SLH-DSA-SHA2-128f"),
    PER_SET(SHA2_192s, "SLH-DSA-SHA2-192s"),   PER_SET(SHA2_192f, "SLH-DSA-SHA2-192f"),
    PER_SET(SHA2_256s, "SLH-DSA-SHA2-256s"),   PER_SET(SHA2_256f, "SLH-DSA-SHA2-256f"),
    PER_SET(SHAKE_128s, "SLH-DSA-SHAKE-128s"), PER_SET(SHAKE_128f, "SLH-DSA-SHAKE-128f"),
    PER_SET(SHAKE_192s, "SLH-DSA-SHAKE-192s"), PER_SET(SHAKE_192f, "SLH-DSA-SHAKE-192f"),
    PER_SET(SHAKE_256s, "SLH-DSA-SHAKE-256s"), PER_SET(SHAKE_256f, "SLH-DSA-SHAKE-256f"),
};

// Each entry point reaches its own set: a fast set round-trips, a deterministic
// signature made through the object of the same set verifies, and a
// signature of the set next door (other hash, same sizes) is rejected.
TEST(SlhDsaApi, PerSetEntryPoints) {
  for (size_t i = 0; i < 12; i++) {
    const PerSet& e = kPerSet[i];
    const SlhSet& s = slh_set(e.name);
    SCOPED_TRACE(e.name);
    Bytes pk(slh_pk_sz(s.prm)), sk(slh_sk_sz(s.prm)), sig(slh_sig_sz(s.prm));
    const Bytes msg = random_bytes(40, i);
    // Only the fast sets generate a key and sign. For them (i + 6) % 12 picks the twin: 1
    // (SHA2-128f) gives 7 (SHAKE-128f), and 9 (SHAKE-192f) wraps round to 3 (SHA2-192f).
    if (!s.small) {
      size_t len = sig.size();
      ASSERT_EQ(e.keypair(pk.data(), sk.data()), 0);
      ASSERT_EQ(e.sign(sig.data(), &len, msg.data(), msg.size(), sk.data()), 0);
      ASSERT_EQ(len, sig.size());
      EXPECT_EQ(e.verify(msg.data(), msg.size(), sig.data(), len, pk.data()), 0);
      EXPECT_EQ(e.verify(msg.data(), msg.size(), sig.data(), len - 1, pk.data()), -6);
      // Same sizes, other hash family: must be rejected.
      const PerSet& twin = kPerSet[(i + 6) % 12];
      EXPECT_EQ(twin.verify(msg.data(), msg.size(), sig.data(), len, pk.data()), -6);
    } else {
      // Slow set: check that verify is wired to this set's sizes.
      EXPECT_EQ(e.verify(msg.data(), msg.size(), sig.data(), sig.size(), pk.data()), -6);
      EXPECT_EQ(e.verify(msg.data(), msg.size(), sig.data(), sig.size() + 1, pk.data()), -6);
    }
  }
}

// ---- HashSLH-DSA formatting ----

TEST(SlhDsaPreHashFormat, MessageLayoutAndNames) {
  // Must hold the longest layout: two header bytes, a 255-byte context, an 11-byte OID and a
  // 64-byte digest, 332 bytes in all.
  uint8_t mp[vorn::slhdsa::kPrehashMax];
  const uint8_t abc[3] = {'a', 'b', 'c'};
  // 45 is 2 header bytes, 11 bytes of OID and a 32-byte SHA-256 digest. The header is 01 for the
  // pre-hash form, where pure signing has 00, then the context length, here 00.
  ASSERT_EQ(vorn::slhdsa::hash_slh_dsa_pad(mp, abc, 3, nullptr, 0, "SHA2-256"), 45u);
  EXPECT_EQ(to_hex(mp, 45),
            "0100"
            "0609608648016503040201"
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Bytes ctx255 = random_bytes(255, 3);
  EXPECT_EQ(vorn::slhdsa::hash_slh_dsa_pad(mp, abc, 3, ctx255.data(), 255, "SHAKE-256"), 13u + 255 + 64);
  EXPECT_EQ(mp[1], 255);
  // The OID starts at 2 + 255 = 257 and has 11 bytes, so this is its last one, the byte that tells
  // the hash functions apart: 0c for SHAKE-256, 01 for SHA2-256 above.
  EXPECT_EQ(mp[2 + 255 + 10], 0x0c);
  EXPECT_EQ(vorn::slhdsa::hash_slh_dsa_pad(mp, abc, 3, ctx255.data(), 256, "SHA2-256"), 0u);
  // Hash names are compared exactly too, so other spellings, a trailing space and the empty string
  // give length 0.
  for (const char* bad : {"sha2-256", "SHA-256", "SHA256", "SHAKE128", "SHA2-256 ", ""})
    EXPECT_EQ(vorn::slhdsa::hash_slh_dsa_pad(mp, abc, 3, nullptr, 0, bad), 0u) << bad;
  EXPECT_EQ(vorn::slhdsa::hash_slh_dsa_pad(mp, abc, 3, nullptr, 0, nullptr), 0u);

  Signed s = make_signed("SLH-DSA-SHA2-128f");
  Bytes sig(s.sig.size(), 0xAA);
  EXPECT_EQ(hash_slh_sign(sig.data(), abc, 3, nullptr, 0, "sha2-256", s.sk.data(), nullptr, &slh_dsa_sha2_128f), 0u);
  EXPECT_EQ(sig, Bytes(s.sig.size(), 0xAA));
}

// ---- constant time (valgrind memcheck) ----

// Fills the seeds like a random source would and marks SK.seed and SK.prf
// secret; PK.seed is public.
int poisoning_rbg(uint8_t* buf, int len) {
  Bytes r = random_bytes(static_cast<size_t>(len), 77);
  std::memcpy(buf, r.data(), r.size());
  // Marking has to follow the copy, because memcheck would take the stored bytes as defined again.
  // The split assumes that keygen asks for all three seeds in one call: of 48 bytes the first 32
  // are marked.
  vorn::ct::poison(buf, static_cast<size_t>(len) / 3 * 2);
  return 0;
}

class SlhDsaConstantTime : public ::testing::TestWithParam<SlhSet> {};

TEST_P(SlhDsaConstantTime, KeyGenAndSignDoNotBranchOnSecrets) {
  const SlhSet& s = GetParam();
  const slh_param* prm = s.prm;
  const size_t n = slh_pk_sz(prm) / 2;
  Bytes pk(slh_pk_sz(prm)), sk(slh_sk_sz(prm)), sig(slh_sig_sz(prm));
  ASSERT_EQ(slh_keygen(sk.data(), pk.data(), poisoning_rbg, prm), 0);
  // The public key is published; the secret key stays marked for signing.
  vorn::ct::declassify(pk.data(), pk.size());
  // The secret key is SK.seed, SK.prf, PK.seed and PK.root, n bytes each. The second half repeats
  // the public key, so only the first 2n bytes stay marked.
  vorn::ct::declassify(sk.data() + 2 * n, 2 * n);

  const Bytes msg = random_bytes(33, 1), ctx = random_bytes(5, 2), addrnd = random_bytes(n, 3);
  // The first pass signs deterministically, the second with added randomness. The cast gives both
  // list elements the same type, which the braced list needs.
  for (const uint8_t* rnd : {static_cast<const uint8_t*>(nullptr), addrnd.data()}) {
    // Needed on each pass, since the end of the previous one cleared the marks. A branch that
    // depends on these bytes shows up as a memcheck report and not as a failed assertion.
    vorn::ct::poison(sk.data(), 2 * n);
    ASSERT_EQ(slh_sign(sig.data(), msg.data(), msg.size(), ctx.data(), ctx.size(), sk.data(), rnd, prm), sig.size());
    // The signature is derived from the secret but is public output, and the verification below
    // branches on its contents.
    vorn::ct::declassify(sig.data(), sig.size());
    vorn::ct::declassify(sk.data(), sk.size());
    EXPECT_EQ(slh_verify(msg.data(), msg.size(), sig.data(), sig.size(), ctx.data(), ctx.size(), pk.data(), prm), 1);
  }
}

// Every security level through the fast sets, plus one slow set.
INSTANTIATE_TEST_SUITE_P(
    Sets, SlhDsaConstantTime,
    ::testing::Values(slh_set("SLH-DSA-SHA2-128f"), slh_set("SLH-DSA-SHA2-192f"), slh_set("SLH-DSA-SHA2-256f"),
                      slh_set("SLH-DSA-SHAKE-128f"), slh_set("SLH-DSA-SHAKE-192f"), slh_set("SLH-DSA-SHAKE-256f"),
                      slh_set("SLH-DSA-SHA2-128s")),
    slh_param_name);

}  // namespace
}  // namespace vorn::test
