// Key management of vornprovider's ML-DSA and SLH-DSA keys beyond what
// every key type does (keymgmt_rows_test.cpp): the private-key forms an
// import takes, parts that must belong together, seeds, private-only keys.
#include <gtest/gtest.h>
#include <openssl/core_dispatch.h>

#include <string>

#include "provider_suite.h"
#include "sig_util.h"

namespace vorn::provtest {
namespace {

// Feeds key material to the provider as parameters and checks what comes out: the stored key
// bytes, the pairwise check, and signatures made or checked with the imported key. The first tests
// work through EVP, where the import helper builds the parameter array and a refusal shows as a
// null key. The later ones take function pointers out of the provider's own tables, so that one
// raw key object can be imported over, copied and freed in a chosen order. Raw keys and signature
// contexts have no owning wrapper there and are freed by hand.
class SigKeys : public ProviderSuite<::testing::Test> {};

Bytes cat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// DER header: tag, then a definite length.
Bytes flip(Bytes b, size_t at) {
  // The parameter is a copy, so the caller's key stays intact; at must lie inside the buffer, as
  // the index is not checked.
  b[at] ^= 0x01;
  return b;
}

// Lengths below 128 take one byte, others 0x82 and two bytes, high byte first, so content must
// stay under 65536 bytes. A 32-byte seed gets the header 04 20; a 4032-byte ML-DSA-65 private key
// (0x0FC0) gets 04 82 0F C0.
Bytes der(uint8_t tag, const Bytes& content) {
  Bytes out = {tag};
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else {
    out.push_back(0x82);
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
  }
  return cat(out, content);
}

struct Parts {
  // An unset part is left out of the parameter array altogether, which is not the same as passing
  // it with length zero.
  std::optional<Bytes> seed, priv, pub;
};

// Takes the parts by value because the parameters only point into these vectors: the copy is
// writable, as OSSL_PARAM wants, and lives until from_params returns. The selection is a key pair
// even when just one part is given, so the provider has to decide from the parameters present.
PkeyPtr import(OSSL_LIB_CTX* lib, const char* alg, Parts p) {
  std::vector<OSSL_PARAM> params;
  if (p.seed) params.push_back(OSSL_PARAM_construct_octet_string("seed", p.seed->data(), p.seed->size()));
  if (p.priv)
    params.push_back(OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, p.priv->data(), p.priv->size()));
  if (p.pub)
    params.push_back(OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, p.pub->data(), p.pub->size()));
  params.push_back(OSSL_PARAM_construct_end());
  return from_params(lib, alg, kVorn, EVP_PKEY_KEYPAIR, params.data());
}

// Every combination of seed, private key and public key that OpenSSL's
// ML-DSA private-key forms carry, as parameters and in "priv"; parts that
// disagree are refused.
TEST_F(SigKeys, MldsaImportTakesEveryFormAndRefusesPartsThatDisagree) {
  const char* alg = "ML-DSA-65";
  const Bytes seed = pattern(32, 1);
  // The reference keys come from OpenSSL's default provider, so the expected bytes below do not
  // depend on the code being tested.
  auto ref = generate_seeded(lib(), alg, kDefault, seed);
  auto other = generate_seeded(lib(), alg, kDefault, pattern(32, 2));
  ASSERT_TRUE(ref && other);
  const Bytes sk = *octets(ref.get(), OSSL_PKEY_PARAM_PRIV_KEY), pk = *octets(ref.get(), OSSL_PKEY_PARAM_PUB_KEY);
  const Bytes sk2 = *octets(other.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  const Bytes pk2 = *octets(other.get(), OSSL_PKEY_PARAM_PUB_KEY);
  // A SEQUENCE of two OCTET STRINGs, seed first. The seed takes 2 + 32 = 34 bytes and the key 4 +
  // 4032 = 4036, so the SEQUENCE holds 4070 bytes (0x0FE6) and starts 30 82 0F E6.
  const Bytes seed_priv = der(0x30, cat(der(0x04, seed), der(0x04, sk)));

  struct Case {
    const char* what;
    Parts in;
    bool ok;
    bool has_pub;
  };
  // Each row lists seed, private key and public key in that order, with {} for an absent one. The
  // flip offsets follow the private key layout of FIPS 204: rho (32 bytes), K (32), tr (64), s1,
  // s2, t0. Byte 64 therefore starts tr, byte 128 starts s1 and the last byte belongs to t0. A
  // seed inside the private-key parameter counts only with its tag 0x80; the same 32 bytes bare
  // are refused.
  const Case cases[] = {
      {"seed", {seed, {}, {}}, true, true},
      {"seed-only DER [0]", {{}, der(0x80, seed), {}}, true, true},
      {"both DER", {{}, seed_priv, {}}, true, true},
      {"seed with its private key", {seed, sk, {}}, true, true},
      {"seed with its public key", {seed, {}, pk}, true, true},
      {"private key", {{}, sk, {}}, true, true},
      {"private key in an OCTET STRING", {{}, der(0x04, sk), {}}, true, true},
      {"private and public key", {{}, sk, pk}, true, true},
      {"private || public", {{}, cat(sk, pk), {}}, true, true},
      {"private || public in an OCTET STRING", {{}, der(0x04, cat(sk, pk)), {}}, true, true},
      {"seed with another private key", {seed, sk2, {}}, false, false},
      {"seed with another public key", {seed, {}, pk2}, false, false},
      {"both DER with another private key", {{}, der(0x30, cat(der(0x04, seed), der(0x04, sk2))), {}}, false, false},
      {"private key with another public key", {{}, sk, pk2}, false, false},
      {"private || another public", {{}, cat(sk, pk2), {}}, false, false},
      {"bare 32-byte seed as the private key", {{}, seed, {}}, false, false},
      {"private key one byte short", {{}, Bytes(sk.begin(), sk.end() - 1), {}}, false, false},
      {"private key alone with another tr", {{}, flip(sk, 64), {}}, false, false},
      {"private key alone with another t0", {{}, flip(sk, sk.size() - 1), {}}, false, false},
      {"private key alone with another s1", {{}, flip(sk, 128), {}}, false, false},
      {"31-byte seed", {Bytes(seed.begin(), seed.end() - 1), {}, {}}, false, false},
      {"public key one byte long", {{}, {}, cat(pk, Bytes{0})}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto key = import(lib(), alg, c.in);
    // A wrong outcome ends the whole test here, which also keeps a null key from reaching the
    // reads below.
    ASSERT_EQ(static_cast<bool>(key), c.ok);
    if (!c.ok) continue;
    // Whatever form went in, the key must report the full expanded private key, so a seed alone
    // has to be expanded and the DER wrapping removed.
    EXPECT_EQ(octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY), sk);
    if (c.has_pub) {
      EXPECT_EQ(octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY), pk);
      PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(lib(), key.get(), kVorn));
      EXPECT_EQ(EVP_PKEY_pairwise_check(check.get()), 1);
    } else {
      EXPECT_FALSE(octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY));
    }
  }
  ERR_clear_error();
}

// A bare private key (OpenSSL's "priv-only" forms) determines its public
// key: it reports it, verifies with it, and matches the full key.
TEST_F(SigKeys, PrivateOnlyMldsaKeyGivesItsPublicKey) {
  const char* alg = "ML-DSA-44";
  auto full = generate(lib(), alg, kVorn);
  auto other = generate(lib(), alg, kVorn);
  ASSERT_TRUE(full && other);
  const Bytes sk = *octets(full.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  auto priv_only = import(lib(), alg, {{}, sk, {}});
  auto priv_again = import(lib(), alg, {{}, sk, {}});
  // Another key in the same private-only form, for the unequal comparison at the end.
  auto other_priv = import(lib(), alg, {{}, *octets(other.get(), OSSL_PKEY_PARAM_PRIV_KEY), {}});
  ASSERT_TRUE(priv_only && priv_again && other_priv);

  const Bytes msg = pattern(40, 3);
  auto sig = sign(lib(), priv_only.get(), kVorn, msg);
  ASSERT_TRUE(sig);
  // The full key checks first: if the private-only key derived a wrong public key, it might still
  // agree with itself in the next check.
  EXPECT_EQ(verify(lib(), full.get(), kVorn, msg, *sig), 1);
  EXPECT_EQ(verify(lib(), priv_only.get(), kVorn, msg, *sig), 1);
  EXPECT_EQ(octets(priv_only.get(), OSSL_PKEY_PARAM_PUB_KEY), octets(full.get(), OSSL_PKEY_PARAM_PUB_KEY));
  EXPECT_EQ(EVP_PKEY_eq(priv_only.get(), full.get()), 1);

  EXPECT_EQ(EVP_PKEY_eq(priv_only.get(), priv_again.get()), 1);
  // EVP_PKEY_eq has several results other than 1 (0 for different, negative for not comparable),
  // so this accepts any of them.
  EXPECT_NE(EVP_PKEY_eq(priv_only.get(), other_priv.get()), 1);
  ERR_clear_error();
}

// The SLH-DSA private key ends with its public key; a public key given
// beside it must be that one.
TEST_F(SigKeys, SlhdsaImportRefusesAForeignPublicKey) {
  const char* alg = "SLH-DSA-SHAKE-128f";
  auto a = generate(lib(), alg, kVorn);
  auto b = generate(lib(), alg, kVorn);
  ASSERT_TRUE(a && b);
  // For this set the private key is 64 bytes, SK.seed, SK.prf, PK.seed and PK.root of 16 each, and
  // the public key is its last 32. An import can thus read the public key off without computing
  // anything.
  const Bytes sk = *octets(a.get(), OSSL_PKEY_PARAM_PRIV_KEY), pk = *octets(a.get(), OSSL_PKEY_PARAM_PUB_KEY);
  const Bytes pk2 = *octets(b.get(), OSSL_PKEY_PARAM_PUB_KEY);

  auto alone = import(lib(), alg, {{}, sk, {}});
  ASSERT_TRUE(alone);
  EXPECT_EQ(octets(alone.get(), OSSL_PKEY_PARAM_PUB_KEY), pk);
  EXPECT_TRUE(import(lib(), alg, {{}, sk, pk}));
  EXPECT_TRUE(import(lib(), alg, {{}, cat(sk, pk), {}}));
  EXPECT_FALSE(import(lib(), alg, {{}, sk, pk2}));
  EXPECT_FALSE(import(lib(), alg, {{}, cat(sk, pk2), {}}));
  // One byte over the 32 of this set's public key, with no private key beside it, so only the
  // length can be at fault.
  EXPECT_FALSE(import(lib(), alg, {{}, {}, cat(pk, Bytes{0})}));
  EXPECT_TRUE(vorn_error_raised("invalid size"));

  // A private key whose embedded root is not its seeds' fails the pairwise
  // check (the import cannot tell without regenerating the tree).
  Bytes forged = sk;
  // Changes the last byte of PK.root. The key is imported without a public key beside it, because
  // the true one would no longer match the embedded one and the import would be refused before the
  // pairwise check.
  forged.back() ^= 1;
  auto bad = import(lib(), alg, {{}, forged, {}});
  ASSERT_TRUE(bad);
  PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(lib(), bad.get(), kVorn));
  EXPECT_NE(EVP_PKEY_pairwise_check(check.get()), 1);
  ERR_clear_error();
}

// ML-DSA takes exactly 32 bytes, tried one short and one long. The 192-bit SLH-DSA set takes 3 *
// 24 = 72, tried with 71 and with 96, which is the right length for a 256-bit set.
TEST_F(SigKeys, KeygenSeedsOfTheWrongLengthAreRefused) {
  EXPECT_FALSE(generate_seeded(lib(), "ML-DSA-44", kVorn, pattern(31, 1)));
  EXPECT_FALSE(generate_seeded(lib(), "ML-DSA-44", kVorn, pattern(33, 1)));
  EXPECT_FALSE(generate_seeded(lib(), "SLH-DSA-SHA2-192f", kVorn, pattern(3 * 24 - 1, 1)));
  EXPECT_FALSE(generate_seeded(lib(), "SLH-DSA-SHA2-192f", kVorn, pattern(3 * 32, 1)));
  EXPECT_TRUE(vorn_error_raised("invalid size"));
}

// A signature implementation's functions called directly on raw key data,
// for keys changed in ways EVP never reaches (an import over a key).
struct RawSigner {
  // Borrowed from the provider, which must stay loaded as long as this struct is used.
  void* provctx = nullptr;
  OSSL_FUNC_signature_newctx_fn* newctx = nullptr;
  OSSL_FUNC_signature_freectx_fn* freectx = nullptr;
  OSSL_FUNC_signature_sign_init_fn* sign_init = nullptr;
  OSSL_FUNC_signature_sign_fn* sign = nullptr;
  OSSL_FUNC_signature_verify_init_fn* verify_init = nullptr;
  OSSL_FUNC_signature_verify_fn* verify = nullptr;
  // False when the algorithm was not found or lacks one of these functions; check it before
  // calling the two helpers below, which use the pointers unchecked.
  bool ok() const { return newctx && freectx && sign_init && sign && verify_init && verify; }

  std::optional<Bytes> sign_with(void* key, const Bytes& msg) const {
    void* ctx = newctx(provctx, nullptr);
    // Room for the signatures made here: an ML-DSA-44 one is 2420 bytes and an ML-DSA-65 one 3309.
    Bytes sig(20000);
    size_t n = 0;
    const bool done = ctx != nullptr && sign_init(ctx, key, nullptr) == 1 &&
                      sign(ctx, sig.data(), &n, sig.size(), msg.data(), msg.size()) == 1;
    freectx(ctx);
    // A refusal is an expected answer, reported by the empty result, so its queued errors are
    // dropped.
    ERR_clear_error();
    if (!done) return std::nullopt;
    sig.resize(n);
    return sig;
  }
  // False covers both a key that cannot start verification and a signature that does not match.
  bool verify_with(void* key, const Bytes& msg, const Bytes& sig) const {
    void* ctx = newctx(provctx, nullptr);
    const bool done = ctx != nullptr && verify_init(ctx, key, nullptr) == 1 &&
                      verify(ctx, sig.data(), sig.size(), msg.data(), msg.size()) == 1;
    freectx(ctx);
    ERR_clear_error();
    return done;
  }
};

RawSigner raw_signer(OSSL_PROVIDER* prov, const std::string& name) {
  RawSigner r;
  int no_cache = 0;
  const OSSL_ALGORITHM* table = OSSL_PROVIDER_query_operation(prov, OSSL_OP_SIGNATURE, &no_cache);
  for (const OSSL_ALGORITHM* a = table; a != nullptr && a->algorithm_names != nullptr; a++) {
    const std::string names = a->algorithm_names;
    // Names are a colon-separated list of aliases, and only the first is compared, so a lookup by
    // a later alias or an OID finds nothing.
    if (names.substr(0, names.find(':')) != name) continue;
    r.provctx = OSSL_PROVIDER_get0_provider_ctx(prov);
    for (const OSSL_DISPATCH* d = a->implementation; d->function_id != 0; d++) {
      switch (d->function_id) {
        case OSSL_FUNC_SIGNATURE_NEWCTX: r.newctx = OSSL_FUNC_signature_newctx(d); break;
        case OSSL_FUNC_SIGNATURE_FREECTX: r.freectx = OSSL_FUNC_signature_freectx(d); break;
        case OSSL_FUNC_SIGNATURE_SIGN_INIT: r.sign_init = OSSL_FUNC_signature_sign_init(d); break;
        case OSSL_FUNC_SIGNATURE_SIGN: r.sign = OSSL_FUNC_signature_sign(d); break;
        case OSSL_FUNC_SIGNATURE_VERIFY_INIT: r.verify_init = OSSL_FUNC_signature_verify_init(d); break;
        case OSSL_FUNC_SIGNATURE_VERIFY: r.verify = OSSL_FUNC_signature_verify(d); break;
        default: break;
      }
    }
  }
  // The table is handed back only after the function pointers have been copied out of it.
  OSSL_PROVIDER_unquery_operation(prov, OSSL_OP_SIGNATURE, table);
  return r;
}

// A key signs and verifies with what it holds now: an import over a key
// holding another one, a public key imported over a key pair, and copies
// (used after their source is gone) leave no expanded form of the old
// parts behind. ML-DSA signatures are checked by OpenSSL's own ML-DSA.
TEST_F(SigKeys, ImportsOverAKeyAndCopiesSignWithTheirNewParts) {
  for (const char* alg : {"ML-DSA-65", "p384_mldsa65"}) {
    SCOPED_TRACE(alg);
    // A prefix test: true for "ML-DSA-65", false for the composite "p384_mldsa65".
    const bool pure = std::string(alg).rfind("ML-DSA", 0) == 0;
    RawKeymgmt km = raw_keymgmt(env_->vorn(), alg);
    RawSigner rs = raw_signer(env_->vorn(), alg);
    ASSERT_TRUE(km.ok());
    ASSERT_TRUE(rs.ok());
    PkeyCtxPtr gctx(EVP_PKEY_CTX_new_from_name(lib(), alg, kVorn));
    EVP_PKEY *a = nullptr, *b = nullptr;
    ASSERT_TRUE(gctx && EVP_PKEY_keygen_init(gctx.get()) == 1 && EVP_PKEY_generate(gctx.get(), &a) == 1 &&
                EVP_PKEY_generate(gctx.get(), &b) == 1);
    // From here the wrappers own both keys; a and b stay in use as plain pointers.
    PkeyPtr ka(a), kb(b);
    Bytes apub = *octets(a, OSSL_PKEY_PARAM_PUB_KEY), apriv = *octets(a, OSSL_PKEY_PARAM_PRIV_KEY);
    Bytes bpub = *octets(b, OSSL_PKEY_PARAM_PUB_KEY), bpriv = *octets(b, OSSL_PKEY_PARAM_PRIV_KEY);
    // The checker of B's signatures: OpenSSL's ML-DSA, or our composite key.
    PkeyPtr checker = pure ? from_pub(lib(), alg, kDefault, bpub) : from_pub(lib(), alg, kVorn, bpub);
    ASSERT_TRUE(checker);
    const char* checker_props = pure ? kDefault : kVorn;
    const Bytes msg = pattern(100, 1);
    // Takes references because the returned array points into the caller's buffers, which must
    // outlive each import that uses it.
    auto pair_params = [](Bytes& pub, Bytes& priv) {
      return std::vector<OSSL_PARAM>{
          OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size()),
          OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, priv.data(), priv.size()),
          OSSL_PARAM_construct_end()};
    };

    void* key = km.new_key(km.provctx);
    ASSERT_NE(key, nullptr);
    auto pa = pair_params(apub, apriv), pb = pair_params(bpub, bpriv);
    ASSERT_EQ(km.import(key, OSSL_KEYMGMT_SELECT_KEYPAIR, pa.data()), 1);
    // The same key object now goes from A's pair to B's. If anything of A survived, the signature
    // below would fail against B's public key.
    ASSERT_EQ(km.import(key, OSSL_KEYMGMT_SELECT_KEYPAIR, pb.data()), 1);
    const auto sig = rs.sign_with(key, msg);
    ASSERT_TRUE(sig);
    EXPECT_EQ(verify(lib(), checker.get(), checker_props, msg, *sig), 1);

    // Copies made from it, used once it is freed.
    void* pair_copy = km.dup(key, OSSL_KEYMGMT_SELECT_KEYPAIR);
    // Selects the public part alone, so this copy must verify but be unable to sign.
    void* pub_copy = km.dup(key, OSSL_KEYMGMT_SELECT_PUBLIC_KEY);
    ASSERT_NE(pair_copy, nullptr);
    ASSERT_NE(pub_copy, nullptr);

    // A public key over the pair: it verifies B's signatures no more, A's
    // now, and signs nothing.
    const auto sig_a = sign(lib(), a, kVorn, msg);
    ASSERT_TRUE(sig_a);
    OSSL_PARAM pub_a[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, apub.data(), apub.size()),
                          OSSL_PARAM_construct_end()};
    ASSERT_EQ(km.import(key, OSSL_KEYMGMT_SELECT_PUBLIC_KEY, pub_a), 1);
    EXPECT_TRUE(rs.verify_with(key, msg, *sig_a));
    EXPECT_FALSE(rs.verify_with(key, msg, *sig));
    // B's private key must have gone with the import; kept, it would sign under a public key it
    // does not belong to.
    EXPECT_FALSE(rs.sign_with(key, msg));
    // Freed before the copies are used, so a copy still leaning on its source's memory would be
    // caught.
    km.free_key(key);

    const auto sig_copy = rs.sign_with(pair_copy, msg);
    ASSERT_TRUE(sig_copy);
    EXPECT_EQ(verify(lib(), checker.get(), checker_props, msg, *sig_copy), 1);
    EXPECT_TRUE(rs.verify_with(pub_copy, msg, *sig));
    EXPECT_FALSE(rs.verify_with(pub_copy, msg, *sig_a));
    EXPECT_FALSE(rs.sign_with(pub_copy, msg));
    km.free_key(pair_copy);
    km.free_key(pub_copy);
  }
}

// A private key that key generation cannot have made (its t0 altered) is
// refused at import, whatever its form; the key it was imported over keeps
// signing with its own parts.
TEST_F(SigKeys, MldsaImportRefusesAnInconsistentPrivateKey) {
  const char* alg = "ML-DSA-44";
  RawKeymgmt km = raw_keymgmt(env_->vorn(), alg);
  RawSigner rs = raw_signer(env_->vorn(), alg);
  ASSERT_TRUE(km.ok());
  ASSERT_TRUE(rs.ok());
  PkeyPtr k = generate_seeded(lib(), alg, kVorn, pattern(32, 5));
  ASSERT_TRUE(k);
  Bytes pub = *octets(k.get(), OSSL_PKEY_PARAM_PUB_KEY), priv = *octets(k.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  Bytes bad = priv;
  // The last byte of the encoding lies in t0, so the seeds, tr and the secret vectors stay as
  // generated.
  bad[bad.size() - 1] ^= 0x01;
  EXPECT_FALSE(import(lib(), alg, {{}, bad, {}}));
  // The public key appended here is the right one, and it must not make up for the altered private
  // key.
  EXPECT_FALSE(import(lib(), alg, {{}, cat(bad, pub), {}}));

  void* key = km.new_key(km.provctx);
  OSSL_PARAM good[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, priv.data(), priv.size()),
                       OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size()),
                       OSSL_PARAM_construct_end()};
  OSSL_PARAM refused[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, bad.data(), bad.size()),
                          OSSL_PARAM_construct_end()};
  ASSERT_EQ(km.import(key, OSSL_KEYMGMT_SELECT_KEYPAIR, good), 1);
  // An import has to check the new parts before replacing the old ones, or a refusal would leave
  // the key damaged.
  EXPECT_EQ(km.import(key, OSSL_KEYMGMT_SELECT_KEYPAIR, refused), 0);
  ERR_clear_error();
  const auto sig = rs.sign_with(key, pattern(10, 2));
  ASSERT_TRUE(sig);
  // The original key checks the signature under OpenSSL's own ML-DSA, which shows that the raw key
  // still signs with the first import.
  EXPECT_EQ(verify(lib(), k.get(), kDefault, pattern(10, 2), *sig), 1);
  km.free_key(key);
}

}  // namespace
}  // namespace vorn::provtest
