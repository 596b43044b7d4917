// Key encoders and decoders through OpenSSL's OSSL_ENCODER / OSSL_DECODER,
// as applications reach them: the private-key forms and what each keeps,
// the refusals of the encoders, and bad input to the decoders.
#include <gtest/gtest.h>
#include <openssl/decoder.h>
#include <openssl/core_object.h>
#include <openssl/encoder.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "provider_suite.h"

namespace vorn::provtest {
namespace {

using EncCtxPtr = std::unique_ptr<OSSL_ENCODER_CTX, FreeWith<OSSL_ENCODER_CTX_free>>;
using DecCtxPtr = std::unique_ptr<OSSL_DECODER_CTX, FreeWith<OSSL_DECODER_CTX_free>>;

constexpr int kPriv = OSSL_KEYMGMT_SELECT_KEYPAIR;
constexpr int kPub = OSSL_KEYMGMT_SELECT_PUBLIC_KEY;

struct EncodeOpts {
  const char* output = "DER";
  const char* form = nullptr;    // "structure-type"
  const char* cipher = nullptr;  // encrypted PKCS#8
  const char* pass = nullptr;    // passphrase given to the encoder
};

std::optional<Bytes> encode(EVP_PKEY* key, int selection, const EncodeOpts& o = {}) {
  const char* structure = std::strcmp(o.output, "TEXT") == 0 ? nullptr
                          : selection == kPub                 ? "SubjectPublicKeyInfo"
                                                              : "PrivateKeyInfo";
  EncCtxPtr ctx(OSSL_ENCODER_CTX_new_for_pkey(key, selection, o.output, structure, kVorn));
  if (!ctx || OSSL_ENCODER_CTX_get_num_encoders(ctx.get()) == 0) return std::nullopt;
  if (o.form != nullptr) {
    OSSL_PARAM p[] = {OSSL_PARAM_construct_utf8_string("structure-type", const_cast<char*>(o.form), 0),
                      OSSL_PARAM_construct_end()};
    if (OSSL_ENCODER_CTX_set_params(ctx.get(), p) != 1) return std::nullopt;
  }
  if (o.cipher != nullptr && OSSL_ENCODER_CTX_set_cipher(ctx.get(), o.cipher, nullptr) != 1) return std::nullopt;
  if (o.pass != nullptr &&
      OSSL_ENCODER_CTX_set_passphrase(ctx.get(), reinterpret_cast<const unsigned char*>(o.pass),
                                      std::strlen(o.pass)) != 1)
    return std::nullopt;
  unsigned char* data = nullptr;
  size_t len = 0;
  if (OSSL_ENCODER_to_data(ctx.get(), &data, &len) != 1) return std::nullopt;
  Bytes out(data, data + len);
  OPENSSL_free(data);
  return out;
}

PkeyPtr decode(OSSL_LIB_CTX* lib, const Bytes& in, const char* type, const char* input, int selection,
               const char* pass = nullptr) {
  EVP_PKEY* key = nullptr;
  DecCtxPtr ctx(OSSL_DECODER_CTX_new_for_pkey(&key, input, nullptr, type, selection, lib, kVorn));
  if (!ctx) return nullptr;
  if (pass != nullptr)
    OSSL_DECODER_CTX_set_passphrase(ctx.get(), reinterpret_cast<const unsigned char*>(pass), std::strlen(pass));
  const unsigned char* p = in.data();
  size_t n = in.size();
  OSSL_DECODER_from_data(ctx.get(), &p, &n);
  ERR_clear_error();
  return PkeyPtr(key);
}

Bytes text_of(const char* s) { return Bytes(s, s + std::strlen(s)); }

// The public key of `key` in SubjectPublicKeyInfo DER: what identifies it.
Bytes spki(EVP_PKEY* key) { return encode(key, kPub).value_or(Bytes{}); }

class Encoding : public ProviderSuite<::testing::Test> {
 protected:
  PkeyPtr gen(const char* name) {
    PkeyPtr k = generate(lib(), name, kVorn);
    if (!k) ADD_FAILURE() << "no " << name << " key";
    return k;
  }
  bool registered(const char* name) {
    EVP_KEYMGMT* km = EVP_KEYMGMT_fetch(lib(), name, kVorn);
    ERR_clear_error();
    EVP_KEYMGMT_free(km);
    return km != nullptr;
  }
};

// Every private-key form of an ML-KEM key is read back, and the forms that
// carry the seed keep it: the key is written again exactly as before.
TEST_F(Encoding, MlkemFormsReadBackAndKeepTheSeed) {
  PkeyPtr key = gen("ML-KEM-768");
  ASSERT_TRUE(key);
  const Bytes pub = spki(key.get());
  const std::optional<Bytes> dflt = encode(key.get(), kPriv);
  ASSERT_TRUE(dflt);
  // The default is the seed-priv form: a SEQUENCE of the 64-byte seed and
  // the 2400-byte key, 2474 bytes in the privateKey OCTET STRING.
  const unsigned char head[] = {0x30, 0x82, 0x09, 0xA6, 0x04, 0x40};
  EXPECT_NE(std::search(dflt->begin(), dflt->end(), head, head + sizeof head), dflt->end());

  struct Case {
    const char* form;
    bool keeps_seed;
  } cases[] = {{"seed-priv", true}, {"seed-only", true}, {"priv-only", false}, {"keypair", false},
               {"oqskeypair", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    const std::optional<Bytes> der = encode(key.get(), kPriv, {.form = c.form});
    ASSERT_TRUE(der);
    PkeyPtr back = decode(lib(), *der, "ML-KEM-768", "DER", kPriv);
    ASSERT_TRUE(back);
    EXPECT_EQ(spki(back.get()), pub);
    const std::optional<Bytes> again = encode(back.get(), kPriv);
    ASSERT_TRUE(again) << "a key read back can no longer be written";
    // Without its seed the key is written in the priv-only form.
    const Bytes expected = c.keeps_seed ? *dflt : *encode(key.get(), kPriv, {.form = "priv-only"});
    EXPECT_EQ(*again, expected);
    // And it still decapsulates what the original encapsulates.
    const auto enc = encapsulate(lib(), key.get(), kVorn);
    ASSERT_TRUE(enc);
    EXPECT_EQ(decapsulate(lib(), back.get(), kVorn, enc->ct), enc->ss);
  }
  // The seed alone is written as [0] IMPLICIT OCTET STRING, which OpenSSL
  // reads; the OCTET STRING form of earlier files is read too.
  Bytes seed_only = *encode(key.get(), kPriv, {.form = "seed-only"});
  const unsigned char tagged[] = {0x04, 0x42, 0x80, 0x40};
  auto at = std::search(seed_only.begin(), seed_only.end(), tagged, tagged + sizeof tagged);
  ASSERT_NE(at, seed_only.end());
  at[2] = 0x04;
  PkeyPtr old_form = decode(lib(), seed_only, "ML-KEM-768", "DER", kPriv);
  ASSERT_TRUE(old_form);
  EXPECT_EQ(spki(old_form.get()), pub);
}

// A seed beside a private key it does not make is refused.
TEST_F(Encoding, MlkemSeedMustMakeTheKey) {
  PkeyPtr key = gen("ML-KEM-512");
  ASSERT_TRUE(key);
  Bytes der = *encode(key.get(), kPriv);
  const unsigned char seed_head[] = {0x04, 0x40};
  auto at = std::search(der.begin(), der.end(), seed_head, seed_head + sizeof seed_head);
  ASSERT_NE(at, der.end());
  at[2] ^= 1;  // first seed byte
  EXPECT_FALSE(decode(lib(), der, "ML-KEM-512", "DER", kPriv));
}

// The bare forms are raw bytes: written only as plain DER of a one-part key;
// never under a cipher, as PEM, or for a hybrid key (which would lose its
// classical half).
TEST_F(Encoding, BareFormsOnlyInTheClearOfOnePartKeys) {
  PkeyPtr key = gen("ML-KEM-512");
  ASSERT_TRUE(key);
  const auto priv = octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  const auto seed = octets(key.get(), OSSL_PKEY_PARAM_ML_KEM_SEED);
  ASSERT_TRUE(priv && seed);
  EXPECT_EQ(encode(key.get(), kPriv, {.form = "bare-priv"}), priv);
  EXPECT_EQ(encode(key.get(), kPriv, {.form = "bare-seed"}), seed);
  for (const char* form : {"bare-priv", "bare-seed"}) {
    SCOPED_TRACE(form);
    EXPECT_FALSE(encode(key.get(), kPriv, {.form = form, .cipher = "AES-256-CBC", .pass = "pw"}));
    EXPECT_FALSE(encode(key.get(), kPriv, {.output = "PEM", .form = form}));
  }
  if (!registered("X25519MLKEM768")) GTEST_SKIP() << "no hybrid key management";
  PkeyPtr hybrid = gen("X25519MLKEM768");
  ASSERT_TRUE(hybrid);
  EXPECT_FALSE(encode(hybrid.get(), kPriv, {.form = "bare-priv"}));
  EXPECT_FALSE(encode(hybrid.get(), kPriv, {.form = "bare-seed"}));
}

// Encryption needs a passphrase from the caller: none, no output.
TEST_F(Encoding, EncryptedNeedsAPassphrase) {
  PkeyPtr key = gen("ML-KEM-512");
  ASSERT_TRUE(key);
  EXPECT_FALSE(encode(key.get(), kPriv, {.cipher = "AES-256-CBC"}));
  const auto enc = encode(key.get(), kPriv, {.output = "PEM", .cipher = "AES-256-CBC", .pass = "right"});
  ASSERT_TRUE(enc);
  EXPECT_FALSE(decode(lib(), *enc, "ML-KEM-512", "PEM", kPriv, "wrong"));
  EXPECT_FALSE(decode(lib(), *enc, "ML-KEM-512", "PEM", kPriv));
  PkeyPtr back = decode(lib(), *enc, "ML-KEM-512", "PEM", kPriv, "right");
  ASSERT_TRUE(back);
  EXPECT_EQ(spki(back.get()), spki(key.get()));
}

// The text dump: 15 bytes a line, no colon after the last byte, and the
// private key only as a line that says it is there.
TEST_F(Encoding, TextDump) {
  PkeyPtr key = gen("ML-KEM-512");
  ASSERT_TRUE(key);
  const auto text = encode(key.get(), kPriv, {.output = "TEXT"});
  ASSERT_TRUE(text);
  const std::string s(text->begin(), text->end());
  size_t byte_lines = 0, last_len = 0;
  for (size_t pos = 0, end; pos < s.size(); pos = end + 1) {
    end = s.find('\n', pos);
    const std::string line = s.substr(pos, end - pos);
    if (line.rfind("    ", 0) == 0) {
      byte_lines++;
      last_len = line.size();
    }
  }
  EXPECT_EQ(byte_lines, 54u);     // 800 bytes: 53 lines of 15 and one of 5
  EXPECT_EQ(last_len, 4u + 14u);  // "xx:xx:xx:xx:xx"
  EXPECT_NE(s.find("Private Key: [present]"), std::string::npos);
  // No run of the private key's bytes appears.
  const Bytes priv = *octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  char hex[3 * 8 + 1];
  for (int i = 0; i < 8; i++) std::snprintf(hex + 3 * i, 4, "%02x:", priv[i]);
  hex[3 * 8 - 1] = '\0';
  EXPECT_EQ(s.find(hex), std::string::npos);
  const auto pub_text = encode(key.get(), kPub, {.output = "TEXT"});
  ASSERT_TRUE(pub_text);
  EXPECT_EQ(std::string(pub_text->begin(), pub_text->end()).find("Private Key: [present]"), std::string::npos);
}

// The text states the sizes the key's own operations and parameters give:
// both halves of a hybrid (p384_mlkem768: a 1185-byte ciphertext and an
// 80-byte secret, not ML-KEM-768's alone); and the text of a public key
// names no private part.
TEST_F(Encoding, TextSizesAreTheKeysOwn) {
  auto line = [](const std::string& s, const char* label) -> long {
    const size_t at = s.find(label);
    return at == std::string::npos ? -1 : std::atol(s.c_str() + at + std::strlen(label));
  };
  for (const char* alg : {"ML-KEM-768", "p384_mlkem768", "X25519MLKEM768", "SecP256r1MLKEM768"}) {
    SCOPED_TRACE(alg);
    PkeyPtr key = gen(alg);
    ASSERT_TRUE(key);
    const auto text = encode(key.get(), kPriv, {.output = "TEXT"});
    ASSERT_TRUE(text);
    const std::string s(text->begin(), text->end());
    const auto enc = encapsulate(lib(), key.get(), kVorn);
    ASSERT_TRUE(enc);
    EXPECT_EQ(line(s, "Public Key Length: "), static_cast<long>(octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY)->size()));
    EXPECT_EQ(line(s, "Private Key Length: "),
              static_cast<long>(octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY)->size()));
    EXPECT_EQ(line(s, "Ciphertext Length: "), static_cast<long>(enc->ct.size()));
    EXPECT_EQ(line(s, "Shared Secret Length: "), static_cast<long>(enc->ss.size()));
  }
  for (const char* alg : {"ML-DSA-65", "SLH-DSA-SHAKE-128f", "p256_mldsa44"}) {
    SCOPED_TRACE(alg);
    PkeyPtr key = gen(alg);
    ASSERT_TRUE(key);
    const auto pub_text = encode(key.get(), kPub, {.output = "TEXT"});
    ASSERT_TRUE(pub_text);
    const std::string s(pub_text->begin(), pub_text->end());
    EXPECT_EQ(s.find("Private"), std::string::npos);
    EXPECT_EQ(line(s, "Public Key Length: "), static_cast<long>(octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY)->size()));
  }
}

// An encrypted key whose key derivation asks for more iterations than any
// real file would (2 000 000 000: minutes of work) is refused by the
// provider's decoder before anything is derived; a count below the ceiling
// is taken. (The decoder is driven alone: with OpenSSL's default or base
// provider loaded, their own decoder of encrypted PKCS#8 decrypts first.)
TEST_F(Encoding, EncryptedKeyWithAHugeIterationCountIsRefusedAtOnce) {
  using AlgorPtr = std::unique_ptr<X509_ALGOR, FreeWith<X509_ALGOR_free>>;
  using SigPtr = std::unique_ptr<X509_SIG, FreeWith<X509_SIG_free>>;
  using DecoderPtr = std::unique_ptr<OSSL_DECODER, FreeWith<OSSL_DECODER_free>>;
  // Only the structure is read before the refusal: the ciphertext is junk.
  auto encrypted = [&](int iterations) {
    unsigned char salt[16] = {1}, iv[16] = {2};
    AlgorPtr alg(PKCS5_pbe2_set_iv_ex(EVP_aes_256_cbc(), iterations, salt, sizeof salt, iv, NID_hmacWithSHA256,
                                      lib()));
    SigPtr sig(X509_SIG_new());
    X509_ALGOR* a = nullptr;
    ASN1_OCTET_STRING* data = nullptr;
    X509_SIG_getm(sig.get(), &a, &data);
    const Bytes junk(64, 0x5a);
    if (!alg || X509_ALGOR_copy(a, alg.get()) != 1 || ASN1_OCTET_STRING_set(data, junk.data(), 64) != 1) return Bytes{};
    unsigned char* der = nullptr;
    const int len = i2d_X509_SIG(sig.get(), &der);
    Bytes out(der, der + std::max(len, 0));
    OPENSSL_free(der);
    return out;
  };
  DecoderPtr decoder(OSSL_DECODER_fetch(lib(), "ML-KEM-768", "provider=vornprovider,input=der"));
  ASSERT_TRUE(decoder);
  int objects = 0;
  auto run = [&](const Bytes& in) {
    DecCtxPtr ctx(OSSL_DECODER_CTX_new());
    if (!ctx || OSSL_DECODER_CTX_add_decoder(ctx.get(), decoder.get()) != 1 ||
        OSSL_DECODER_CTX_set_passphrase(ctx.get(), reinterpret_cast<const unsigned char*>("x"), 1) != 1)
      return -1;
    // As the core's own construction: a reference to no key loads nothing.
    OSSL_DECODER_CTX_set_construct(ctx.get(), [](OSSL_DECODER_INSTANCE*, const OSSL_PARAM* params, void* arg) {
      const OSSL_PARAM* ref = OSSL_PARAM_locate_const(params, OSSL_OBJECT_PARAM_REFERENCE);
      const void* data = nullptr;
      size_t len = 0;
      if (ref == nullptr || OSSL_PARAM_get_octet_string_ptr(ref, &data, &len) != 1 || len != sizeof(void*) ||
          *static_cast<void* const*>(data) == nullptr)
        return 0;
      ++*static_cast<int*>(arg);
      return 1;
    });
    OSSL_DECODER_CTX_set_construct_data(ctx.get(), &objects);
    const unsigned char* p = in.data();
    size_t n = in.size();
    return OSSL_DECODER_from_data(ctx.get(), &p, &n);
  };
  const Bytes huge = encrypted(2'000'000'000);
  ASSERT_FALSE(huge.empty());
  ERR_clear_error();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(run(huge), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(vorn_error_raised("invalid parameter", "vorn_decode_encrypted"));
  // Below the ceiling the count is taken: the junk then fails to decrypt,
  // which is a refusal without a reason of ours.
  const Bytes below = encrypted(100'000);
  ASSERT_FALSE(below.empty());
  EXPECT_NE(run(below), 1);
  EXPECT_FALSE(vorn_error_raised("invalid parameter", "vorn_decode_encrypted"));
  EXPECT_EQ(objects, 0);
  ERR_clear_error();
}

// Bad input never makes a key, for one key type of every kind that is
// registered: every truncation, a changed OID, another type's OID, a wrong
// PEM label.
TEST_F(Encoding, DecodersRefuseBadInput) {
  struct Pair {
    const char* name;
    const char* other;
  } pairs[] = {{"ML-KEM-512", "ML-KEM-768"},
               {"x25519_mlkem512", "p256_mlkem512"},
               {"ML-DSA-44", "ML-DSA-65"},
               {"p256_mldsa44", "rsa2048_mldsa44"},
               {"SLH-DSA-SHA2-128f", "SLH-DSA-SHA2-128s"}};
  for (const Pair& p : pairs) {
    if (!registered(p.name)) {
      std::printf("skipped %s: no key management\n", p.name);
      continue;
    }
    SCOPED_TRACE(p.name);
    PkeyPtr key = gen(p.name);
    ASSERT_TRUE(key);
    const Bytes priv = *encode(key.get(), kPriv);
    const Bytes pub = *encode(key.get(), kPub);
    ASSERT_TRUE(decode(lib(), priv, p.name, "DER", kPriv));
    ASSERT_TRUE(decode(lib(), pub, p.name, "DER", kPub));
    for (const Bytes* der : {&priv, &pub})
      for (size_t n = 0; n < der->size(); n++)
        ASSERT_FALSE(decode(lib(), Bytes(der->begin(), der->begin() + n), p.name, "DER", 0)) << n;
    // The other type's decoder takes neither file.
    EXPECT_FALSE(decode(lib(), priv, p.other, "DER", 0));
    EXPECT_FALSE(decode(lib(), pub, p.other, "DER", 0));
    // The last OID byte changed; SubjectPublicKeyInfo: 30 L 30 L 06 L oid...
    Bytes bad_oid = pub;
    const size_t oid_at = 2 + ((bad_oid[1] & 0x80) != 0 ? (bad_oid[1] & 0x7f) : 0);
    ASSERT_EQ(bad_oid[oid_at], 0x30);
    bad_oid[oid_at + 3 + bad_oid[oid_at + 3]] ^= 1;
    EXPECT_FALSE(decode(lib(), bad_oid, p.name, "DER", 0));
    // A PEM block of another label.
    const Bytes pem = *encode(key.get(), kPub, {.output = "PEM"});
    std::string relabel(pem.begin(), pem.end());
    for (size_t at; (at = relabel.find("PUBLIC KEY")) != std::string::npos;) relabel.replace(at, 10, "X509 CRL");
    EXPECT_TRUE(decode(lib(), pem, p.name, "PEM", 0));
    EXPECT_FALSE(decode(lib(), text_of(relabel.c_str()), p.name, "PEM", 0));
  }
}

// A public key of the wrong size inside a valid SubjectPublicKeyInfo, and
// one with parameters in its algorithm, are refused.
TEST_F(Encoding, DecodersRefuseWrongSizeAndParameters) {
  PkeyPtr key = gen("ML-KEM-512");
  ASSERT_TRUE(key);
  const Bytes pub = *octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
  // 2.16.840.1.101.3.4.4.1
  const Bytes oid = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x04, 0x01};
  auto spki_of = [&](size_t keylen, bool null_param) {
    const size_t alg_len = oid.size() + (null_param ? 2 : 0);
    const size_t bits = keylen + 1;
    const size_t body = 2 + alg_len + 4 + bits;
    Bytes out;
    out.reserve(4 + body);
    for (uint8_t b : {uint8_t{0x30}, uint8_t{0x82}, static_cast<uint8_t>(body >> 8), static_cast<uint8_t>(body),
                      uint8_t{0x30}, static_cast<uint8_t>(alg_len)})
      out.push_back(b);
    for (uint8_t b : oid) out.push_back(b);
    if (null_param) {
      out.push_back(0x05);
      out.push_back(0x00);
    }
    for (uint8_t b : {uint8_t{0x03}, uint8_t{0x82}, static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits),
                      uint8_t{0x00}})
      out.push_back(b);
    for (size_t i = 0; i < keylen; i++) out.push_back(pub[i % pub.size()]);
    return out;
  };
  ASSERT_TRUE(decode(lib(), spki_of(pub.size(), false), "ML-KEM-512", "DER", kPub));
  EXPECT_FALSE(decode(lib(), spki_of(pub.size() - 1, false), "ML-KEM-512", "DER", kPub));
  EXPECT_FALSE(decode(lib(), spki_of(pub.size() + 1, false), "ML-KEM-512", "DER", kPub));
  EXPECT_FALSE(decode(lib(), spki_of(pub.size(), true), "ML-KEM-512", "DER", kPub));
}

}  // namespace
}  // namespace vorn::provtest
