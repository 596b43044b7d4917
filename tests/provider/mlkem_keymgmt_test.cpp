// ML-KEM key management through EVP: generation, parameters, import and
// export, checks, comparison and copies, at every level.
#include <gtest/gtest.h>

#include <cstring>

#include "provider_suite.h"

namespace vorn::provtest {
namespace {

// Built with memcpy: GCC 12 misreads vector::insert of short ranges.
Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes out(a.size() + b.size());
  if (!a.empty()) std::memcpy(out.data(), a.data(), a.size());
  if (!b.empty()) std::memcpy(out.data() + a.size(), b.data(), b.size());
  return out;
}
Bytes der_tlv(uint8_t tag, const Bytes& content) {
  const size_t n = content.size();
  Bytes header{tag};
  if (n < 0x80) {
    header.push_back(static_cast<uint8_t>(n));
  } else if (n < 0x100) {
    header.push_back(0x81);
    header.push_back(static_cast<uint8_t>(n));
  } else {
    header.push_back(0x82);
    header.push_back(static_cast<uint8_t>(n >> 8));
    header.push_back(static_cast<uint8_t>(n));
  }
  return concat(header, content);
}
constexpr uint8_t kSeq = 0x30, kOctets = 0x04, kInteger = 0x02;

class MlKemKeymgmt : public ProviderSuite<::testing::TestWithParam<Level>> {
 protected:
  PkeyPtr gen() const { return generate(lib(), GetParam().name, kVorn); }
};

TEST_P(MlKemKeymgmt, GeneratedKeyReportsItsSizes) {
  const Level& lv = GetParam();
  auto key = gen();
  ASSERT_TRUE(key);
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), lv.bits);
  EXPECT_EQ(EVP_PKEY_get_security_bits(key.get()), lv.bits);
  EXPECT_EQ(EVP_PKEY_get_size(key.get()), static_cast<int>(lv.ct));
  EXPECT_TRUE(EVP_PKEY_is_a(key.get(), lv.name));

  auto pub = octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
  auto enc = octets(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY);
  auto priv = octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  ASSERT_TRUE(pub && enc && priv);
  EXPECT_EQ(pub->size(), lv.pk);
  EXPECT_EQ(*enc, *pub);
  EXPECT_EQ(priv->size(), lv.sk);
  // FIPS 203: the decapsulation key embeds the encapsulation key after the
  // 384k bytes of the secret vector.
  EXPECT_TRUE(std::equal(pub->begin(), pub->end(), priv->begin() + (lv.sk - lv.pk - 64)));

  size_t rawlen = 0;
  EXPECT_EQ(EVP_PKEY_get_raw_public_key(key.get(), nullptr, &rawlen), 1);
  EXPECT_EQ(rawlen, lv.pk);

  // Two generations give two different keys.
  auto other = gen();
  ASSERT_TRUE(other);
  EXPECT_NE(*octets(other.get(), OSSL_PKEY_PARAM_PUB_KEY), *pub);
}

TEST_P(MlKemKeymgmt, PrivateKeyImportDerivesThePublicKey) {
  const Level& lv = GetParam();
  auto key = gen();
  ASSERT_TRUE(key);
  const Bytes pub = *octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
  const Bytes priv = *octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);

  // Raw FIPS 203 decapsulation key.
  auto raw = from_priv(lib(), lv.name, kVorn, priv);
  ASSERT_TRUE(raw);
  EXPECT_EQ(*octets(raw.get(), OSSL_PKEY_PARAM_PUB_KEY), pub);
  EXPECT_EQ(*octets(raw.get(), OSSL_PKEY_PARAM_PRIV_KEY), priv);

  // A raw private key brings no seed.
  EXPECT_FALSE(octets(raw.get(), OSSL_PKEY_PARAM_ML_KEM_SEED));

  // The seed-priv form SEQUENCE { seed, OCTET STRING dk } with the seed the
  // key came from: the key keeps its seed.
  ASSERT_TRUE(octets(key.get(), OSSL_PKEY_PARAM_ML_KEM_SEED));
  const Bytes seed = *octets(key.get(), OSSL_PKEY_PARAM_ML_KEM_SEED);
  const Bytes der = der_tlv(kSeq, concat(der_tlv(kOctets, seed), der_tlv(kOctets, priv)));
  auto wrapped = from_priv(lib(), lv.name, kVorn, der);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(*octets(wrapped.get(), OSSL_PKEY_PARAM_PUB_KEY), pub);
  EXPECT_EQ(*octets(wrapped.get(), OSSL_PKEY_PARAM_PRIV_KEY), priv);
  EXPECT_EQ(octets(wrapped.get(), OSSL_PKEY_PARAM_ML_KEM_SEED), seed);
  EXPECT_EQ(EVP_PKEY_eq(wrapped.get(), key.get()), 1);

  // Both parts given: both taken as they are.
  OSSL_PARAM both[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(pub.data()), pub.size()),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, const_cast<uint8_t*>(priv.data()), priv.size()),
      OSSL_PARAM_construct_end()};
  auto pair = from_params(lib(), lv.name, kVorn, EVP_PKEY_KEYPAIR, both);
  ASSERT_TRUE(pair);
  EXPECT_EQ(EVP_PKEY_pairwise_check(PkeyCtxPtr(EVP_PKEY_CTX_new_from_pkey(lib(), pair.get(), kVorn)).get()), 1);

  // A public-key selection takes only the public part, even when the
  // private one is offered.
  auto pub_only = from_params(lib(), lv.name, kVorn, EVP_PKEY_PUBLIC_KEY, both);
  ASSERT_TRUE(pub_only);
  EXPECT_FALSE(octets(pub_only.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  EXPECT_EQ(*octets(pub_only.get(), OSSL_PKEY_PARAM_PUB_KEY), pub);
}

// Imports that must be refused: wrong sizes, foreign forms, and imports
// that bring nothing.
TEST_P(MlKemKeymgmt, MalformedImportsAreRefused) {
  const Level& lv = GetParam();
  auto key = gen();
  ASSERT_TRUE(key);
  const Bytes pub = *octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
  const Bytes priv = *octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  Bytes longer = concat(priv, {0});
  Bytes shorter(priv.begin(), priv.end() - 1);

  struct Case {
    const char* what;
    const char* param;
    Bytes value;
  };
  const Case cases[] = {
      {"private key one byte long", OSSL_PKEY_PARAM_PRIV_KEY, longer},
      {"private key one byte short", OSSL_PKEY_PARAM_PRIV_KEY, shorter},
      {"64-byte seed as private key", OSSL_PKEY_PARAM_PRIV_KEY, pattern(64, 2)},
      // The OCTET STRING forms are read (priv-only, keypair), but only whole.
      {"short private key in an OCTET STRING", OSSL_PKEY_PARAM_PRIV_KEY, der_tlv(kOctets, shorter)},
      {"private key and a foreign public key in an OCTET STRING", OSSL_PKEY_PARAM_PRIV_KEY,
       der_tlv(kOctets, concat(priv, pattern(pub.size(), 5)))},
      {"seed-priv with a short key", OSSL_PKEY_PARAM_PRIV_KEY,
       der_tlv(kSeq, concat(der_tlv(kOctets, pattern(64, 3)), der_tlv(kOctets, shorter)))},
      {"three-element sequence", OSSL_PKEY_PARAM_PRIV_KEY,
       der_tlv(kSeq, concat(concat(der_tlv(kOctets, pattern(64, 3)), der_tlv(kOctets, priv)), der_tlv(kOctets, {1})))},
      {"seed-priv whose second element is no OCTET STRING", OSSL_PKEY_PARAM_PRIV_KEY,
       der_tlv(kSeq, concat(der_tlv(kOctets, pattern(64, 3)), der_tlv(kInteger, {1})))},
      {"seed-priv with a 63-byte seed", OSSL_PKEY_PARAM_PRIV_KEY,
       der_tlv(kSeq, concat(der_tlv(kOctets, pattern(63, 3)), der_tlv(kOctets, priv)))},
      {"empty private key", OSSL_PKEY_PARAM_PRIV_KEY, {}},
      {"public key one byte long", OSSL_PKEY_PARAM_PUB_KEY, concat(pub, {0})},
      {"public key one byte short", OSSL_PKEY_PARAM_PUB_KEY, Bytes(pub.begin(), pub.end() - 1)},
      {"63-byte seed", OSSL_PKEY_PARAM_ML_KEM_SEED, pattern(63, 4)},
      {"65-byte seed", OSSL_PKEY_PARAM_ML_KEM_SEED, pattern(65, 4)},
      {"unknown parameter only", "seeds", pattern(64, 4)},
  };
  for (const Case& c : cases) {
    OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(c.param, const_cast<uint8_t*>(c.value.data()),
                                                             c.value.size()),
                           OSSL_PARAM_construct_end()};
    EXPECT_FALSE(from_params(lib(), lv.name, kVorn, EVP_PKEY_KEYPAIR, params)) << c.what;
  }
  // A priv of the wrong type.
  char text[] = "not octets";
  OSSL_PARAM utf8[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_PRIV_KEY, text, 0),
                       OSSL_PARAM_construct_end()};
  EXPECT_FALSE(from_params(lib(), lv.name, kVorn, EVP_PKEY_KEYPAIR, utf8));

  ERR_clear_error();
}

// Every part given must describe the same key, and pass the FIPS 203 input
// checks; an import that cannot use a part it was given fails, with a
// reason, rather than making a smaller key.
TEST_P(MlKemKeymgmt, PartsThatDoNotMakeOneValidKeyAreRefused) {
  const Level& lv = GetParam();
  auto key = gen();
  auto other = gen();
  ASSERT_TRUE(key && other);
  ASSERT_TRUE(octets(key.get(), OSSL_PKEY_PARAM_ML_KEM_SEED) && octets(other.get(), OSSL_PKEY_PARAM_ML_KEM_SEED));
  const Bytes pub = *octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
  const Bytes priv = *octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  const Bytes seed = *octets(key.get(), OSSL_PKEY_PARAM_ML_KEM_SEED);
  const Bytes other_pub = *octets(other.get(), OSSL_PKEY_PARAM_PUB_KEY);
  const Bytes other_priv = *octets(other.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  const Bytes other_seed = *octets(other.get(), OSSL_PKEY_PARAM_ML_KEM_SEED);
  const size_t ek_at = lv.sk - lv.pk - 64;  // dk = dk_pke || ek || H(ek) || z

  // A first coefficient of 4095 (>= q): the modulus check fails.
  Bytes big_coeff = pub;
  big_coeff[0] = 0xff;
  big_coeff[1] |= 0x0f;
  // The stored H(ek) corrupted: the hash check fails.
  Bytes bad_hash = priv;
  bad_hash[lv.sk - 64] ^= 1;
  // Another key's ek and H(ek) inside this dk: both checks pass, but the
  // parts do not work together.
  Bytes spliced = priv;
  std::memcpy(spliced.data() + ek_at, other_priv.data() + ek_at, lv.pk + 32);
  const Bytes two_ints = der_tlv(kSeq, concat(der_tlv(kInteger, {1}), der_tlv(kInteger, {2})));
  const Bytes zero_seed_priv = der_tlv(kSeq, concat(der_tlv(kOctets, Bytes(64, 0)), der_tlv(kOctets, priv)));
  const Bytes none;

  struct Case {
    const char* what;
    Bytes seed, priv, pub;
    const char* reason;
  };
  const Case cases[] = {
      {"public key of another key beside the private key", none, priv, other_pub, "invalid key"},
      {"coefficient 4095 in the public key", none, none, big_coeff, "invalid key"},
      {"corrupted hash in the private key", none, bad_hash, none, "invalid key"},
      {"private key carrying another key's public key", none, spliced, none, "invalid key"},
      {"SEQUENCE { INTEGER, INTEGER } beside a valid public key", none, two_ints, pub, "invalid encoding"},
      {"seed-priv with a zero seed", none, zero_seed_priv, none, "invalid key"},
      {"seed of another key beside the private key", other_seed, priv, none, "invalid key"},
      {"seed of another key beside the public key", other_seed, none, pub, "invalid key"},
      {"63-byte seed beside the private key", Bytes(seed.begin(), seed.end() - 1), priv, none, "invalid size"},
  };
  for (const Case& c : cases) {
    OSSL_PARAM params[4];
    size_t n = 0;
    auto add = [&](const char* name, const Bytes& b) {
      if (!b.empty())
        params[n++] = OSSL_PARAM_construct_octet_string(name, const_cast<uint8_t*>(b.data()), b.size());
    };
    add(OSSL_PKEY_PARAM_ML_KEM_SEED, c.seed);
    add(OSSL_PKEY_PARAM_PRIV_KEY, c.priv);
    add(OSSL_PKEY_PARAM_PUB_KEY, c.pub);
    params[n] = OSSL_PARAM_construct_end();
    ERR_clear_error();
    EXPECT_FALSE(from_params(lib(), lv.name, kVorn, EVP_PKEY_KEYPAIR, params)) << c.what;
    EXPECT_TRUE(vorn_error_raised(c.reason, "vorn_key_import")) << c.what;
  }
  // The untouched parts still import, alone and together.
  OSSL_PARAM all[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_ML_KEM_SEED, const_cast<uint8_t*>(seed.data()), seed.size()),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, const_cast<uint8_t*>(priv.data()), priv.size()),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(pub.data()), pub.size()),
      OSSL_PARAM_construct_end()};
  auto whole = from_params(lib(), lv.name, kVorn, EVP_PKEY_KEYPAIR, all);
  ASSERT_TRUE(whole);
  EXPECT_EQ(EVP_PKEY_eq(whole.get(), key.get()), 1);
  EXPECT_EQ(octets(whole.get(), OSSL_PKEY_PARAM_ML_KEM_SEED), seed);
}

// A copy of the private part alone keeps the public key the private key
// embeds, and the seed it came from.
TEST_P(MlKemKeymgmt, PrivateOnlyCopyKeepsTheEmbeddedPublicKey) {
  const Level& lv = GetParam();
  RawKeymgmt km = raw_keymgmt(env_->vorn(), lv.name);
  ASSERT_TRUE(km.ok());
  auto key = gen();
  ASSERT_TRUE(key);
  ASSERT_TRUE(octets(key.get(), OSSL_PKEY_PARAM_ML_KEM_SEED));
  const Bytes seed = *octets(key.get(), OSSL_PKEY_PARAM_ML_KEM_SEED);
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_ML_KEM_SEED, const_cast<uint8_t*>(seed.data()), seed.size()),
      OSSL_PARAM_construct_end()};
  void* src = km.new_key(km.provctx);
  ASSERT_NE(src, nullptr);
  ASSERT_EQ(km.import(src, OSSL_KEYMGMT_SELECT_KEYPAIR, params), 1);
  void* copy = km.dup(src, OSSL_KEYMGMT_SELECT_PRIVATE_KEY);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(km.has(copy, OSSL_KEYMGMT_SELECT_KEYPAIR), 1);
  EXPECT_EQ(km.octets(copy, OSSL_PKEY_PARAM_PUB_KEY), octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY));
  EXPECT_EQ(km.octets(copy, OSSL_PKEY_PARAM_ML_KEM_SEED), seed);
  // A public-only copy has neither private key nor seed.
  void* pub_copy = km.dup(src, OSSL_KEYMGMT_SELECT_PUBLIC_KEY);
  ASSERT_NE(pub_copy, nullptr);
  EXPECT_EQ(km.has(pub_copy, OSSL_KEYMGMT_SELECT_PRIVATE_KEY), 0);
  EXPECT_FALSE(km.octets(pub_copy, OSSL_PKEY_PARAM_ML_KEM_SEED));
  km.free_key(pub_copy);
  km.free_key(copy);
  km.free_key(src);
}

TEST_P(MlKemKeymgmt, ChecksSeeWhatTheKeyHolds) {
  const Level& lv = GetParam();
  auto key = gen();
  ASSERT_TRUE(key);
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key.get(), kVorn));
  EXPECT_EQ(EVP_PKEY_check(ctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_public_check(ctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_private_check(ctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_pairwise_check(ctx.get()), 1);

  auto pub_only = from_pub(lib(), lv.name, kVorn, *octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY));
  ASSERT_TRUE(pub_only);
  PkeyCtxPtr pctx(EVP_PKEY_CTX_new_from_pkey(lib(), pub_only.get(), kVorn));
  EXPECT_EQ(EVP_PKEY_public_check(pctx.get()), 1);
  EXPECT_NE(EVP_PKEY_private_check(pctx.get()), 1);
  EXPECT_NE(EVP_PKEY_pairwise_check(pctx.get()), 1);

  // A peer's share set as "encoded-pub-key" that fails the modulus check is
  // refused when it is set, as OpenSSL's own ML-KEM refuses it (its TLS stack
  // then answers illegal_parameter), and the key keeps no public key.
  Bytes big_coeff = *octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
  big_coeff[0] = 0xff;
  big_coeff[1] |= 0x0f;
  for (const char* props : {kVorn, kDefault}) {
    SCOPED_TRACE(props);
    auto params = generate(lib(), lv.name, props);
    ASSERT_TRUE(params);
    PkeyPtr share(EVP_PKEY_new());
    ASSERT_EQ(EVP_PKEY_copy_parameters(share.get(), params.get()), 1);
    ERR_clear_error();
    EXPECT_NE(EVP_PKEY_set1_encoded_public_key(share.get(), big_coeff.data(), big_coeff.size()), 1);
  }
  PkeyPtr share(EVP_PKEY_new());
  ASSERT_EQ(EVP_PKEY_copy_parameters(share.get(), key.get()), 1);
  ERR_clear_error();
  EXPECT_NE(EVP_PKEY_set1_encoded_public_key(share.get(), big_coeff.data(), big_coeff.size()), 1);
  EXPECT_TRUE(vorn_error_raised("invalid key", "vorn_key_set_params"));
  EXPECT_FALSE(encapsulate(lib(), share.get(), kVorn));
  ERR_clear_error();
}

TEST_P(MlKemKeymgmt, MatchComparesPublicKeysAndLevels) {
  const Level& lv = GetParam();
  auto key = gen();
  auto other = gen();
  ASSERT_TRUE(key && other);
  auto pub_only = from_pub(lib(), lv.name, kVorn, *octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY));
  ASSERT_TRUE(pub_only);
  EXPECT_EQ(EVP_PKEY_eq(key.get(), pub_only.get()), 1);
  EXPECT_EQ(EVP_PKEY_eq(key.get(), key.get()), 1);
  EXPECT_NE(EVP_PKEY_eq(key.get(), other.get()), 1);
  EXPECT_EQ(EVP_PKEY_parameters_eq(key.get(), other.get()), 1);

  // Another level never matches, whatever the selection.
  const char* other_level = std::strcmp(lv.name, "ML-KEM-512") == 0 ? "ML-KEM-768" : "ML-KEM-512";
  auto foreign = generate(lib(), other_level, kVorn);
  ASSERT_TRUE(foreign);
  EXPECT_NE(EVP_PKEY_eq(key.get(), foreign.get()), 1);
  EXPECT_NE(EVP_PKEY_parameters_eq(key.get(), foreign.get()), 1);
  ERR_clear_error();
}

TEST_P(MlKemKeymgmt, DuplicatesAreIndependentAndComplete) {
  const Level& lv = GetParam();
  auto key = gen();
  ASSERT_TRUE(key);
  PkeyPtr copy(EVP_PKEY_dup(key.get()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(*octets(copy.get(), OSSL_PKEY_PARAM_PRIV_KEY), *octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  EXPECT_EQ(EVP_PKEY_eq(copy.get(), key.get()), 1);
  auto enc = encapsulate(lib(), key.get(), kVorn);
  ASSERT_TRUE(enc);
  key.reset();  // the copy owns its own bytes
  EXPECT_EQ(decapsulate(lib(), copy.get(), kVorn, enc->ct), enc->ss);

  auto pub_only = from_pub(lib(), lv.name, kVorn, *octets(copy.get(), OSSL_PKEY_PARAM_PUB_KEY));
  ASSERT_TRUE(pub_only);
  PkeyPtr pub_copy(EVP_PKEY_dup(pub_only.get()));
  ASSERT_TRUE(pub_copy);
  EXPECT_FALSE(octets(pub_copy.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  EXPECT_EQ(EVP_PKEY_eq(pub_copy.get(), copy.get()), 1);
  ERR_clear_error();
}

// The peer-key flow of TLS: an empty key of the right type gets the peer's
// encoded public key, then serves one encapsulation.
TEST_P(MlKemKeymgmt, EncodedPublicKeyMakesAPublicKey) {
  auto peer = gen();
  ASSERT_TRUE(peer);
  const Bytes peer_pub = *octets(peer.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY);

  PkeyPtr share(EVP_PKEY_new());
  ASSERT_EQ(EVP_PKEY_copy_parameters(share.get(), peer.get()), 1);
  // Nothing is there yet: no export, no encapsulation to an all-zero key.
  EXPECT_FALSE(octets(share.get(), OSSL_PKEY_PARAM_PUB_KEY));
  ERR_clear_error();
  EXPECT_FALSE(encapsulate(lib(), share.get(), kVorn));
  EXPECT_TRUE(vorn_error_raised("no public key", "vorn_kem_encapsulate"));

  ASSERT_EQ(EVP_PKEY_set1_encoded_public_key(share.get(), peer_pub.data(), peer_pub.size()), 1);
  auto enc = encapsulate(lib(), share.get(), kVorn);
  ASSERT_TRUE(enc);
  EXPECT_EQ(decapsulate(lib(), peer.get(), kVorn, enc->ct), enc->ss);

  // Wrong sizes are refused.
  EXPECT_NE(EVP_PKEY_set1_encoded_public_key(share.get(), peer_pub.data(), peer_pub.size() - 1), 1);
  ERR_clear_error();

  // Setting it on a complete key leaves a public key: the private part and
  // its seed are gone.
  auto full = gen();
  ASSERT_TRUE(full);
  ASSERT_EQ(EVP_PKEY_set1_encoded_public_key(full.get(), peer_pub.data(), peer_pub.size()), 1);
  EXPECT_FALSE(octets(full.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  EXPECT_EQ(*octets(full.get(), OSSL_PKEY_PARAM_PUB_KEY), peer_pub);
  ERR_clear_error();
  EXPECT_FALSE(decapsulate(lib(), full.get(), kVorn, enc->ct));
  EXPECT_TRUE(vorn_error_raised("invalid key", "vorn_kem_decapsulate"));
}

TEST_P(MlKemKeymgmt, GenerationGroupMustNameTheLevel) {
  const Level& lv = GetParam();
  std::string lower(lv.name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), lv.name, kVorn));
  ASSERT_TRUE(ctx);
  ASSERT_EQ(EVP_PKEY_keygen_init(ctx.get()), 1);
  OSSL_PARAM same[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, lower.data(), 0),
                       OSSL_PARAM_construct_end()};
  EXPECT_EQ(EVP_PKEY_CTX_set_params(ctx.get(), same), 1);
  // OpenSSL's TLS stack passes an empty group; it names no level.
  char empty[] = "";
  OSSL_PARAM none[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, empty, 0),
                       OSSL_PARAM_construct_end()};
  EXPECT_EQ(EVP_PKEY_CTX_set_params(ctx.get(), none), 1);

  const char* other = std::strcmp(lv.name, "ML-KEM-512") == 0 ? "ML-KEM-768" : "ML-KEM-512";
  OSSL_PARAM differ[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(other), 0),
      OSSL_PARAM_construct_end()};
  ERR_clear_error();
  EXPECT_NE(EVP_PKEY_CTX_set_params(ctx.get(), differ), 1);
  EXPECT_TRUE(vorn_error_raised("invalid parameter", "vorn_gen_set_params"));

  // The level did not change.
  EVP_PKEY* pkey = nullptr;
  ASSERT_EQ(EVP_PKEY_generate(ctx.get(), &pkey), 1);
  PkeyPtr key(pkey);
  EXPECT_EQ(octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY)->size(), lv.pk);
}

TEST_P(MlKemKeymgmt, PropertiesAreSettable) {
  auto key = gen();
  ASSERT_TRUE(key);
  EXPECT_EQ(EVP_PKEY_set_utf8_string_param(key.get(), OSSL_PKEY_PARAM_PROPERTIES, "provider=vornprovider"), 1);
  PkeyPtr copy(EVP_PKEY_dup(key.get()));
  EXPECT_TRUE(copy);
}

INSTANTIATE_TEST_SUITE_P(Levels, MlKemKeymgmt, ::testing::ValuesIn(mlkem_levels()),
                         [](const auto& p) { return test_name(p.param.name); });

}  // namespace
}  // namespace vorn::provtest
