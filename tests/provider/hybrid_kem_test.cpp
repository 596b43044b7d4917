// The hybrid KEM key types through the public EVP API, group by group: the
// published sizes, the part order checked against OpenSSL's own ML-KEM and
// Diffie-Hellman on the pieces, the "priv" and "pub" forms, matching of both
// halves, and every malformed input failing with 0 and a reason.
#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <cstring>

#include "hybrid_groups.h"
#include "provider_suite.h"

namespace vorn::provtest {
namespace {

Bytes be32(size_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}
Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class HybridKem : public ProviderSuite<::testing::TestWithParam<HybridGroup>> {
 protected:
  const HybridGroup& g() const { return GetParam(); }

  // The raw result of one encapsulation with the given buffer sizes; the
  // secret buffer must keep its filler when the call fails.
  int raw_encapsulate(EVP_PKEY* key, size_t ctlen, size_t sslen, bool* secret_untouched) const {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key, kVorn));
    if (!ctx || EVP_PKEY_encapsulate_init(ctx.get(), nullptr) != 1) return -100;
    Bytes ct(ctlen + 8, 0xA5), ss(sslen + 8, 0xA5);
    const int rc = EVP_PKEY_encapsulate(ctx.get(), ct.data(), &ctlen, ss.data(), &sslen);
    *secret_untouched = ss == Bytes(ss.size(), 0xA5);
    return rc;
  }
  int raw_decapsulate(EVP_PKEY* key, const Bytes& ct, size_t sslen, bool* secret_untouched) const {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key, kVorn));
    if (!ctx || EVP_PKEY_decapsulate_init(ctx.get(), nullptr) != 1) return -100;
    Bytes ss(sslen + 8, 0xA5);
    const int rc = EVP_PKEY_decapsulate(ctx.get(), ss.data(), &sslen, ct.data(), ct.size());
    *secret_untouched = ss == Bytes(ss.size(), 0xA5);
    return rc;
  }

  // The classical piece of a public key or ciphertext replaced.
  Bytes with_classical(const Bytes& whole, size_t mlkem_len, const Bytes& classical) const {
    Bytes out = whole;
    std::memcpy(out.data() + pieces(g(), mlkem_len, classical.size()).classical, classical.data(), classical.size());
    return out;
  }
  Bytes classical_of(const Bytes& whole, size_t mlkem_len) const {
    return slice(whole, pieces(g(), mlkem_len, g().classical_pub()).classical, g().classical_pub());
  }
};

TEST(HybridCatalogue, ThirteenGroupsWithPublishedSizes) {
  EXPECT_EQ(catalogue_rows(vorn::prov::Kind::HYBRID_KEM).size(), 13u);
  EXPECT_EQ(hybrid_groups().size(), 13u);
}

// Every size of the group, and each piece of the key, ciphertext and secret
// where the group's order puts it: OpenSSL's ML-KEM and Diffie-Hellman,
// given the pieces, agree with the hybrid results.
TEST_P(HybridKem, SizesAndPartOrderAgreeWithOpenSslOnThePieces) {
  auto key = generate(lib(), g().name, kVorn);
  ASSERT_TRUE(key);
  const Bytes pub = *octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
  const Bytes priv = *octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  EXPECT_EQ(pub.size(), g().pub);
  EXPECT_EQ(octets(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY), pub);
  // "priv" is both private parts; the PKCS#8 payload adds the 4-byte
  // prefix and the ML-KEM public key.
  ASSERT_EQ(priv.size() + 4 + g().mlkem_pk, g().payload);
  EXPECT_EQ(EVP_PKEY_get_size(key.get()), static_cast<int>(g().ct));
  EXPECT_EQ(EVP_PKEY_get_security_bits(key.get()), g().row->security_bits);

  const size_t cpub = g().classical_pub(), cpriv = g().classical_priv(), css = g().classical_ss();
  const Pieces pk_at = pieces(g(), g().mlkem_pk, cpub);
  const Pieces sk_at = pieces(g(), g().mlkem_sk, cpriv);
  const Bytes mlkem_pk = slice(pub, pk_at.pq, g().mlkem_pk);
  const Bytes mlkem_sk = slice(priv, sk_at.pq, g().mlkem_sk);
  const Bytes classical_pk = slice(pub, pk_at.classical, cpub);
  const Bytes classical_sk = slice(priv, sk_at.classical, cpriv);
  if (!g().raw()) {
    EXPECT_EQ(classical_pk[0], 0x04);
  }

  auto ossl_mlkem = from_priv(lib(), g().mlkem(), kDefault, mlkem_sk);
  ASSERT_TRUE(ossl_mlkem);
  EXPECT_EQ(octets(ossl_mlkem.get(), OSSL_PKEY_PARAM_PUB_KEY), mlkem_pk);
  auto ossl_classical = classical_private(lib(), g(), classical_sk);
  auto ossl_classical_pub = classical_public(lib(), g(), classical_pk);
  ASSERT_TRUE(ossl_classical && ossl_classical_pub);
  // The public piece belongs to the private piece: a third key agrees with both.
  PkeyPtr third;
  if (g().raw()) {
    third = generate(lib(), OBJ_nid2sn(g().nid()), kDefault);
  } else {
    PkeyCtxPtr c(EVP_PKEY_CTX_new_from_name(lib(), "EC", kDefault));
    EVP_PKEY* k = nullptr;
    if (c && EVP_PKEY_keygen_init(c.get()) == 1 && EVP_PKEY_CTX_set_group_name(c.get(), OBJ_nid2sn(g().nid())) == 1 &&
        EVP_PKEY_keygen(c.get(), &k) == 1)
      third.reset(k);
  }
  ASSERT_TRUE(third);
  const Bytes dh = classical_derive(lib(), third.get(), ossl_classical_pub.get());
  EXPECT_EQ(dh.size(), css);
  EXPECT_EQ(classical_derive(lib(), ossl_classical.get(), third.get()), dh);

  auto enc = encapsulate(lib(), key.get(), kVorn);
  ASSERT_TRUE(enc);
  ASSERT_EQ(enc->ct.size(), g().ct);
  ASSERT_EQ(enc->ss.size(), g().ss);
  const Pieces ct_at = pieces(g(), g().mlkem_ct, cpub);
  const Pieces ss_at = pieces(g(), 32, css);
  EXPECT_EQ(decapsulate(lib(), ossl_mlkem.get(), kDefault, slice(enc->ct, ct_at.pq, g().mlkem_ct)),
            slice(enc->ss, ss_at.pq, 32));
  auto ephemeral = classical_public(lib(), g(), slice(enc->ct, ct_at.classical, cpub));
  ASSERT_TRUE(ephemeral);
  EXPECT_EQ(classical_derive(lib(), ossl_classical.get(), ephemeral.get()), slice(enc->ss, ss_at.classical, css));
  EXPECT_EQ(decapsulate(lib(), key.get(), kVorn, enc->ct), enc->ss);

  // The size query alone.
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), key.get(), kVorn));
  size_t ctlen = 0, sslen = 0;
  ASSERT_EQ(EVP_PKEY_encapsulate_init(ctx.get(), nullptr), 1);
  EXPECT_EQ(EVP_PKEY_encapsulate(ctx.get(), nullptr, &ctlen, nullptr, &sslen), 1);
  EXPECT_EQ(ctlen, g().ct);
  EXPECT_EQ(sslen, g().ss);
}

// Every accepted spelling of "priv" and "pub" gives the same key, which
// decapsulates what was made for the original and writes itself out again
// in full (the EC point and the ML-KEM public key are rebuilt).
TEST_P(HybridKem, PrivateAndPublicFormsRestoreTheKey) {
  auto key = generate(lib(), g().name, kVorn);
  ASSERT_TRUE(key);
  const Bytes parts = *octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  const Bytes pub = *octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
  const Bytes mlkem_pk = slice(pub, pieces(g(), g().mlkem_pk, g().classical_pub()).pq, g().mlkem_pk);
  const Bytes payload = cat(cat(be32(g().classical_priv()), parts), mlkem_pk);
  ASSERT_EQ(payload.size(), g().payload);
  auto enc = encapsulate(lib(), key.get(), kVorn);
  ASSERT_TRUE(enc);

  const struct {
    const char* what;
    Bytes priv;
  } forms[] = {
      {"as exported", parts},
      {"with the prefix", cat(be32(g().classical_priv()), parts)},
      {"with the ML-KEM public key", cat(parts, mlkem_pk)},
      {"PKCS#8 payload", payload},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.what);
    auto back = from_priv(lib(), g().name, kVorn, f.priv);
    ASSERT_TRUE(back);
    EXPECT_EQ(EVP_PKEY_eq(back.get(), key.get()), 1);
    EXPECT_EQ(octets(back.get(), OSSL_PKEY_PARAM_PRIV_KEY), parts);
    EXPECT_EQ(octets(back.get(), OSSL_PKEY_PARAM_PUB_KEY), pub);
    EXPECT_EQ(decapsulate(lib(), back.get(), kVorn, enc->ct), enc->ss);
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), back.get(), kVorn));
    EXPECT_EQ(EVP_PKEY_check(ctx.get()), 1);
    // And a copy of the imported key, the way OpenSSL hands keys around.
    PkeyPtr copy(EVP_PKEY_dup(back.get()));
    ASSERT_TRUE(copy);
    back.reset();
    EXPECT_EQ(decapsulate(lib(), copy.get(), kVorn, enc->ct), enc->ss);
  }

  for (const Bytes& p : {pub, cat(be32(g().classical_pub()), pub)}) {
    auto pk = from_pub(lib(), g().name, kVorn, p);
    ASSERT_TRUE(pk) << p.size();
    EXPECT_EQ(EVP_PKEY_eq(pk.get(), key.get()), 1);
    EXPECT_FALSE(octets(pk.get(), OSSL_PKEY_PARAM_PRIV_KEY));
    auto e = encapsulate(lib(), pk.get(), kVorn);
    ASSERT_TRUE(e);
    EXPECT_EQ(decapsulate(lib(), key.get(), kVorn, e->ct), e->ss);
  }

  // Refused: a prefix that does not announce the classical size, an appended
  // ML-KEM public key that is not the private key's own, a classical
  // private key of the wrong length.
  Bytes bad_prefix = payload;
  bad_prefix[3] ^= 0x01;
  Bytes wrong_pub = payload;
  wrong_pub.back() ^= 0x01;
  const struct {
    Bytes priv;
    const char* reason;
  } refused[] = {
      {bad_prefix, "invalid size"},
      {wrong_pub, "invalid key"},
      {slice(payload, 0, payload.size() - 1), "invalid size"},
      {cat(payload, {0}), "invalid size"},
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(from_priv(lib(), g().name, kVorn, r.priv)) << r.priv.size();
    EXPECT_TRUE(vorn_error_raised(r.reason)) << r.priv.size();
  }
  Bytes bad_pub_prefix = cat(be32(g().classical_pub() + 1), pub);
  EXPECT_FALSE(from_pub(lib(), g().name, kVorn, bad_pub_prefix));
  EXPECT_TRUE(vorn_error_raised("invalid size"));
}

// Two keys with the same ML-KEM half but different classical halves are
// different keys.
// The ML-KEM half of a hybrid private key is held to what a pure ML-KEM key
// is: a secret vector that does not belong to its public key (one byte
// changed: decapsulation would give another secret without an error) or one
// with a coefficient of q or more is refused, in every form "priv" takes;
// the key's own checks pass for the key as generated.
TEST_P(HybridKem, ForeignMlkemSecretVectorIsRefused) {
  auto key = generate(lib(), g().name, kVorn);
  ASSERT_TRUE(key);
  PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(lib(), key.get(), kVorn));
  EXPECT_EQ(EVP_PKEY_check(check.get()), 1);
  EXPECT_EQ(EVP_PKEY_pairwise_check(check.get()), 1);
  const Bytes parts = *octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  const Bytes pub = *octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
  const Bytes mlkem_pk = slice(pub, pieces(g(), g().mlkem_pk, g().classical_pub()).pq, g().mlkem_pk);
  const size_t s_at = pieces(g(), g().mlkem_sk, g().classical_priv()).pq;  // s^ opens the ML-KEM key
  Bytes flipped = parts, over_q = parts;
  flipped[s_at + 5] ^= 0x01;
  over_q[s_at] = 0xFF;  // coefficient 0 = 4095
  over_q[s_at + 1] |= 0x0F;
  for (const Bytes* bad : {&flipped, &over_q}) {
    for (const Bytes& priv : {*bad, cat(cat(be32(g().classical_priv()), *bad), mlkem_pk)}) {
      ERR_clear_error();
      EXPECT_FALSE(from_priv(lib(), g().name, kVorn, priv)) << (bad == &flipped ? "flipped" : "q or more");
      EXPECT_TRUE(vorn_error_raised("invalid key"));
    }
  }
}

TEST_P(HybridKem, MatchComparesBothHalves) {
  auto a = generate(lib(), g().name, kVorn);
  auto b = generate(lib(), g().name, kVorn);
  ASSERT_TRUE(a && b);
  const Bytes pa = *octets(a.get(), OSSL_PKEY_PARAM_PUB_KEY);
  const Bytes pb = *octets(b.get(), OSSL_PKEY_PARAM_PUB_KEY);
  auto same = from_pub(lib(), g().name, kVorn, pa);
  auto mixed = from_pub(lib(), g().name, kVorn, with_classical(pa, g().mlkem_pk, classical_of(pb, g().mlkem_pk)));
  ASSERT_TRUE(same && mixed);
  EXPECT_EQ(EVP_PKEY_eq(same.get(), a.get()), 1);
  EXPECT_NE(EVP_PKEY_eq(mixed.get(), a.get()), 1);
  EXPECT_NE(EVP_PKEY_eq(mixed.get(), b.get()), 1);
  ERR_clear_error();
}

// The server's road (a key share set on a key from parameter generation)
// encapsulates; a key without a private half never decapsulates, and a
// complete key that takes a new share becomes a public key.
TEST_P(HybridKem, PublicKeysOnlyEncapsulate) {
  auto key = generate(lib(), g().name, kVorn);
  ASSERT_TRUE(key);
  auto empty = paramgen(lib(), g().name, kVorn);
  ASSERT_TRUE(empty);
  bool untouched = false;
  EXPECT_EQ(raw_encapsulate(empty.get(), g().ct, g().ss, &untouched), 0);
  EXPECT_TRUE(untouched);
  EXPECT_TRUE(vorn_error_raised("no public key"));

  auto server = from_share(lib(), g().name, kVorn, encoded_public(key.get()));
  ASSERT_TRUE(server);
  auto enc = encapsulate(lib(), server.get(), kVorn);
  ASSERT_TRUE(enc);
  EXPECT_EQ(decapsulate(lib(), key.get(), kVorn, enc->ct), enc->ss);
  for (EVP_PKEY* pk : {server.get(), empty.get()}) {
    EXPECT_EQ(raw_decapsulate(pk, enc->ct, g().ss, &untouched), 0);
    EXPECT_TRUE(untouched);
    EXPECT_TRUE(vorn_error_raised("invalid key"));
  }

  auto other = generate(lib(), g().name, kVorn);
  ASSERT_TRUE(other);
  PkeyPtr copy(EVP_PKEY_dup(key.get()));
  ASSERT_EQ(EVP_PKEY_set1_encoded_public_key(copy.get(), encoded_public(other.get()).data(), g().pub), 1);
  EXPECT_FALSE(octets(copy.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  EXPECT_EQ(raw_decapsulate(copy.get(), enc->ct, g().ss, &untouched), 0);
  EXPECT_TRUE(vorn_error_raised("invalid key"));
  // The original keeps its own halves.
  EXPECT_EQ(decapsulate(lib(), key.get(), kVorn, enc->ct), enc->ss);
}

// Malformed shares, ciphertexts and output buffers: each call returns 0
// (never a negative value that a caller testing !ret would take for
// success), raises a reason, and writes no secret.
TEST_P(HybridKem, MalformedInputFailsWithZeroAndAReason) {
  auto key = generate(lib(), g().name, kVorn);
  ASSERT_TRUE(key);
  const Bytes share = encoded_public(key.get());
  auto enc = encapsulate(lib(), key.get(), kVorn);
  ASSERT_TRUE(enc);
  bool untouched = false;

  for (size_t len : {size_t{0}, g().mlkem_pk, g().pub - 1, g().pub + 1, g().pub + 4}) {
    SCOPED_TRACE(len);
    auto k = paramgen(lib(), g().name, kVorn);
    ASSERT_TRUE(k);
    const Bytes bad = len <= share.size() ? slice(share, 0, len) : cat(share, Bytes(len - share.size(), 1));
    EXPECT_EQ(EVP_PKEY_set1_encoded_public_key(k.get(), bad.data(), bad.size()), 0);
    EXPECT_TRUE(vorn_error_raised("invalid size"));
  }

  // Classical pieces that are no usable public key: off the curve, the
  // point at infinity, a compressed point, and for X25519/X448 all zeros,
  // whose Diffie-Hellman result is all zero.
  const size_t cpub = g().classical_pub();
  Bytes zeros(cpub, 0);
  struct BadPiece {
    const char* what;
    Bytes piece;
    bool refused_on_import;
  };
  std::vector<BadPiece> bad_pieces;
  if (g().raw()) {
    bad_pieces.push_back({"all-zero share", zeros, false});
  } else {
    Bytes off_curve = classical_of(share, g().mlkem_pk);
    off_curve.back() ^= 0x01;
    Bytes compressed = classical_of(share, g().mlkem_pk);
    compressed[0] = 0x02;
    bad_pieces.push_back({"point off the curve", off_curve, true});
    bad_pieces.push_back({"point at infinity", zeros, true});
    bad_pieces.push_back({"compressed point", compressed, true});
  }
  for (const BadPiece& b : bad_pieces) {
    SCOPED_TRACE(b.what);
    // As a key share...
    auto k = paramgen(lib(), g().name, kVorn);
    ASSERT_TRUE(k);
    const Bytes bad_share = with_classical(share, g().mlkem_pk, b.piece);
    const int set = EVP_PKEY_set1_encoded_public_key(k.get(), bad_share.data(), bad_share.size());
    if (b.refused_on_import) {
      EXPECT_EQ(set, 0);
      EXPECT_TRUE(vorn_error_raised("invalid encoding"));
    } else {
      ASSERT_EQ(set, 1);
      EXPECT_EQ(raw_encapsulate(k.get(), g().ct, g().ss, &untouched), 0);
      EXPECT_TRUE(untouched);
      EXPECT_TRUE(vorn_error_raised("encapsulation failed"));
    }
    // ...and as the ephemeral key in a ciphertext.
    const Bytes bad_ct = with_classical(enc->ct, g().mlkem_ct, b.piece);
    EXPECT_EQ(raw_decapsulate(key.get(), bad_ct, g().ss, &untouched), 0);
    EXPECT_TRUE(untouched);
    EXPECT_TRUE(vorn_error_raised("decapsulation failed"));
  }

  for (size_t len : {g().ct - 1, g().ct + 1, g().mlkem_ct, size_t{1}}) {
    SCOPED_TRACE(len);
    const Bytes bad = len <= enc->ct.size() ? slice(enc->ct, 0, len) : cat(enc->ct, {0});
    EXPECT_EQ(raw_decapsulate(key.get(), bad, g().ss, &untouched), 0);
    EXPECT_TRUE(untouched);
    EXPECT_TRUE(vorn_error_raised("invalid size"));
  }
  EXPECT_EQ(raw_decapsulate(key.get(), enc->ct, g().ss - 1, &untouched), 0);
  EXPECT_TRUE(untouched);
  EXPECT_TRUE(vorn_error_raised("buffer too small"));
  EXPECT_EQ(raw_encapsulate(key.get(), g().ct - 1, g().ss, &untouched), 0);
  EXPECT_TRUE(untouched);
  EXPECT_TRUE(vorn_error_raised("buffer too small"));
  EXPECT_EQ(raw_encapsulate(key.get(), g().ct, g().ss - 1, &untouched), 0);
  EXPECT_TRUE(untouched);
  EXPECT_TRUE(vorn_error_raised("buffer too small"));

  // A ciphertext of the right size made for another key is not an error:
  // ML-KEM's implicit rejection gives a different secret.
  auto other = generate(lib(), g().name, kVorn);
  auto foreign = encapsulate(lib(), other.get(), kVorn);
  ASSERT_TRUE(foreign);
  auto ss = decapsulate(lib(), key.get(), kVorn, foreign->ct);
  ASSERT_TRUE(ss);
  EXPECT_NE(*ss, foreign->ss);
}

INSTANTIATE_TEST_SUITE_P(Groups, HybridKem, ::testing::ValuesIn(hybrid_groups()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vorn::provtest
