// Key containers against OpenSSL 3.5's own encoders and decoders (public EVP
// API only): what we write OpenSSL reads as the same algorithm and the same
// key bytes, what OpenSSL writes we read, and where both write the same
// form the bytes are identical.
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/keys_fixtures.h"
#include "ossl/holders.h"
#include "vorn/kem.h"
#include "vorn/keys.h"
#include "vorn/slhdsa.h"

namespace {

using vorn::test::Bytes;
using vorn::test::cat;
using vorn::test::to_hex;

using vorn::ossl::PkeyPtr;

// The holder is null when the context can't be created, initialised or used to generate, so
// callers assert on the result. A seed goes in as the ML-DSA seed parameter and has to be set
// after EVP_PKEY_keygen_init and before EVP_PKEY_generate. Without one, OpenSSL draws a random
// key.
PkeyPtr keygen(const std::string& name, const Bytes& seed = {}) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, name.c_str(), nullptr);
  EVP_PKEY* k = nullptr;
  if (ctx && EVP_PKEY_keygen_init(ctx) == 1) {
    if (!seed.empty()) {
      OSSL_PARAM p[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_ML_DSA_SEED,
                                                          const_cast<uint8_t*>(seed.data()), seed.size()),
                        OSSL_PARAM_END};
      // The result is not checked here; MldsaAllForms reads the seed back from the finished key
      // instead.
      EVP_PKEY_CTX_set_params(ctx, p);
    }
    EVP_PKEY_generate(ctx, &k);
  }
  EVP_PKEY_CTX_free(ctx);
  return PkeyPtr(k);
}

// Asks for the length with a null buffer first, then fetches the bytes. A parameter the key
// doesn't have gives an empty result, which MldsaAllForms uses to tell whether OpenSSL still knows
// the seed.
Bytes octets(const EVP_PKEY* k, const char* param) {
  size_t len = 0;
  if (EVP_PKEY_get_octet_string_param(k, param, nullptr, 0, &len) != 1) return {};
  Bytes out(len);
  if (EVP_PKEY_get_octet_string_param(k, param, out.data(), out.size(), &len) != 1) return {};
  out.resize(len);
  return out;
}

// The selection (public part or key pair) and the structure name together pick the DER container.
// Failure gives an empty result.
Bytes encode(EVP_PKEY* k, int selection, const char* structure) {
  OSSL_ENCODER_CTX* ctx = OSSL_ENCODER_CTX_new_for_pkey(k, selection, "DER", structure, nullptr);
  // With data null on entry, OSSL_ENCODER_to_data allocates the buffer itself, so it has to be
  // released with OPENSSL_free after the copy.
  unsigned char* data = nullptr;
  size_t len = 0;
  Bytes out;
  if (ctx && OSSL_ENCODER_to_data(ctx, &data, &len) == 1) out.assign(data, data + len);
  OPENSSL_free(data);
  OSSL_ENCODER_CTX_free(ctx);
  return out;
}

// With no cipher and no passphrase, the private branch writes a plain PKCS#8 "PRIVATE KEY" block,
// the form our exporters are compared with.
std::string encode_pem(EVP_PKEY* k, bool priv) {
  BIO* b = BIO_new(BIO_s_mem());
  if (priv)
    PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
  else
    PEM_write_bio_PUBKEY(b, k);
  char* p = nullptr;
  // The pointer refers to memory the BIO owns, so the text is copied into the string before
  // BIO_free.
  long n = BIO_get_mem_data(b, &p);
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

PkeyPtr decode_public(const Bytes& der) {
  // d2i_PUBKEY moves the pointer it is given past the bytes it has read, hence the separate local.
  const unsigned char* p = der.data();
  PkeyPtr k(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  return k;
}

// No key type is passed, so the algorithm comes from the identifier inside the DER, and the tests
// can then check it with EVP_PKEY_is_a. The key stays null when nothing decodes; MldsaAllForms
// also uses that to show that OpenSSL rejects a form.
PkeyPtr decode_private(const Bytes& der) {
  EVP_PKEY* k = nullptr;
  OSSL_DECODER_CTX* ctx =
      OSSL_DECODER_CTX_new_for_pkey(&k, "DER", "PrivateKeyInfo", nullptr, EVP_PKEY_KEYPAIR, nullptr, nullptr);
  const unsigned char* p = der.data();
  size_t len = der.size();
  if (ctx) OSSL_DECODER_from_data(ctx, &p, &len);
  OSSL_DECODER_CTX_free(ctx);
  return PkeyPtr(k);
}

// One row of the parameterised test. The name goes to OpenSSL both to generate the key and to
// check the type of the key read back.
struct Alg {
  std::string name;
  const vorn::test::PublicKeyApi* api;
  int set;  // SLH-DSA set number, else 0
};

// ML-KEM and ML-DSA pass set 0 because one table of functions serves their three sets and the key
// length tells them apart. SLH-DSA sets share key lengths, so each of the 12 needs its number,
// which makes 18 rows in all.
std::vector<Alg> algorithms() {
  std::vector<Alg> v = {{"ML-KEM-512", &vorn::test::kem_public_api(), 0},
                        {"ML-KEM-768", &vorn::test::kem_public_api(), 0},
                        {"ML-KEM-1024", &vorn::test::kem_public_api(), 0},
                        {"ML-DSA-44", &vorn::test::mldsa_public_api(), 0},
                        {"ML-DSA-65", &vorn::test::mldsa_public_api(), 0},
                        {"ML-DSA-87", &vorn::test::mldsa_public_api(), 0}};
  for (int s = 1; s <= 12; s++) v.push_back({slhdsa_get_algorithm_name(s), &vorn::test::slhdsa_public_api(), s});
  return v;
}

class KeysOpenSsl : public ::testing::TestWithParam<Alg> {};

// Public keys both ways, in DER and PEM, with identical bytes.
TEST_P(KeysOpenSsl, PublicKeysCrossBothWays) {
  const Alg& a = GetParam();
  // SLH-DSA key generation is slow in the "s" sets; one key each is enough.
  const int rounds = a.set ? 1 : 3;
  for (int round = 0; round < rounds; round++) {
    PkeyPtr theirs = keygen(a.name);
    ASSERT_TRUE(theirs) << a.name;
    Bytes pub = octets(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY);
    ASSERT_FALSE(pub.empty());
    Bytes their_der = encode(theirs.get(), EVP_PKEY_PUBLIC_KEY, "SubjectPublicKeyInfo");
    ASSERT_FALSE(their_der.empty());

    // OpenSSL's SubjectPublicKeyInfo imports to the same key.
    Bytes key(4096);
    // len goes in as the capacity and comes back as the key length, so it is set again before the
    // next import.
    size_t len = key.size();
    ASSERT_EQ(a.api->from_der(a.set, their_der.data(), their_der.size(), key.data(), &len), 0);
    key.resize(len);
    EXPECT_EQ(key, pub);
    std::string their_pem = encode_pem(theirs.get(), false);
    // Clearing the buffer keeps the PEM check from passing on bytes left over from the DER import.
    key.assign(4096, 0);
    len = key.size();
    ASSERT_EQ(a.api->from_pem(a.set, their_pem.c_str(), key.data(), &len), 0);
    key.resize(len);
    EXPECT_EQ(key, pub);

    // Ours is the same encoding, and d2i_PUBKEY reads it as this algorithm.
    Bytes our_der = vorn::test::export_der(*a.api, a.set, pub);
    EXPECT_EQ(to_hex(our_der), to_hex(their_der));
    EXPECT_EQ(vorn::test::export_pem(*a.api, a.set, pub), their_pem);
    PkeyPtr back = decode_public(our_der);
    ASSERT_TRUE(back);
    EXPECT_TRUE(EVP_PKEY_is_a(back.get(), a.name.c_str())) << EVP_PKEY_get0_type_name(back.get());
    EXPECT_EQ(octets(back.get(), OSSL_PKEY_PARAM_PUB_KEY), pub);
    // The raw getter is a second route to the key, besides the octet string parameter, and it also
    // takes a length query first.
    size_t rawlen = 0;
    ASSERT_EQ(EVP_PKEY_get_raw_public_key(back.get(), nullptr, &rawlen), 1);
    Bytes raw(rawlen);
    ASSERT_EQ(EVP_PKEY_get_raw_public_key(back.get(), raw.data(), &rawlen), 1);
    EXPECT_EQ(raw, pub);
  }
}

INSTANTIATE_TEST_SUITE_P(AllSets, KeysOpenSsl, ::testing::ValuesIn(algorithms()),
                         [](const ::testing::TestParamInfo<Alg>& i) {
                           std::string n = i.param.name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "ML-KEM-512" becomes "ML_KEM_512".
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// ML-DSA private keys: OpenSSL's default PKCS#8 (seed and expanded key) is
// byte for byte what format 1 writes; every form we write, OpenSSL reads.
TEST(KeysOpenSslPrivate, MldsaAllForms) {
  for (const char* name : {"ML-DSA-44", "ML-DSA-65", "ML-DSA-87"}) {
    SCOPED_TRACE(name);
    // All three names have 9 characters, so every set passes the same number, 9 * 31 = 279.
    Bytes seed = vorn::test::random_bytes(32, std::string(name).size() * 31);
    PkeyPtr theirs = keygen(name, seed);
    ASSERT_TRUE(theirs);
    Bytes sk = octets(theirs.get(), OSSL_PKEY_PARAM_PRIV_KEY);
    Bytes pk = octets(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY);
    // Shows that OpenSSL really used the seed; the byte comparisons below depend on it.
    ASSERT_EQ(octets(theirs.get(), OSSL_PKEY_PARAM_ML_DSA_SEED), seed);
    Bytes their_der = encode(theirs.get(), EVP_PKEY_KEYPAIR, "PrivateKeyInfo");
    ASSERT_FALSE(their_der.empty());

    // Theirs imports, with the public key regenerated from the seed.
    Bytes key(8192), pub(4096);
    size_t klen = key.size(), publen = pub.size();
    ASSERT_EQ(VORN_MLDSA_import_private_key_der_format(their_der.data(), their_der.size(), key.data(), &klen,
                                                       pub.data(), &publen),
              0);
    EXPECT_EQ(Bytes(key.begin(), key.begin() + klen), sk);
    EXPECT_EQ(Bytes(pub.begin(), pub.begin() + publen), pk);
    std::string their_pem = encode_pem(theirs.get(), true);
    klen = key.size();
    ASSERT_EQ(VORN_MLDSA_import_private_key_pem(their_pem.c_str(), key.data(), &klen), 0);
    EXPECT_EQ(Bytes(key.begin(), key.begin() + klen), sk);

    // Ours: format 1 equals theirs; formats 2 and 3 (bare key, key || public
    // key) are forms OpenSSL reads too.
    struct Form {
      const char* what;
      Bytes input;
      int format;
      bool seed_known;
    };
    // The input has to suit the format: format 1 needs the seed in front of the key, while format
    // 2 writes the expanded key alone.
    const Form forms[] = {{"seed and key", cat(seed, sk), 1, true}, {"expanded key", sk, 2, false}};
    for (auto& f : forms) {
      SCOPED_TRACE(f.what);
      Bytes der(8192);
      size_t len = der.size();
      ASSERT_EQ(VORN_MLDSA_export_private_key_der_format(f.input.data(), f.input.size(), der.data(), &len, f.format),
                0);
      der.resize(len);
      // Only format 1 matches OpenSSL's default output, so format 2 is checked just by reading it
      // back.
      if (f.format == 1) {
        EXPECT_EQ(to_hex(der), to_hex(their_der));
        std::string pem(12000, '\0');
        size_t plen = pem.size();
        ASSERT_EQ(VORN_MLDSA_export_private_key_pem_format(f.input.data(), f.input.size(), pem.data(), &plen, 1), 0);
        EXPECT_EQ(pem.substr(0, plen), their_pem);
      }
      PkeyPtr back = decode_private(der);
      ASSERT_TRUE(back);
      EXPECT_TRUE(EVP_PKEY_is_a(back.get(), name));
      EXPECT_EQ(octets(back.get(), OSSL_PKEY_PARAM_PRIV_KEY), sk);
      // Neither form contains the public key, so OpenSSL has to work it out from what it has read.
      EXPECT_EQ(octets(back.get(), OSSL_PKEY_PARAM_PUB_KEY), pk);
      // A seed can't be recovered from the expanded key, so after format 2 the parameter has to be
      // missing.
      EXPECT_EQ(!octets(back.get(), OSSL_PKEY_PARAM_ML_DSA_SEED).empty(), f.seed_known);
    }

    // Key || public key written raw is not a form OpenSSL reads: it wraps
    // the private and public key in one OCTET STRING. We read that one.
    Bytes der(8192);
    size_t len = der.size();
    Bytes sk_pk = cat(sk, pk);
    ASSERT_EQ(VORN_MLDSA_export_private_key_der_format(sk_pk.data(), sk_pk.size(), der.data(), &len, 3), 0);
    der.resize(len);
    EXPECT_FALSE(decode_private(der));
    Bytes wrapped(der.begin(), der.begin() + 20);  // SEQUENCE, version, algorithm
    // Builds the pair by hand with nested headers. For ML-DSA-44 the pair is 2560 + 1312 = 3872
    // bytes, so the inner header is 04820F20. The outer OCTET STRING then holds 4 + 3872 = 3876
    // bytes, giving 04820F24.
    Bytes inner = vorn::test::from_hex("0482" + to_hex(Bytes{uint8_t(sk_pk.size() >> 8), uint8_t(sk_pk.size())}));
    size_t content = inner.size() + sk_pk.size();
    Bytes octet = vorn::test::from_hex("0482" + to_hex(Bytes{uint8_t(content >> 8), uint8_t(content)}));
    // The SEQUENCE holds the version (3 bytes), the AlgorithmIdentifier (13), the outer OCTET
    // STRING header (4) and its content. For ML-DSA-44 that is 3 + 13 + 4 + 3876 = 3896, or
    // 0x0F38.
    size_t total = 3 + 13 + octet.size() + content;
    // Bytes 4 to 19 of our export are the version and the algorithm. Its first 4 bytes are left
    // out because the outer length grows by the 4 bytes of the inner header.
    wrapped = cat(cat(vorn::test::from_hex("3082" + to_hex(Bytes{uint8_t(total >> 8), uint8_t(total)})),
                      Bytes(der.begin() + 4, der.begin() + 20)),
                  cat(cat(octet, inner), sk_pk));
    PkeyPtr from_pair = decode_private(wrapped);
    ASSERT_TRUE(from_pair);
    EXPECT_EQ(octets(from_pair.get(), OSSL_PKEY_PARAM_PRIV_KEY), sk);
    klen = key.size();
    publen = pub.size();
    ASSERT_EQ(VORN_MLDSA_import_private_key_der_format(wrapped.data(), wrapped.size(), key.data(), &klen, pub.data(),
                                                       &publen),
              0);
    EXPECT_EQ(Bytes(key.begin(), key.begin() + klen), sk);
    EXPECT_EQ(Bytes(pub.begin(), pub.begin() + publen), pk);

    // The seed alone: OpenSSL reads it, and so do we.
    Bytes seed_only = cat(cat(vorn::test::from_hex("3034020100"), Bytes(der.begin() + 7, der.begin() + 20)),
                          cat(vorn::test::from_hex("04228020"), seed));
    PkeyPtr from_seed = decode_private(seed_only);
    ASSERT_TRUE(from_seed);
    EXPECT_EQ(octets(from_seed.get(), OSSL_PKEY_PARAM_PRIV_KEY), sk);
    klen = key.size();
    ASSERT_EQ(VORN_MLDSA_import_private_key_der(seed_only.data(), seed_only.size(), key.data(), &klen), 0);
    EXPECT_EQ(Bytes(key.begin(), key.begin() + klen), sk);

    // A key OpenSSL holds without its seed goes out as the private key
    // alone in its own OCTET STRING; that imports too.
    Bytes bare(8192);
    len = bare.size();
    ASSERT_EQ(VORN_MLDSA_export_private_key_der_format(sk.data(), sk.size(), bare.data(), &len, 2), 0);
    bare.resize(len);
    // Reading a format 2 export is how the test gets an OpenSSL key that has no seed.
    PkeyPtr no_seed = decode_private(bare);
    ASSERT_TRUE(no_seed);
    Bytes priv_only = encode(no_seed.get(), EVP_PKEY_KEYPAIR, "PrivateKeyInfo");
    ASSERT_FALSE(priv_only.empty());
    klen = key.size();
    ASSERT_EQ(VORN_MLDSA_import_private_key_der(priv_only.data(), priv_only.size(), key.data(), &klen), 0);
    EXPECT_EQ(Bytes(key.begin(), key.begin() + klen), sk);
  }
}

// ML-KEM private keys: seed || dk is written byte for byte as OpenSSL's
// default PKCS#8 (seed and key), dk alone as OpenSSL writes a key it holds
// without its seed; OpenSSL's seed-only form imports, expanded.
TEST(KeysOpenSslPrivate, MlkemAllForms) {
  for (const char* name : {"ML-KEM-512", "ML-KEM-768", "ML-KEM-1024"}) {
    SCOPED_TRACE(name);
    const Bytes seed = vorn::test::random_bytes(VORN_KEM_KEYPAIR_SEED_BYTES, std::string(name).size() * 17);
    PkeyPtr theirs = keygen(name, seed);
    ASSERT_TRUE(theirs);
    const Bytes dk = octets(theirs.get(), OSSL_PKEY_PARAM_PRIV_KEY);
    ASSERT_EQ(octets(theirs.get(), OSSL_PKEY_PARAM_ML_KEM_SEED), seed);
    const Bytes their_der = encode(theirs.get(), EVP_PKEY_KEYPAIR, "PrivateKeyInfo");
    const std::string their_pem = encode_pem(theirs.get(), true);
    ASSERT_FALSE(their_der.empty());

    auto import_der = [](const Bytes& der, Bytes& out) {
      out.assign(4096, 0);
      size_t len = out.size();
      const int rc = VORN_KEM_import_private_key_der(der.data(), der.size(), out.data(), &len);
      out.resize(rc == 0 ? len : 0);
      return rc;
    };
    Bytes key;
    ASSERT_EQ(import_der(their_der, key), 0);
    EXPECT_EQ(to_hex(key), to_hex(cat(seed, dk)));
    key.assign(4096, 0);
    size_t klen = key.size();
    ASSERT_EQ(VORN_KEM_import_private_key_pem(their_pem.c_str(), key.data(), &klen), 0);
    EXPECT_EQ(Bytes(key.begin(), key.begin() + klen), cat(seed, dk));

    // seed || dk: OpenSSL's own bytes, in DER and PEM.
    const Bytes seed_dk = cat(seed, dk);
    Bytes der(4096);
    size_t len = der.size();
    ASSERT_EQ(VORN_KEM_export_private_key_der(seed_dk.data(), seed_dk.size(), der.data(), &len), 0);
    der.resize(len);
    EXPECT_EQ(to_hex(der), to_hex(their_der));
    std::string pem(6000, '\0');
    len = pem.size();
    ASSERT_EQ(VORN_KEM_export_private_key_pem(seed_dk.data(), seed_dk.size(), pem.data(), &len), 0);
    EXPECT_EQ(pem.substr(0, len), their_pem);

    // dk alone: OpenSSL reads it as a key without a seed and writes it back
    // as the same bytes.
    Bytes bare(4096);
    len = bare.size();
    ASSERT_EQ(VORN_KEM_export_private_key_der(dk.data(), dk.size(), bare.data(), &len), 0);
    bare.resize(len);
    PkeyPtr no_seed = decode_private(bare);
    ASSERT_TRUE(no_seed);
    EXPECT_TRUE(EVP_PKEY_is_a(no_seed.get(), name));
    EXPECT_EQ(octets(no_seed.get(), OSSL_PKEY_PARAM_PRIV_KEY), dk);
    EXPECT_TRUE(octets(no_seed.get(), OSSL_PKEY_PARAM_ML_KEM_SEED).empty());
    EXPECT_EQ(to_hex(encode(no_seed.get(), EVP_PKEY_KEYPAIR, "PrivateKeyInfo")), to_hex(bare));
    ASSERT_EQ(import_der(bare, key), 0);
    EXPECT_EQ(key, dk);

    // The seed alone ([0] IMPLICIT OCTET STRING): OpenSSL and we expand it.
    const Bytes seed_only = cat(cat(vorn::test::from_hex("3054020100"), Bytes(der.begin() + 7, der.begin() + 20)),
                                cat(vorn::test::from_hex("04428040"), seed));
    PkeyPtr from_seed = decode_private(seed_only);
    ASSERT_TRUE(from_seed);
    EXPECT_EQ(octets(from_seed.get(), OSSL_PKEY_PARAM_PRIV_KEY), dk);
    ASSERT_EQ(import_der(seed_only, key), 0);
    EXPECT_EQ(key, seed_dk);
  }
}

// SLH-DSA private keys are the same bytes on both sides.
TEST(KeysOpenSslPrivate, SlhdsaEverySet) {
  for (int set = 1; set <= 12; set++) {
    const char* name = slhdsa_get_algorithm_name(set);
    SCOPED_TRACE(name);
    PkeyPtr theirs = keygen(name);
    ASSERT_TRUE(theirs);
    Bytes sk = octets(theirs.get(), OSSL_PKEY_PARAM_PRIV_KEY);
    Bytes their_der = encode(theirs.get(), EVP_PKEY_KEYPAIR, "PrivateKeyInfo");
    ASSERT_FALSE(their_der.empty());

    // Zero asks the importer to accept any set and report the one it found.
    int got = 0;
    // The largest SLH-DSA private key is 128 bytes, which fills this buffer exactly.
    Bytes key(128);
    size_t klen = key.size();
    ASSERT_EQ(VORN_SLHDSA_import_private_key_der(&got, their_der.data(), their_der.size(), key.data(), &klen), 0);
    EXPECT_EQ(got, set);
    EXPECT_EQ(Bytes(key.begin(), key.begin() + klen), sk);

    Bytes der(256);
    size_t len = der.size();
    ASSERT_EQ(VORN_SLHDSA_export_private_key_der(set, sk.data(), sk.size(), der.data(), &len), 0);
    der.resize(len);
    EXPECT_EQ(to_hex(der), to_hex(their_der));
    std::string pem(1000, '\0');
    len = pem.size();
    ASSERT_EQ(VORN_SLHDSA_export_private_key_pem(set, sk.data(), sk.size(), pem.data(), &len), 0);
    // len comes back without the terminating zero, so the substring is the text alone.
    EXPECT_EQ(pem.substr(0, len), encode_pem(theirs.get(), true));
    PkeyPtr back = decode_private(der);
    ASSERT_TRUE(back);
    EXPECT_TRUE(EVP_PKEY_is_a(back.get(), name));
    EXPECT_EQ(octets(back.get(), OSSL_PKEY_PARAM_PRIV_KEY), sk);
  }
}

}  // namespace
