// Composite signature keys and signatures through the public EVP API: the
// encodings split as published and each half read by OpenSSL's default
// provider or the library on its own; signatures of every entry point
// checked part by part; altered, swapped, mislabelled and truncated
// signatures refused; keys that do not fit their row refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <openssl/core_names.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include "composite_util.h"
#include "sig_util.h"

namespace vorn::provtest {
namespace {

class CompositeEnv {
 public:
  static ProviderEnv& env() {
    static ProviderEnv* e = new ProviderEnv();  // lives as long as the cached keys
    return *e;
  }
  static OSSL_LIB_CTX* lib() { return env().libctx(); }
};

Bytes pub_of(EVP_PKEY* k) { return octets(k, OSSL_PKEY_PARAM_PUB_KEY).value_or(Bytes{}); }
Bytes priv_of(EVP_PKEY* k) {
  OSSL_PARAM* params = nullptr;
  if (EVP_PKEY_todata(k, EVP_PKEY_KEYPAIR, &params) != 1) return {};
  const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, OSSL_PKEY_PARAM_PRIV_KEY);
  const void* data = nullptr;
  size_t len = 0;
  Bytes out;
  if (p != nullptr && OSSL_PARAM_get_octet_string_ptr(p, &data, &len) == 1)
    out.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
  OSSL_PARAM_free(params);
  return out;
}

PkeyPtr import_pair(const char* name, const Bytes* pub, const Bytes* priv) {
  std::vector<OSSL_PARAM> p;
  Bytes a = pub ? *pub : Bytes{}, b = priv ? *priv : Bytes{};
  if (pub) p.push_back(OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, a.data(), a.size()));
  if (priv) p.push_back(OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, b.data(), b.size()));
  p.push_back(OSSL_PARAM_construct_end());
  PkeyPtr k = from_params(CompositeEnv::lib(), name, kVorn, priv ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, p.data());
  ERR_clear_error();
  return k;
}

int get_int(EVP_PKEY* k, const char* name) {
  int v = -1;
  return EVP_PKEY_get_int_param(k, name, &v) == 1 ? v : -1;
}

class CompositeRows : public ::testing::TestWithParam<CompositeCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(CompositeEnv::env().ok()); }
  OSSL_LIB_CTX* lib() const { return CompositeEnv::lib(); }
  const CompositeCase& c() const { return GetParam(); }
  EVP_PKEY* key() const { return composite_key(lib(), c().name); }
};

// Both encodings, split as laid out, hold a classical key the default
// provider reads as the row's and the ML-DSA key of the row's set; the
// private halves belong to the public ones.
TEST_P(CompositeRows, EncodingsAreTheRowsKeysInTheirPublishedLayout) {
  ASSERT_NE(key(), nullptr);
  const Bytes pub = pub_of(key());
  auto ps = split(pub);
  ASSERT_TRUE(ps);
  ASSERT_EQ(ps->rest.size(), c().mldsa_pub);
  PkeyPtr cpub = classical_public(lib(), c(), ps->first);
  ASSERT_TRUE(cpub) << "classical public part is not the row's key";
  if (c().rsa_bits > 0) {
    EXPECT_EQ(EVP_PKEY_get_bits(cpub.get()), c().rsa_bits);
  } else {
    EXPECT_EQ(ps->first[0], 0x04);  // uncompressed point
  }

  const Bytes priv = priv_of(key());
  auto vs = split(priv);
  ASSERT_TRUE(vs);
  ASSERT_EQ(vs->rest.size(), c().mldsa_priv);  // no ML-DSA public key appended
  const unsigned char* p = vs->first.data();
  PkeyPtr cpriv(d2i_PrivateKey_ex(c().rsa_bits > 0 ? EVP_PKEY_RSA : EVP_PKEY_EC, nullptr, &p,
                                  static_cast<long>(vs->first.size()), lib(), kDefault));
  ASSERT_TRUE(cpriv);
  EXPECT_EQ(p, vs->first.data() + vs->first.size());
  EXPECT_EQ(EVP_PKEY_eq(cpriv.get(), cpub.get()), 1);
  if (c().curve != nullptr) {
    char group[64];
    ASSERT_EQ(EVP_PKEY_get_utf8_string_param(cpriv.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, nullptr), 1);
    EXPECT_STREQ(group, c().curve);
  }
  // The ML-DSA private key carries tr = SHAKE256(pk, 64) at offset 64.
  Bytes tr(64);
  std::unique_ptr<EVP_MD_CTX, FreeWith<EVP_MD_CTX_free>> h(EVP_MD_CTX_new());
  ASSERT_EQ(EVP_DigestInit_ex2(h.get(), EVP_shake256(), nullptr), 1);
  ASSERT_EQ(EVP_DigestUpdate(h.get(), ps->rest.data(), ps->rest.size()), 1);
  ASSERT_EQ(EVP_DigestFinalXOF(h.get(), tr.data(), tr.size()), 1);
  EXPECT_EQ(Bytes(vs->rest.begin() + 64, vs->rest.begin() + 128), tr);

  EXPECT_EQ(get_int(key(), OSSL_PKEY_PARAM_BITS), static_cast<int>(8 * c().mldsa_pub));
  EXPECT_EQ(get_int(key(), OSSL_PKEY_PARAM_MAX_SIZE), static_cast<int>(c().mldsa_sig + 4104));
}

// Every entry point gives one format; each half verifies on its own under
// its own key with the row's scheme, and the whole through every entry.
TEST_P(CompositeRows, EveryEntryPointSignsBothHalvesOfTheMessage) {
  ASSERT_NE(key(), nullptr);
  auto ps = split(pub_of(key()));
  ASSERT_TRUE(ps);
  PkeyPtr cpub = classical_public(lib(), c(), ps->first);
  ASSERT_TRUE(cpub);
  const Bytes msg = pattern(333, 7);
  for (Path path : {Path::Oneshot, Path::Message, Path::Digest, Path::DigestStream, Path::Plain}) {
    SCOPED_TRACE(path_name(path));
    auto sig = sign(lib(), key(), kVorn, msg, {}, path);
    ASSERT_TRUE(sig);
    auto s = split(*sig);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->rest.size(), c().mldsa_sig);
    EXPECT_TRUE(classical_verifies(lib(), c(), cpub.get(), msg, s->first));
    EXPECT_TRUE(mldsa_verifies(c(), ps->rest, msg, s->rest));
    for (Path vpath : {Path::Oneshot, Path::Message, Path::Digest, Path::DigestStream, Path::Plain})
      EXPECT_EQ(verify(lib(), key(), kVorn, msg, *sig, {}, vpath), 1) << path_name(vpath);
  }
  // An empty message is a message too.
  auto empty = sign(lib(), key(), kVorn, Bytes{});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(classical_verifies(lib(), c(), cpub.get(), Bytes{}, split(*empty)->first));
  EXPECT_TRUE(mldsa_verifies(c(), ps->rest, Bytes{}, split(*empty)->rest));
}

// The classical half is exactly the row's scheme: another digest, another
// padding or another salt length does not verify it.
TEST_P(CompositeRows, ClassicalHalfIsTheRowsSchemeOnly) {
  ASSERT_NE(key(), nullptr);
  PkeyPtr cpub = classical_public(lib(), c(), split(pub_of(key()))->first);
  ASSERT_TRUE(cpub);
  const Bytes msg = pattern(50, 3);
  auto sig = sign(lib(), key(), kVorn, msg);
  ASSERT_TRUE(sig);
  const Bytes classical = split(*sig)->first;
  EXPECT_FALSE(classical_verifies(lib(), c(), cpub.get(), msg, classical, "SHA256"));
  if (c().rsa_bits == 0) return;
  EXPECT_EQ(classical.size(), static_cast<size_t>(c().rsa_bits / 8));
  if (c().pss) {
    EXPECT_FALSE(classical_verifies(lib(), c(), cpub.get(), msg, classical, nullptr, RSA_PKCS1_PADDING));
    // The largest salt the key allows: modulus bytes - digest bytes - 2.
    const int hlen = std::string(c().digest) == "SHA512" ? 64 : 48;
    const int max_salt = c().rsa_bits / 8 - hlen - 2;
    EXPECT_TRUE(classical_verifies(lib(), c(), cpub.get(), msg, classical, nullptr, RSA_PKCS1_PSS_PADDING, max_salt));
    EXPECT_FALSE(classical_verifies(lib(), c(), cpub.get(), msg, classical, nullptr, RSA_PKCS1_PSS_PADDING, hlen));
  } else {
    EXPECT_FALSE(classical_verifies(lib(), c(), cpub.get(), msg, classical, nullptr, RSA_PKCS1_PSS_PADDING));
  }
}

// Export, import, copies, match and checks of whole, public and
// private-only keys.
TEST_P(CompositeRows, KeysMoveAndCompareAsTheirParts) {
  ASSERT_NE(key(), nullptr);
  const Bytes pub = pub_of(key()), priv = priv_of(key());

  PkeyPtr pair = import_pair(c().name, &pub, &priv);
  ASSERT_TRUE(pair);
  EXPECT_EQ(EVP_PKEY_eq(pair.get(), key()), 1);
  EXPECT_EQ(priv_of(pair.get()), priv);
  PkeyCtxPtr pctx(EVP_PKEY_CTX_new_from_pkey(lib(), pair.get(), kVorn));
  EXPECT_EQ(EVP_PKEY_check(pctx.get()), 1);

  PkeyPtr pubonly = import_pair(c().name, &pub, nullptr);
  ASSERT_TRUE(pubonly);
  EXPECT_EQ(EVP_PKEY_eq(pubonly.get(), key()), 1);
  PkeyPtr pubcopy(EVP_PKEY_dup(pubonly.get()));
  ASSERT_TRUE(pubcopy);
  EXPECT_EQ(pub_of(pubcopy.get()), pub);
  EXPECT_TRUE(priv_of(pubcopy.get()).empty());
  // A public key neither signs nor pretends to.
  EXPECT_FALSE(sign(lib(), pubcopy.get(), kVorn, pattern(10, 1)));
  EXPECT_TRUE(vorn_error_raised("no private key"));

  // The private encoding followed by the ML-DSA public key, inside one
  // OCTET STRING as PKCS#8 carries it: the whole key again.
  Bytes full = priv;
  const Bytes mldsa_pub = split(pub)->rest;
  full.insert(full.end(), mldsa_pub.begin(), mldsa_pub.end());
  Bytes wrapped = {0x04, 0x82, static_cast<uint8_t>(full.size() >> 8), static_cast<uint8_t>(full.size())};
  wrapped.insert(wrapped.end(), full.begin(), full.end());
  PkeyPtr unwrapped = import_pair(c().name, nullptr, &wrapped);
  ASSERT_TRUE(unwrapped);
  EXPECT_EQ(pub_of(unwrapped.get()), pub);
  EXPECT_EQ(EVP_PKEY_eq(unwrapped.get(), key()), 1);

  // Without the ML-DSA public key: a private key that signs, and no public
  // key that could verify.
  PkeyPtr bare = import_pair(c().name, nullptr, &priv);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(octets(bare.get(), OSSL_PKEY_PARAM_PUB_KEY));
  const Bytes msg = pattern(40, 9);
  auto sig = sign(lib(), bare.get(), kVorn, msg);
  ASSERT_TRUE(sig);
  EXPECT_EQ(verify(lib(), key(), kVorn, msg, *sig), 1);
  EXPECT_NE(verify(lib(), bare.get(), kVorn, msg, *sig), 1);
  ERR_clear_error();
}

INSTANTIATE_TEST_SUITE_P(Composite, CompositeRows, ::testing::ValuesIn(composite_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

class CompositeFixed : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CompositeEnv::env().ok()); }
  OSSL_LIB_CTX* lib() const { return CompositeEnv::lib(); }
};

TEST_F(CompositeFixed, PublishedSizes) {
  EVP_PKEY* rsa = composite_key(lib(), "rsa2048_mldsa44");
  EVP_PKEY* ec = composite_key(lib(), "p256_mldsa44");
  ASSERT_TRUE(rsa && ec);
  // A 2048-bit RSAPublicKey with exponent 65537 is 270 bytes of DER.
  const Bytes rpub = pub_of(rsa);
  EXPECT_EQ(rpub.size(), 4u + 270 + 1312);
  const Bytes epub = pub_of(ec);
  ASSERT_EQ(epub.size(), 1381u);
  EXPECT_EQ(Bytes(epub.begin(), epub.begin() + 5), (Bytes{0x00, 0x00, 0x00, 0x41, 0x04}));

  // Size queries, and the produced lengths.
  for (auto [k, size] : {std::pair{rsa, size_t{2680}}, std::pair{ec, size_t{2496}}}) {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), k, kVorn));
    size_t n = 0;
    ASSERT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
    const Bytes msg = pattern(16, 1);
    ASSERT_EQ(EVP_PKEY_sign(ctx.get(), nullptr, &n, msg.data(), msg.size()), 1);
    EXPECT_EQ(n, size);
  }
  auto rsig = sign(lib(), rsa, kVorn, pattern(16, 1));
  ASSERT_TRUE(rsig);
  EXPECT_EQ(rsig->size(), 2680u);
  EXPECT_EQ(Bytes(rsig->begin(), rsig->begin() + 4), (Bytes{0x00, 0x00, 0x01, 0x00}));
  auto esig = sign(lib(), ec, kVorn, pattern(16, 1));
  ASSERT_TRUE(esig);
  EXPECT_LE(esig->size(), 2496u);
  EXPECT_EQ(esig->size(), 4 + split(*esig)->first.size() + 2420);
}

// Verification refuses every altered signature, and never reads outside
// the buffer (the sanitizer builds run this too).
TEST_F(CompositeFixed, AlteredSwappedMislabelledAndTruncatedSignaturesFail) {
  for (const char* name : {"p256_mldsa44", "rsa2048_pkcs15_mldsa44"}) {
    SCOPED_TRACE(name);
    EVP_PKEY* k = composite_key(lib(), name);
    ASSERT_NE(k, nullptr);
    const Bytes m1 = pattern(64, 1), m2 = pattern(64, 2);
    auto s1 = sign(lib(), k, kVorn, m1);
    auto s2 = sign(lib(), k, kVorn, m2);
    ASSERT_TRUE(s1 && s2);
    ASSERT_EQ(verify(lib(), k, kVorn, m1, *s1), 1);
    const Split a = *split(*s1), b = *split(*s2);

    Bytes bad = *s1;
    bad[4 + a.first.size() / 2] ^= 0x01;  // classical part
    EXPECT_EQ(verify(lib(), k, kVorn, m1, bad), 0);
    bad = *s1;
    bad[4 + a.first.size() + 100] ^= 0x01;  // ML-DSA part
    EXPECT_EQ(verify(lib(), k, kVorn, m1, bad), 0);
    EXPECT_TRUE(vorn_error_raised("verification failed"));

    // Parts of two signatures of different messages, either way round; and
    // the parts in the other order.
    EXPECT_EQ(verify(lib(), k, kVorn, m1, join(a.first, b.rest)), 0);
    EXPECT_EQ(verify(lib(), k, kVorn, m1, join(b.first, a.rest)), 0);
    EXPECT_EQ(verify(lib(), k, kVorn, m1, join(a.rest, a.first)), 0);

    // Length fields that lie.
    for (uint32_t len : {static_cast<uint32_t>(a.first.size() - 1), static_cast<uint32_t>(a.first.size() + 1),
                         0u, static_cast<uint32_t>(s1->size() - 4), static_cast<uint32_t>(s1->size()),
                         0xFFFFFFFFu}) {
      bad = *s1;
      bad[0] = static_cast<uint8_t>(len >> 24);
      bad[1] = static_cast<uint8_t>(len >> 16);
      bad[2] = static_cast<uint8_t>(len >> 8);
      bad[3] = static_cast<uint8_t>(len);
      EXPECT_EQ(verify(lib(), k, kVorn, m1, bad), 0) << len;
    }
    ERR_clear_error();

    // Every truncation, and one byte too many.
    for (size_t n = 0; n < s1->size(); n++) {
      Bytes cut(s1->begin(), s1->begin() + static_cast<long>(n));
      ASSERT_NE(verify(lib(), k, kVorn, m1, cut), 1) << n;
    }
    Bytes longer = *s1;
    longer.push_back(0);
    EXPECT_EQ(verify(lib(), k, kVorn, m1, longer), 0);
    ERR_clear_error();
  }
}

// The format binds no context string: one is refused rather than ignored.
TEST_F(CompositeFixed, ContextStringsAreRefused) {
  EVP_PKEY* k = composite_key(lib(), "p256_mldsa44");
  ASSERT_NE(k, nullptr);
  const Bytes msg = pattern(20, 4);
  SigOpts ctx;
  ctx.context = Bytes{'a', 'b'};
  EXPECT_FALSE(sign(lib(), k, kVorn, msg, ctx));
  EXPECT_TRUE(vorn_error_raised("unsupported operation"));
  SigOpts empty;
  empty.context = Bytes{};
  auto sig = sign(lib(), k, kVorn, msg, empty);
  ASSERT_TRUE(sig);
  EXPECT_EQ(verify(lib(), k, kVorn, msg, *sig), 1);
  EXPECT_NE(verify(lib(), k, kVorn, msg, *sig, ctx), 1);
  ERR_clear_error();
}

// "algorithm-id" names the composite's own object identifier.
TEST_F(CompositeFixed, AlgorithmIdIsTheCompositeOid) {
  EVP_PKEY* k = composite_key(lib(), "rsa2048_mldsa44");
  ASSERT_NE(k, nullptr);
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), k, kVorn));
  ASSERT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
  uint8_t der[64];
  OSSL_PARAM q[] = {OSSL_PARAM_construct_octet_string(OSSL_SIGNATURE_PARAM_ALGORITHM_ID, der, sizeof der),
                    OSSL_PARAM_construct_end()};
  ASSERT_EQ(EVP_PKEY_CTX_get_params(ctx.get(), q), 1);
  // SEQUENCE { OID 1.3.6.1.5.5.7.6.37 }, parameters absent.
  EXPECT_EQ(Bytes(der, der + q[0].return_size),
            (Bytes{0x30, 0x0A, 0x06, 0x08, 0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x06, 0x25}));
}

// Import holds each half to the row and the halves to each other.
TEST_F(CompositeFixed, ImportRefusesKeysThatDoNotFitTheRow) {
  EVP_PKEY* r2048 = composite_key(lib(), "rsa2048_mldsa44");
  EVP_PKEY* r2048b = composite_key(lib(), "rsa2048_pkcs15_mldsa44");
  EVP_PKEY* r3072 = composite_key(lib(), "rsa3072_mldsa65");
  EVP_PKEY* p256 = composite_key(lib(), "p256_mldsa44");
  EVP_PKEY* bp256 = composite_key(lib(), "bp256_mldsa65");
  ASSERT_TRUE(r2048 && r2048b && r3072 && p256 && bp256);
  const Split rpub = *split(pub_of(r2048)), rpriv = *split(priv_of(r2048));
  const Split ppub = *split(pub_of(p256)), ppriv = *split(priv_of(p256));

  // RSA of another modulus size, EC on another curve, RSA for EC.
  const Bytes wrong[] = {
      join(split(pub_of(r3072))->first, rpub.rest),
      join(split(pub_of(bp256))->first, ppub.rest),
      join(rpub.first, ppub.rest),
  };
  const char* rows[] = {"rsa2048_mldsa44", "p256_mldsa44", "p256_mldsa44"};
  for (size_t i = 0; i < 3; i++) EXPECT_FALSE(import_pair(rows[i], &wrong[i], nullptr)) << i;
  Bytes p3072 = join(split(priv_of(r3072))->first, rpriv.rest);
  EXPECT_FALSE(import_pair("rsa2048_mldsa44", nullptr, &p3072));
  Bytes pbp = join(split(priv_of(bp256))->first, ppriv.rest);
  EXPECT_FALSE(import_pair("p256_mldsa44", nullptr, &pbp));

  // Length fields one off either way; an ML-DSA key of the wrong size.
  Bytes good = pub_of(p256);
  ASSERT_TRUE(import_pair("p256_mldsa44", &good, nullptr));
  for (int delta : {-1, 1}) {
    Bytes b = good;
    b[3] = static_cast<uint8_t>(b[3] + delta);
    EXPECT_FALSE(import_pair("p256_mldsa44", &b, nullptr)) << delta;
  }
  Bytes shorter(good.begin(), good.end() - 1);
  EXPECT_FALSE(import_pair("p256_mldsa44", &shorter, nullptr));

  // Halves of two keys in one import.
  Bytes pub2 = pub_of(r2048b), priv1 = priv_of(r2048);
  EXPECT_FALSE(import_pair("rsa2048_mldsa44", &pub2, &priv1));
  Bytes trailing = priv1;
  const Bytes other_mldsa = split(pub2)->rest;
  trailing.insert(trailing.end(), other_mldsa.begin(), other_mldsa.end());
  EXPECT_FALSE(import_pair("rsa2048_mldsa44", nullptr, &trailing));

  // An EC private key whose scalar is not that of the point it carries
  // (OpenSSL's reader takes both as given) would sign with one and be
  // checked against the other: refused, with or without the public key.
  Bytes scalar_changed = ppriv.first;
  const Bytes head = {0x02, 0x01, 0x01, 0x04, 0x20};  // version 1, privateKey OCTET STRING (32)
  const auto at = std::search(scalar_changed.begin(), scalar_changed.end(), head.begin(), head.end());
  ASSERT_NE(at, scalar_changed.end());
  at[head.size() + 7] ^= 0x01;
  Bytes bad_priv = join(scalar_changed, ppriv.rest);
  EXPECT_FALSE(import_pair("p256_mldsa44", nullptr, &bad_priv));
  EXPECT_FALSE(import_pair("p256_mldsa44", &good, &bad_priv));
  Bytes good_priv = priv_of(p256);
  EXPECT_TRUE(import_pair("p256_mldsa44", &good, &good_priv));
}

// Match compares both halves and the type: a shared ML-DSA key is not
// enough.
TEST_F(CompositeFixed, MatchNeedsBothHalvesAndTheType) {
  EVP_PKEY* a = composite_key(lib(), "rsa2048_mldsa44");
  EVP_PKEY* b = composite_key(lib(), "rsa2048_pkcs15_mldsa44");
  EVP_PKEY* p = composite_key(lib(), "p256_mldsa44");
  ASSERT_TRUE(a && b && p);
  const Bytes mldsa = split(pub_of(a))->rest;
  Bytes other_classical = join(split(pub_of(b))->first, mldsa);
  PkeyPtr mixed = import_pair("rsa2048_mldsa44", &other_classical, nullptr);
  ASSERT_TRUE(mixed);
  EXPECT_NE(EVP_PKEY_eq(mixed.get(), a), 1);
  Bytes ec_with_same = join(split(pub_of(p))->first, mldsa);
  PkeyPtr ec = import_pair("p256_mldsa44", &ec_with_same, nullptr);
  ASSERT_TRUE(ec);
  EXPECT_NE(EVP_PKEY_eq(ec.get(), a), 1);
  ERR_clear_error();
}

// Copies take only the parts asked for, as OpenSSL's core asks for them.
TEST_F(CompositeFixed, CopiesTakeOnlyTheSelectedParts) {
  EVP_PKEY* k = composite_key(lib(), "p384_mldsa65");
  ASSERT_NE(k, nullptr);
  RawKeymgmt km = raw_keymgmt(CompositeEnv::env().vorn(), "p384_mldsa65");
  ASSERT_TRUE(km.ok());
  void* full = km.new_key(km.provctx);
  Bytes pub = pub_of(k), priv = priv_of(k);
  OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size()),
                         OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, priv.data(), priv.size()),
                         OSSL_PARAM_construct_end()};
  ASSERT_EQ(km.import(full, OSSL_KEYMGMT_SELECT_KEYPAIR, params), 1);
  void* pubcopy = km.dup(full, OSSL_KEYMGMT_SELECT_PUBLIC_KEY);
  ASSERT_NE(pubcopy, nullptr);
  EXPECT_EQ(km.has(pubcopy, OSSL_KEYMGMT_SELECT_PUBLIC_KEY), 1);
  EXPECT_EQ(km.has(pubcopy, OSSL_KEYMGMT_SELECT_PRIVATE_KEY), 0);
  EXPECT_FALSE(km.octets(pubcopy, OSSL_PKEY_PARAM_PRIV_KEY));
  EXPECT_EQ(km.octets(pubcopy, OSSL_PKEY_PARAM_PUB_KEY), pub);
  void* privcopy = km.dup(full, OSSL_KEYMGMT_SELECT_PRIVATE_KEY);
  ASSERT_NE(privcopy, nullptr);
  EXPECT_EQ(km.has(privcopy, OSSL_KEYMGMT_SELECT_PRIVATE_KEY), 1);
  EXPECT_EQ(km.octets(privcopy, OSSL_PKEY_PARAM_PRIV_KEY), priv);
  km.free_key(pubcopy);
  km.free_key(privcopy);
  km.free_key(full);
}

}  // namespace
}  // namespace vorn::provtest
