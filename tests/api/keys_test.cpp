// Key containers: exact DER layouts for known keys, the ML-KEM and ML-DSA
// private-key forms, PEM text, capacities and argument checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/keys_fixtures.h"
#include "vorn/kem.h"
#include "vorn/keys.h"
#include "vorn/mldsa.h"
#include "vorn/slhdsa.h"

namespace {

using vorn::test::Bytes;
using vorn::test::cat;
using vorn::test::from_hex;
using vorn::test::to_hex;

// The first 10 of the 13 bytes: a SEQUENCE of 11, an OID of 9 and its first six content bytes.
// Callers append the last three, such as 04 04 01 for ML-KEM-512.
const std::string kAlg = "300B0609608648016503";  // AlgorithmIdentifier up to the last two arcs

// Two hex digits and the terminating zero fill the buffer, so the arc must lie between 0 and 255.
// Arc 20 gives "14" and arc 31 gives "1F".
std::string arc_hex(int arc) {
  char b[3];
  std::snprintf(b, sizeof b, "%02X", arc);
  return b;
}

// ---- public keys: exact layouts ----

TEST(KeysLayout, MlkemPublicKeys) {
  // Each head ends with the BIT STRING header and its zero count of unused bits. For ML-KEM-512
  // the BIT STRING holds 1 + 800 = 801 bytes (0x0321), and the SEQUENCE holds 13 + 4 + 801 = 818
  // (0x0332).
  const std::map<std::string, std::string> head = {
      {"ML-KEM-512", "30820332" + kAlg + "0404" "01" "03820321" "00"},
      {"ML-KEM-768", "308204B2" + kAlg + "0404" "02" "038204A1" "00"},
      {"ML-KEM-1024", "30820632" + kAlg + "0404" "03" "03820621" "00"},
  };
  auto fx = vorn::test::mlkem_fixtures();
  ASSERT_EQ(fx.size(), 3u);
  for (auto& f : fx) {
    SCOPED_TRACE(f.set);
    Bytes der = vorn::test::export_der(vorn::test::kem_public_api(), 0, f.pk);
    EXPECT_EQ(to_hex(der), to_hex(cat(from_hex(head.at(f.set)), f.pk)));
    // The overhead is the SEQUENCE header (4), the algorithm (13), the BIT STRING header (4) and
    // the unused-bits byte (1). It is the same for all three sets because their lengths all take
    // two bytes.
    EXPECT_EQ(der.size(), f.pk.size() + 22);
    Bytes back(f.pk.size());
    size_t len = back.size();
    ASSERT_EQ(VORN_KEM_import_public_key_der(der.data(), der.size(), back.data(), &len), 0);
    EXPECT_EQ(len, f.pk.size());
    EXPECT_EQ(back, f.pk);
  }
}

TEST(KeysLayout, MldsaPublicKeys) {
  // The same layout as for ML-KEM under other arcs. ML-DSA-44 has 1 + 1312 = 1313 bytes (0x0521)
  // in the BIT STRING and 13 + 4 + 1313 = 1330 (0x0532) in the SEQUENCE.
  const std::map<std::string, std::string> head = {
      {"ML-DSA-44", "30820532" + kAlg + "0403" "11" "03820521" "00"},
      {"ML-DSA-65", "308207B2" + kAlg + "0403" "12" "038207A1" "00"},
      {"ML-DSA-87", "30820A32" + kAlg + "0403" "13" "03820A21" "00"},
  };
  for (auto& f : vorn::test::mldsa_fixtures()) {
    SCOPED_TRACE(f.set);
    Bytes der = vorn::test::export_der(vorn::test::mldsa_public_api(), 0, f.pk);
    EXPECT_EQ(to_hex(der), to_hex(cat(from_hex(head.at(f.set)), f.pk)));
    Bytes back(f.pk.size());
    size_t len = back.size();
    ASSERT_EQ(VORN_MLDSA_import_public_key_der(der.data(), der.size(), back.data(), &len), 0);
    EXPECT_EQ(back, f.pk);
  }
}

// Every SLH-DSA set is written under its own NIST arc (20 ... 31), whatever
// other set shares its key length.
TEST(KeysLayout, SlhdsaPublicAndPrivateKeysOfEverySet) {
  auto fx = vorn::test::slhdsa_fixtures();
  ASSERT_EQ(fx.size(), 12u);
  for (auto& f : fx) {
    SCOPED_TRACE(f.set);
    ASSERT_GE(f.id, 1);
    // Set 1 maps to arc 20 and set 12 to arc 31.
    std::string arc = arc_hex(19 + f.id);
    // A public key is 2n bytes and a private key 4n, with n being 16, 24 or 32; all the lengths
    // below follow from it.
    size_t n = f.pk.size() / 2;
    // These lengths fit in one byte. For n = 16 the BIT STRING holds 1 + 32 = 33 (0x21) and the
    // SEQUENCE 13 + 2 + 33 = 48 (0x30).
    std::string pub_head = (n == 16 ? "3030" : n == 24 ? "3040" : "3050") + kAlg + "0403" + arc +
                           (n == 16 ? "0321" : n == 24 ? "0331" : "0341") + "00";
    // For n = 32 the key is 128 bytes, the first length that no longer fits DER's short form, so
    // it is written as 81 80. The SEQUENCE then holds 3 + 13 + 3 + 128 = 147, written as 81 93.
    // The explicit std::string is needed because two C strings can't be added.
    std::string priv_head = (n == 16 ? "3052" : n == 24 ? "3072" : "308193") + std::string("020100") + kAlg +
                            "0403" + arc + (n == 16 ? "0440" : n == 24 ? "0460" : "048180");

    Bytes der(200);
    size_t len = der.size();
    ASSERT_EQ(VORN_SLHDSA_export_public_key_der(f.id, f.pk.data(), f.pk.size(), der.data(), &len), 0);
    der.resize(len);
    EXPECT_EQ(to_hex(der), to_hex(cat(from_hex(pub_head), f.pk)));
    EXPECT_EQ(len, 2 * n == 32 ? 50u : 2 * n == 48 ? 66u : 82u);

    Bytes pder(200);
    size_t plen = pder.size();
    ASSERT_EQ(VORN_SLHDSA_export_private_key_der(f.id, f.sk.data(), f.sk.size(), pder.data(), &plen), 0);
    pder.resize(plen);
    EXPECT_EQ(to_hex(pder), to_hex(cat(from_hex(priv_head), f.sk)));
    EXPECT_EQ(plen, n == 16 ? 84u : n == 24 ? 116u : 150u);

    // Import with any set reports the key's own set; asking for the right
    // set works; asking for another set of the same key length fails.
    int set = 0;
    Bytes key(64);
    size_t klen = key.size();
    ASSERT_EQ(VORN_SLHDSA_import_public_key_der(&set, der.data(), der.size(), key.data(), &klen), 0);
    EXPECT_EQ(set, f.id);
    key.resize(klen);
    EXPECT_EQ(key, f.pk);
    // Set 3 is tried as set 9, for instance. The key length can't reveal the mismatch, so the
    // importer has to compare the algorithm identifier.
    int other = f.id <= 6 ? f.id + 6 : f.id - 6;  // same sizes, other hash
    // The import above left the key length in klen, so the capacity is restored; otherwise the
    // call would start from a different limit.
    klen = 64;
    EXPECT_EQ(VORN_SLHDSA_import_public_key_der(&other, der.data(), der.size(), key.data(), &klen), -7);

    set = f.id;
    Bytes sk(128);
    size_t sklen = sk.size();
    ASSERT_EQ(VORN_SLHDSA_import_private_key_der(&set, pder.data(), pder.size(), sk.data(), &sklen), 0);
    sk.resize(sklen);
    EXPECT_EQ(sk, f.sk);
    // Pairs 1 with 2, 3 with 4 and so on up to 11 with 12.
    other = f.id % 2 ? f.id + 1 : f.id - 1;  // the "s"/"f" sibling
    sklen = 128;
    EXPECT_EQ(VORN_SLHDSA_import_private_key_der(&other, pder.data(), pder.size(), sk.data(), &sklen), -7);
    // A NULL set pointer accepts any set.
    sklen = 128;
    EXPECT_EQ(VORN_SLHDSA_import_private_key_der(nullptr, pder.data(), pder.size(), sk.data(), &sklen), 0);
  }
}

TEST(KeysLayout, SlhdsaShake256fUsesArc31) {
  // The bytes are arbitrary: the export has to accept any content of the right length.
  Bytes pk(64, 0xA5);
  Bytes der(100);
  size_t len = der.size();
  ASSERT_EQ(VORN_SLHDSA_export_public_key_der(12, pk.data(), pk.size(), der.data(), &len), 0);
  // After two 2-byte headers the OID takes bytes 4 to 14, tag and length included, so byte 14 is
  // its last arc. The literal is lower case because it is compared with to_hex directly, without
  // passing through from_hex.
  EXPECT_EQ(to_hex(Bytes(der.begin() + 4, der.begin() + 15)), "060960864801650304031f");
  EXPECT_EQ(der[14], 31);
}

// ---- ML-DSA private keys ----

struct MldsaPrivateHeads {
  std::string raw_sk, raw_sk_pk, seed_layout;  // bytes before the key material
};

// Any name other than the first two gets the ML-DSA-87 heads. The first two heads run up to the
// key itself, and the third stops just before the seed.
MldsaPrivateHeads mldsa_heads(const std::string& set) {
  std::string oid = kAlg + "0403" + (set == "ML-DSA-44" ? "11" : set == "ML-DSA-65" ? "12" : "13");
  // With a 2560-byte key the raw SEQUENCE holds 3 + 13 + 4 + 2560 = 2580 (0x0A14). In the seeded
  // form the inner SEQUENCE holds 34 bytes of seed with its header plus 4 + 2560, so 2598
  // (0x0A26). The OCTET STRING around it holds 2602 (0x0A2A) and the whole 2622 (0x0A3E).
  if (set == "ML-DSA-44")
    return {"30820A14020100" + oid + "04820A00", "30820F34020100" + oid + "04820F20",
            "30820A3E020100" + oid + "04820A2A30820A260420"};
  if (set == "ML-DSA-65")
    return {"30820FD4020100" + oid + "04820FC0", "30821774020100" + oid + "04821760",
            "30820FFE020100" + oid + "04820FEA30820FE60420"};
  return {"30821334020100" + oid + "04821320", "30821D54020100" + oid + "04821D40",
          "3082135E020100" + oid + "0482134A308213460420"};
}

// Header of an OCTET STRING with a two-byte length, correct for 256 to 65535 bytes. A length of
// 2560 gives "04820A00".
std::string sk_octets(size_t sk) {
  char b[16];
  std::snprintf(b, sizeof b, "0482%04zX", sk);
  return b;
}

// Format 0 is this helper's own sign for the exporter that takes no format; the exporter with a
// format rejects 0. An error gives an empty result, so tests that care about the code call the
// exporter themselves.
Bytes mldsa_private_der(const Bytes& key, int format) {
  Bytes der(8192);
  size_t len = der.size();
  int rc = format ? VORN_MLDSA_export_private_key_der_format(key.data(), key.size(), der.data(), &len, format)
                  : VORN_MLDSA_export_private_key_der(key.data(), key.size(), der.data(), &len);
  if (rc != 0) return {};
  der.resize(len);
  return der;
}

TEST(KeysMldsaPrivate, LayoutsOfEveryFormat) {
  for (auto& f : vorn::test::mldsa_fixtures()) {
    SCOPED_TRACE(f.set);
    auto h = mldsa_heads(f.set);
    Bytes seed_sk = cat(f.seed, f.sk);
    Bytes sk_pk = cat(f.sk, f.pk);
    Bytes raw_sk = cat(from_hex(h.raw_sk), f.sk);
    Bytes raw_sk_pk = cat(from_hex(h.raw_sk_pk), sk_pk);
    Bytes seeded = cat(cat(from_hex(h.seed_layout), f.seed), cat(from_hex(sk_octets(f.sk.size())), f.sk));

    EXPECT_EQ(to_hex(mldsa_private_der(f.sk, 0)), to_hex(raw_sk));
    EXPECT_EQ(to_hex(mldsa_private_der(sk_pk, 0)), to_hex(raw_sk_pk));
    // Seed || key never goes out raw: it would not import again.
    EXPECT_EQ(to_hex(mldsa_private_der(seed_sk, 0)), to_hex(seeded));
    EXPECT_EQ(to_hex(mldsa_private_der(seed_sk, 1)), to_hex(seeded));
    EXPECT_EQ(to_hex(mldsa_private_der(seed_sk, 3)), to_hex(seeded));
    EXPECT_EQ(to_hex(mldsa_private_der(sk_pk, 3)), to_hex(raw_sk_pk));
    EXPECT_EQ(to_hex(mldsa_private_der(f.sk, 3)), to_hex(raw_sk));
    for (const Bytes* in : {&f.sk, &seed_sk, &sk_pk}) EXPECT_EQ(to_hex(mldsa_private_der(*in, 2)), to_hex(raw_sk));
    if (f.set == "ML-DSA-44") {
      EXPECT_EQ(seeded.size(), 2626u);
    }

    // Import: the expanded key from every form; key || public key whole
    // without a public-key output, split with one.
    struct Case {
      const Bytes* der;
      Bytes key;
      Bytes pub;  // expected from the _format importer
    };
    // A key stored without its public key determines it.
    const Case cases[] = {{&raw_sk, f.sk, f.pk}, {&seeded, f.sk, f.pk}, {&raw_sk_pk, sk_pk, f.pk}};
    for (auto& c : cases) {
      Bytes key(8000);
      size_t klen = key.size();
      ASSERT_EQ(VORN_MLDSA_import_private_key_der(c.der->data(), c.der->size(), key.data(), &klen), 0);
      key.resize(klen);
      EXPECT_EQ(key, c.key);

      Bytes k2(8000), pub(4000);
      size_t k2len = k2.size(), publen = pub.size();
      ASSERT_EQ(VORN_MLDSA_import_private_key_der_format(c.der->data(), c.der->size(), k2.data(), &k2len,
                                                         pub.data(), &publen),
                0);
      k2.resize(k2len);
      pub.resize(publen);
      EXPECT_EQ(k2, f.sk);
      EXPECT_EQ(pub, c.pub);
    }
  }
}

// The forms RFC 9881 defines besides "both": the seed alone and the
// expanded key in its own OCTET STRING (OpenSSL writes them on request).
TEST(KeysMldsaPrivate, ImportsSeedOnlyAndExpandedOnlyForms) {
  for (auto& f : vorn::test::mldsa_fixtures()) {
    SCOPED_TRACE(f.set);
    auto h = mldsa_heads(f.set);
    std::string alg = h.raw_sk.substr(14, 26);  // AlgorithmIdentifier
    Bytes seed_only = cat(from_hex("3034020100" + alg + "04228020"), f.seed);
    Bytes body = cat(from_hex(sk_octets(f.sk.size())), f.sk);
    char outer[32];
    std::snprintf(outer, sizeof outer, "3082%04zX020100", body.size() + 4 + 3 + 13);
    Bytes expanded_only = cat(from_hex(outer + alg + sk_octets(body.size())), body);

    for (const Bytes* der : {&seed_only, &expanded_only}) {
      Bytes key(8000), pub(4000);
      size_t klen = key.size(), publen = pub.size();
      ASSERT_EQ(VORN_MLDSA_import_private_key_der_format(der->data(), der->size(), key.data(), &klen, pub.data(),
                                                         &publen),
                0);
      key.resize(klen);
      pub.resize(publen);
      EXPECT_EQ(key, f.sk);
      EXPECT_EQ(pub, f.pk);
    }

    // The expanded key alone must hold together to give its public key: a
    // changed tr (bytes 64..127) or t0 (the last bytes) is refused, with or
    // without a public-key output.
    for (size_t at : {size_t{64}, size_t{127}, f.sk.size() - 1}) {
      Bytes bad = expanded_only;
      bad[bad.size() - f.sk.size() + at] ^= 0x01;
      Bytes key(8000), pub(4000);
      size_t klen = key.size(), publen = pub.size();
      EXPECT_EQ(VORN_MLDSA_import_private_key_der_format(bad.data(), bad.size(), key.data(), &klen, pub.data(),
                                                         &publen),
                -7)
          << at;
      klen = key.size();
      EXPECT_EQ(VORN_MLDSA_import_private_key_der(bad.data(), bad.size(), key.data(), &klen), -7) << at;
    }
  }
}

// DER for the tests' own containers, and PEM around it.
Bytes tlv(uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  const size_t n = content.size();
  if (n < 0x80) {
    out.push_back(static_cast<uint8_t>(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, static_cast<uint8_t>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  }
  return cat(out, content);
}

std::string pem_private(const Bytes& der) {
  static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string b64;
  for (size_t i = 0; i < der.size(); i += 3) {
    const uint32_t v = uint32_t{der[i]} << 16 | (i + 1 < der.size() ? uint32_t{der[i + 1]} << 8 : 0) |
                       (i + 2 < der.size() ? der[i + 2] : 0);
    b64 += kB64[v >> 18 & 63];
    b64 += kB64[v >> 12 & 63];
    b64 += i + 1 < der.size() ? kB64[v >> 6 & 63] : '=';
    b64 += i + 2 < der.size() ? kB64[v & 63] : '=';
  }
  std::string pem = "-----BEGIN PRIVATE KEY-----\n";
  for (size_t i = 0; i < b64.size(); i += 64) pem += b64.substr(i, 64) + "\n";
  return pem + "-----END PRIVATE KEY-----\n";
}

// Every form the importer accepts, at every level, reads the same through
// DER and through PEM; the largest (version 1, key || public key, and the
// [1] public key beside it) is over 10 000 bytes at ML-DSA-87.
TEST(KeysMldsaPrivate, EveryFormReadsThroughDerAndPem) {
  for (auto& f : vorn::test::mldsa_fixtures()) {
    SCOPED_TRACE(f.set);
    const Bytes alg = from_hex(mldsa_heads(f.set).raw_sk.substr(14, 26));
    const Bytes sk_pk = cat(f.sk, f.pk);
    const Bytes octets_sk = tlv(0x04, f.sk), octets_sk_pk = tlv(0x04, sk_pk);
    const Bytes pub_field = tlv(0x81, cat(Bytes{0}, f.pk));  // [1] IMPLICIT BIT STRING, no unused bits
    auto pkcs8 = [&](const Bytes& content, bool with_pub) {
      return tlv(0x30, cat(cat(from_hex(with_pub ? "020101" : "020100"), alg),
                           with_pub ? cat(tlv(0x04, content), pub_field) : tlv(0x04, content)));
    };
    struct Form {
      const char* name;
      Bytes content;
      bool with_pub;
    };
    const Form forms[] = {
        {"sk", f.sk, false},
        {"sk || pk", sk_pk, false},
        {"seed", tlv(0x80, f.seed), false},
        {"OCTET STRING sk", octets_sk, false},
        {"OCTET STRING (sk || pk)", octets_sk_pk, false},
        {"SEQUENCE { seed, sk }", tlv(0x30, cat(tlv(0x04, f.seed), octets_sk)), false},
        {"sk, [1] pk", f.sk, true},
        {"OCTET STRING sk, [1] pk", octets_sk, true},
        {"OCTET STRING (sk || pk), [1] pk", octets_sk_pk, true},
        {"SEQUENCE { seed, sk }, [1] pk", tlv(0x30, cat(tlv(0x04, f.seed), octets_sk)), true},
    };
    for (const Form& form : forms) {
      SCOPED_TRACE(form.name);
      const Bytes der = pkcs8(form.content, form.with_pub);
      const std::string pem = pem_private(der);
      Bytes k1(8000), p1(4000), k2(8000), p2(4000);
      size_t k1len = k1.size(), p1len = p1.size(), k2len = k2.size(), p2len = p2.size();
      ASSERT_EQ(VORN_MLDSA_import_private_key_der_format(der.data(), der.size(), k1.data(), &k1len, p1.data(),
                                                         &p1len),
                0);
      ASSERT_EQ(VORN_MLDSA_import_private_key_pem_format(pem.c_str(), k2.data(), &k2len, p2.data(), &p2len), 0);
      k1.resize(k1len);
      p1.resize(p1len);
      k2.resize(k2len);
      p2.resize(p2len);
      EXPECT_EQ(k1, f.sk);
      EXPECT_EQ(p1, f.pk);
      EXPECT_EQ(k2, k1);
      EXPECT_EQ(p2, p1);
    }
  }
}

TEST(KeysMldsaPrivate, SeedAndKeyMustBelongTogether) {
  auto fx = vorn::test::mldsa_fixtures();
  auto& f = fx[0];
  Bytes seed_sk = cat(f.seed, f.sk);
  Bytes good = mldsa_private_der(seed_sk, 1);
  ASSERT_FALSE(good.empty());
  // Counts back from the end over the key, its 4-byte header and the 32-byte seed. For a 2626-byte
  // encoding with a 2560-byte key this is offset 30.
  const size_t seed_at = good.size() - f.sk.size() - 4 - 32;

  Bytes key(8000);
  // With the sizes above these are offsets 30, 61, 2625 and 166: the first and last byte of the
  // seed, the last byte of the key and one inside it. Tags and lengths stay intact, so the refusal
  // has to come from checking the seed against the key.
  for (size_t at : {seed_at, seed_at + 31, good.size() - 1, good.size() - f.sk.size() + 100}) {
    Bytes bad = good;
    bad[at] ^= 0x01;
    size_t klen = key.size();
    EXPECT_EQ(VORN_MLDSA_import_private_key_der(bad.data(), bad.size(), key.data(), &klen), -7) << at;
  }

  // Export refuses a pair that would not import.
  Bytes wrong = seed_sk;
  wrong[0] ^= 0x80;
  // These are the formats that write the seed along with the key; format 2 would leave it out.
  for (int format : {0, 1, 3}) EXPECT_TRUE(mldsa_private_der(wrong, format).empty()) << format;
  Bytes der(8192);
  size_t len = der.size();
  // The helper hides the error code, so the exporter is called directly to see it.
  EXPECT_EQ(VORN_MLDSA_export_private_key_der_format(wrong.data(), wrong.size(), der.data(), &len, 1), -2);

  // Likewise a public key appended to the wrong expanded key.
  Bytes sk_pk = cat(f.sk, fx[0].pk);
  // Changes byte 40 of the public key and leaves the expanded key as it was.
  sk_pk[f.sk.size() + 40] ^= 1;
  len = der.size();
  EXPECT_EQ(VORN_MLDSA_export_private_key_der(sk_pk.data(), sk_pk.size(), der.data(), &len), -2);
  auto h = mldsa_heads(f.set);
  // Since the exporter won't write this pair, the encoding is put together by hand. The same
  // mismatch is -2 as an export argument and -7 as imported data.
  Bytes raw = cat(from_hex(h.raw_sk_pk), sk_pk);
  size_t klen = key.size();
  EXPECT_EQ(VORN_MLDSA_import_private_key_der(raw.data(), raw.size(), key.data(), &klen), -7);
}

TEST(KeysMldsaPrivate, ExportArgumentChecks) {
  auto f = vorn::test::mldsa_fixtures()[0];
  Bytes der(8192);
  size_t len = der.size();
  // Formats run from 1 to 3, so these are the values on either side and a negative one.
  for (int format : {0, 4, -1}) {
    len = der.size();
    EXPECT_EQ(VORN_MLDSA_export_private_key_der_format(f.sk.data(), f.sk.size(), der.data(), &len, format), -2);
  }
  len = der.size();
  // Format 1 needs the seed.
  EXPECT_EQ(VORN_MLDSA_export_private_key_der_format(f.sk.data(), f.sk.size(), der.data(), &len, 1), -2);
  Bytes k(8000, 1);
  // Lengths next to the valid 2560, a bare public key's length, and 7489, one more than the
  // longest valid input of 4896 + 2592 = 7488. All of them stay within the 8000 bytes of k.
  for (size_t bad : {size_t{0}, size_t{2559}, size_t{2561}, size_t{1312}, size_t{3000}, size_t{7489}}) {
    len = der.size();
    EXPECT_EQ(VORN_MLDSA_export_private_key_der(k.data(), bad, der.data(), &len), -2) << bad;
  }
  len = der.size();
  EXPECT_EQ(VORN_MLDSA_export_private_key_der(nullptr, 2560, der.data(), &len), -3);
  EXPECT_EQ(VORN_MLDSA_export_private_key_der(f.sk.data(), f.sk.size(), nullptr, &len), -3);
  EXPECT_EQ(VORN_MLDSA_export_private_key_der(f.sk.data(), f.sk.size(), der.data(), nullptr), -3);
}

// ---- ML-KEM private keys ----

struct MlkemPrivateFixture {
  Bytes seed, dk, ek;  // seed = d || z of the ACVP case
  // DER up to the seed (both), between seed and dk, and up to dk (dk alone).
  std::string both_head, seed_to_dk, dk_head;
  size_t both_total, dk_total;
};

std::vector<MlkemPrivateFixture> mlkem_private_fixtures() {
  static const struct {
    const char* both_head;
    const char* seed_to_dk;
    const char* dk_head;
    size_t both_total, dk_total;
  } kHeads[] = {
      {"308206BE020100" "300B060960864801650304" "0401" "048206AA308206A60440", "04820660",
       "30820678020100" "300B060960864801650304" "0401" "0482066404820660", 1730, 1660},
      {"308209BE020100" "300B060960864801650304" "0402" "048209AA308209A60440", "04820960",
       "30820978020100" "300B060960864801650304" "0402" "0482096404820960", 2498, 2428},
      {"30820CBE020100" "300B060960864801650304" "0403" "04820CAA30820CA60440", "04820C60",
       "30820C78020100" "300B060960864801650304" "0403" "04820C6404820C60", 3266, 3196},
  };
  std::vector<MlkemPrivateFixture> out;
  for (auto& c : vorn::test::load_vectors("keys_mlkem.txt")) {
    const auto& h = kHeads[out.size()];
    out.push_back({cat(c.bytes("d"), c.bytes("z")), c.bytes("dk"), c.bytes("ek"), h.both_head, h.seed_to_dk,
                   h.dk_head, h.both_total, h.dk_total});
  }
  return out;
}

Bytes mlkem_private_der(const Bytes& key) {
  Bytes der(4096);
  size_t len = der.size();
  if (VORN_KEM_export_private_key_der(key.data(), key.size(), der.data(), &len) != 0) return {};
  der.resize(len);
  return der;
}

int mlkem_import(const Bytes& der, Bytes& key) {
  key.assign(4096, 0);
  size_t len = key.size();
  const int rc = VORN_KEM_import_private_key_der(der.data(), der.size(), key.data(), &len);
  key.resize(rc == 0 ? len : 0);
  return rc;
}

// The two forms export writes, byte for byte, at every level (ACVP keys);
// each reads back as it went out, through DER and PEM.
TEST(KeysMlkemPrivate, LayoutsOfKnownKeys) {
  for (const auto& f : mlkem_private_fixtures()) {
    SCOPED_TRACE(f.dk.size());
    const Bytes seed_dk = cat(f.seed, f.dk);
    const struct {
      Bytes key, der;
    } forms[] = {{seed_dk, cat(cat(from_hex(f.both_head), f.seed), cat(from_hex(f.seed_to_dk), f.dk))},
                 {f.dk, cat(from_hex(f.dk_head), f.dk)}};
    ASSERT_EQ(forms[0].der.size(), f.both_total);
    ASSERT_EQ(forms[1].der.size(), f.dk_total);
    for (const auto& form : forms) {
      const Bytes der = mlkem_private_der(form.key);
      EXPECT_EQ(to_hex(der), to_hex(form.der));
      Bytes back;
      ASSERT_EQ(mlkem_import(der, back), 0);
      EXPECT_EQ(back, form.key);

      const std::string want_pem = pem_private(form.der);
      std::string pem(8000, '\0');
      size_t len = pem.size();
      ASSERT_EQ(VORN_KEM_export_private_key_pem(form.key.data(), form.key.size(), pem.data(), &len), 0);
      EXPECT_EQ(pem.substr(0, len), want_pem);
      back.assign(4096, 0);
      len = back.size();
      ASSERT_EQ(VORN_KEM_import_private_key_pem(want_pem.c_str(), back.data(), &len), 0);
      EXPECT_EQ(Bytes(back.begin(), back.begin() + len), form.key);
    }
  }
}

// The seed alone is expanded (ML-KEM.KeyGen_internal) into the ACVP key.
TEST(KeysMlkemPrivate, SeedAloneIsExpanded) {
  for (const auto& f : mlkem_private_fixtures()) {
    SCOPED_TRACE(f.dk.size());
    const Bytes head = from_hex(f.dk_head);
    const Bytes alg(head.begin() + 7, head.begin() + 20);
    const Bytes der = tlv(0x30, cat(cat(from_hex("020100"), alg), tlv(0x04, tlv(0x80, f.seed))));
    Bytes key;
    ASSERT_EQ(mlkem_import(der, key), 0);
    EXPECT_EQ(to_hex(key), to_hex(cat(f.seed, f.dk)));
    // A seed of another length is not one.
    const Bytes short_seed = tlv(0x30, cat(cat(from_hex("020100"), alg),
                                           tlv(0x04, tlv(0x80, Bytes(f.seed.begin(), f.seed.end() - 1)))));
    EXPECT_EQ(mlkem_import(short_seed, key), -7);
  }
}

// Only keys that hold together go out or come in: a seed that gives
// another dk, a dk whose stored H(ek) is not the hash of its ek, a [1]
// public key other than the ek inside dk.
TEST(KeysMlkemPrivate, KeysMustHoldTogether) {
  const auto f = mlkem_private_fixtures()[1];
  const size_t h_at = f.dk.size() - 64;  // H(ek), then z
  Bytes bad_seed = cat(f.seed, f.dk), bad_hash = f.dk;
  bad_seed[5] ^= 1;
  bad_hash[h_at + 3] ^= 1;
  EXPECT_TRUE(mlkem_private_der(bad_seed).empty());
  EXPECT_TRUE(mlkem_private_der(bad_hash).empty());
  Bytes der(4096);
  size_t len = der.size();
  EXPECT_EQ(VORN_KEM_export_private_key_der(bad_hash.data(), bad_hash.size(), der.data(), &len), -2);

  const Bytes both = mlkem_private_der(cat(f.seed, f.dk)), alone = mlkem_private_der(f.dk);
  const size_t seed_at = from_hex(f.both_head).size(), dk_at = from_hex(f.dk_head).size();
  const struct {
    const char* what;
    const Bytes& der;
    size_t at;
  } damage[] = {{"seed", both, seed_at + 10},
                {"dk beside the seed", both, both.size() - 100},
                {"stored hash", alone, dk_at + h_at},
                {"ek inside dk", alone, dk_at + f.dk.size() - 64 - 10}};
  Bytes key;
  for (const auto& d : damage) {
    SCOPED_TRACE(d.what);
    Bytes bad = d.der;
    bad[d.at] ^= 0x01;
    EXPECT_EQ(mlkem_import(bad, key), -7);
  }

  // Version 1 with the public key beside: it must be the one in dk.
  const Bytes alg(alone.begin() + 7, alone.begin() + 20);
  auto v1 = [&](const Bytes& ek) {
    return tlv(0x30, cat(cat(cat(from_hex("020101"), alg), tlv(0x04, tlv(0x04, f.dk))), tlv(0x81, cat({0x00}, ek))));
  };
  ASSERT_EQ(mlkem_import(v1(f.ek), key), 0);
  EXPECT_EQ(key, f.dk);
  Bytes other = f.ek;
  other[0] ^= 1;
  EXPECT_EQ(mlkem_import(v1(other), key), -7);
}

TEST(KeysMlkemPrivate, ArgumentsAndCapacities) {
  const auto fx = mlkem_private_fixtures();
  const auto& f = fx[0];
  Bytes der(4096), key(4096, 1);
  size_t len = der.size();
  for (size_t bad : {size_t{0}, size_t{800}, size_t{1631}, size_t{1633}, size_t{1695}, size_t{1697}, size_t{3233}}) {
    len = der.size();
    EXPECT_EQ(VORN_KEM_export_private_key_der(key.data(), bad, der.data(), &len), -2) << bad;
  }
  len = der.size();
  EXPECT_EQ(VORN_KEM_export_private_key_der(nullptr, f.dk.size(), der.data(), &len), -3);
  EXPECT_EQ(VORN_KEM_export_private_key_der(f.dk.data(), f.dk.size(), nullptr, &len), -3);
  EXPECT_EQ(VORN_KEM_export_private_key_der(f.dk.data(), f.dk.size(), der.data(), nullptr), -3);
  EXPECT_EQ(VORN_KEM_import_private_key_der(nullptr, 100, key.data(), &len), -3);
  EXPECT_EQ(VORN_KEM_import_private_key_pem(nullptr, key.data(), &len), -3);

  // Export: one byte short reports the total; nothing past the capacity.
  const Bytes seed_dk = cat(f.seed, f.dk);
  for (const Bytes* k : {&f.dk, &seed_dk}) {
    const size_t total = k == &f.dk ? f.dk_total : f.both_total;
    Bytes out(total + 4, 0xEE);
    len = total - 1;
    EXPECT_EQ(VORN_KEM_export_private_key_der(k->data(), k->size(), out.data(), &len), -13);
    EXPECT_EQ(len, total);
    EXPECT_EQ(out[total - 1], 0xEE);
  }
  // Import: the seed form gives seed || dk, so dk's size is short for it.
  const Bytes both = mlkem_private_der(seed_dk), alone = mlkem_private_der(f.dk);
  len = f.dk.size();
  EXPECT_EQ(VORN_KEM_import_private_key_der(both.data(), both.size(), key.data(), &len), -13);
  EXPECT_EQ(len, seed_dk.size());
  len = f.dk.size() - 1;
  EXPECT_EQ(VORN_KEM_import_private_key_der(alone.data(), alone.size(), key.data(), &len), -13);
  EXPECT_EQ(len, f.dk.size());

  // PEM needs room for its terminating zero.
  const std::string pem = pem_private(alone);
  std::string buf(pem.size() + 1, 'X');
  len = pem.size();
  EXPECT_EQ(VORN_KEM_export_private_key_pem(f.dk.data(), f.dk.size(), buf.data(), &len), -13);
  EXPECT_EQ(len, pem.size() + 1);

  // The object identifier must be ML-KEM's, of the level the key has.
  Bytes other_level = alone, signature_oid = alone;
  other_level[19] = 0x02;  // ML-KEM-768 around an ML-KEM-512 key
  signature_oid[18] = 0x03;
  signature_oid[19] = 0x11;  // ML-DSA-44
  EXPECT_EQ(mlkem_import(other_level, key), -7);
  EXPECT_EQ(mlkem_import(signature_oid, key), -7);
  // Nor is an ML-DSA private key an ML-KEM one.
  const auto d = vorn::test::mldsa_fixtures()[0];
  const Bytes mldsa = mldsa_private_der(d.sk, 2);
  EXPECT_EQ(mlkem_import(mldsa, key), -7);
}

// ---- capacities: -13 reports the length needed, nothing is written past
// the capacity, and PEM needs room for its terminating zero ----

TEST(KeysCapacity, DerAndPemReportTheLengthNeeded) {
  auto f = vorn::test::mldsa_fixtures()[0];
  const Bytes full = vorn::test::export_der(vorn::test::mldsa_public_api(), 0, f.pk);
  // The filler value shows whether the exporter touches bytes beyond the capacity it was given.
  Bytes out(full.size() + 8, 0xEE);
  size_t len = full.size() - 1;
  EXPECT_EQ(VORN_MLDSA_export_public_key_der(f.pk.data(), f.pk.size(), out.data(), &len), -13);
  EXPECT_EQ(len, full.size());
  // The capacity was one byte short, so this is the first byte the exporter may not touch.
  EXPECT_EQ(out[full.size() - 1], 0xEE);

  std::string pem = vorn::test::export_pem(vorn::test::mldsa_public_api(), 0, f.pk);
  std::string buf(pem.size() + 1, 'X');
  len = pem.size();  // the text fits, its terminating zero does not
  EXPECT_EQ(VORN_MLDSA_export_public_key_pem(f.pk.data(), f.pk.size(), buf.data(), &len), -13);
  EXPECT_EQ(len, pem.size() + 1);
  // On success the length excludes the terminating zero, while the -13 above included it. A caller
  // can therefore pass the reported length straight back as the capacity.
  len = pem.size() + 1;
  ASSERT_EQ(VORN_MLDSA_export_public_key_pem(f.pk.data(), f.pk.size(), buf.data(), &len), 0);
  EXPECT_EQ(len, pem.size());
  EXPECT_EQ(buf[pem.size()], '\0');

  // Import into a short buffer.
  Bytes key(f.pk.size() - 1);
  len = key.size();
  EXPECT_EQ(VORN_MLDSA_import_public_key_der(full.data(), full.size(), key.data(), &len), -13);
  EXPECT_EQ(len, f.pk.size());
  Bytes seeded = mldsa_private_der(cat(f.seed, f.sk), 1);
  Bytes sk(f.sk.size()), pub(f.pk.size() - 1);
  // Both capacities start one byte short. The first import fails on the key; the second gets full
  // room for the key, so its -13 has to come from the public key.
  size_t sklen = sk.size() - 1, publen = pub.size();
  EXPECT_EQ(VORN_MLDSA_import_private_key_der(seeded.data(), seeded.size(), sk.data(), &sklen), -13);
  EXPECT_EQ(sklen, f.sk.size());
  sklen = sk.size();
  EXPECT_EQ(VORN_MLDSA_import_private_key_der_format(seeded.data(), seeded.size(), sk.data(), &sklen, pub.data(),
                                                     &publen),
            -13);
  EXPECT_EQ(publen, f.pk.size());

  // The largest encodings fit the advertised maximum sizes.
  auto big = vorn::test::mldsa_fixtures()[2];
  Bytes sk_pk = cat(big.sk, big.pk);
  // A capacity of 0 asks for the length alone. out and buf were sized for a smaller public key, so
  // nothing may be written to them here.
  len = 0;
  EXPECT_EQ(VORN_MLDSA_export_private_key_der(sk_pk.data(), sk_pk.size(), out.data(), &len), -13);
  EXPECT_EQ(len, size_t{VORN_KEYS_MAX_PRIVATE_DER});
  len = 0;
  EXPECT_EQ(VORN_MLDSA_export_private_key_pem(sk_pk.data(), sk_pk.size(), buf.data(), &len), -13);
  EXPECT_EQ(len, size_t{VORN_KEYS_MAX_PRIVATE_PEM});
  len = 0;
  EXPECT_EQ(VORN_MLDSA_export_public_key_der(big.pk.data(), big.pk.size(), out.data(), &len), -13);
  EXPECT_EQ(len, size_t{VORN_KEYS_MAX_PUBLIC_DER});
  len = 0;
  EXPECT_EQ(VORN_MLDSA_export_public_key_pem(big.pk.data(), big.pk.size(), buf.data(), &len), -13);
  EXPECT_EQ(len, size_t{VORN_KEYS_MAX_PUBLIC_PEM});
}

TEST(KeysCapacity, SlhdsaNullOutputIsASizeQuery) {
  auto f = vorn::test::slhdsa_fixtures()[11];
  size_t len = 0;
  // Unlike in the other two families, where a null output is -3, here it succeeds and returns the
  // length.
  EXPECT_EQ(VORN_SLHDSA_export_public_key_der(f.id, f.pk.data(), f.pk.size(), nullptr, &len), 0);
  EXPECT_EQ(len, 82u);
  EXPECT_EQ(VORN_SLHDSA_export_private_key_der(f.id, f.sk.data(), f.sk.size(), nullptr, &len), 0);
  EXPECT_EQ(len, 150u);
  EXPECT_EQ(VORN_SLHDSA_export_private_key_pem(f.id, f.sk.data(), f.sk.size(), nullptr, &len), 0);
  // The size query for PEM counts the terminating zero, so the string has one byte more than the
  // text, and the export below reports one less.
  std::string pem(len, '\0');
  ASSERT_EQ(VORN_SLHDSA_export_private_key_pem(f.id, f.sk.data(), f.sk.size(), pem.data(), &len), 0);
  EXPECT_EQ(len, pem.size() - 1);
  size_t short_len = len;  // no room for the terminating zero
  // The text in pem is imported further down, so the refused call must leave it intact.
  EXPECT_EQ(VORN_SLHDSA_export_private_key_pem(f.id, f.sk.data(), f.sk.size(), pem.data(), &short_len), -13);
  EXPECT_EQ(short_len, len + 1);

  int set = 0;
  size_t klen = 0;
  // A size query on import still parses the container, so it also reports the set.
  EXPECT_EQ(VORN_SLHDSA_import_private_key_pem(&set, pem.c_str(), nullptr, &klen), 0);
  EXPECT_EQ(klen, 128u);
  EXPECT_EQ(set, 12);
  Bytes der = vorn::test::export_der(vorn::test::slhdsa_public_api(), 12, f.pk);
  set = 0;
  EXPECT_EQ(VORN_SLHDSA_import_public_key_der(&set, der.data(), der.size(), nullptr, &klen), 0);
  EXPECT_EQ(klen, 64u);
}

TEST(KeysArguments, NullAndLengthChecks) {
  uint8_t buf[8192];
  char text[12000];
  size_t len = sizeof buf;
  // Filler keys with a valid public key length from each family, so that each call fails for the
  // one argument it gets wrong.
  Bytes kem(800, 1), dsa(1312, 1), slh(32, 1);
  // ML-KEM and ML-DSA: NULL anything is -3; a length of no set is -2.
  EXPECT_EQ(VORN_KEM_export_public_key_der(nullptr, 800, buf, &len), -3);
  EXPECT_EQ(VORN_KEM_export_public_key_der(kem.data(), 800, nullptr, &len), -3);
  EXPECT_EQ(VORN_KEM_export_public_key_der(kem.data(), 800, buf, nullptr), -3);
  EXPECT_EQ(VORN_KEM_export_public_key_der(kem.data(), 801, buf, &len), -2);
  EXPECT_EQ(VORN_KEM_export_public_key_der(dsa.data(), 1312, buf, &len), -2);  // an ML-DSA length
  EXPECT_EQ(VORN_KEM_export_public_key_pem(kem.data(), 800, nullptr, &len), -3);
  EXPECT_EQ(VORN_KEM_import_public_key_der(nullptr, 10, buf, &len), -3);
  EXPECT_EQ(VORN_KEM_import_public_key_der(buf, 10, nullptr, &len), -3);
  EXPECT_EQ(VORN_KEM_import_public_key_pem(nullptr, buf, &len), -3);
  EXPECT_EQ(VORN_KEM_import_public_key_pem("x", buf, nullptr), -3);
  EXPECT_EQ(VORN_MLDSA_export_public_key_der(kem.data(), 800, buf, &len), -2);
  EXPECT_EQ(VORN_MLDSA_import_private_key_der(nullptr, 10, buf, &len), -3);
  EXPECT_EQ(VORN_MLDSA_import_private_key_pem(nullptr, buf, &len), -3);
  EXPECT_EQ(VORN_MLDSA_export_private_key_pem(dsa.data(), 2560, nullptr, &len), -3);
  // SLH-DSA: the set must exist and fit the key.
  for (int set : {0, -1, 13}) {
    len = sizeof buf;
    EXPECT_EQ(VORN_SLHDSA_export_public_key_der(set, slh.data(), 32, buf, &len), -2) << set;
    EXPECT_EQ(VORN_SLHDSA_export_public_key_pem(set, slh.data(), 32, text, &len), -2) << set;
    // The importer takes the set by pointer and may write to it, so it gets a copy of the loop's
    // value.
    int s = set;
    // Zero is left out because on import it means any set and is no error.
    if (set) {
      EXPECT_EQ(VORN_SLHDSA_import_public_key_der(&s, buf, 50, buf, &len), -2) << set;
    }
  }
  len = sizeof buf;
  EXPECT_EQ(VORN_SLHDSA_export_public_key_der(3, slh.data(), 32, buf, &len), -2);  // 192 set, 128 key
  // A private key of set 1 is 64 bytes; 32 is the length of its public key.
  EXPECT_EQ(VORN_SLHDSA_export_private_key_der(1, slh.data(), 32, buf, &len), -2);
  EXPECT_EQ(VORN_SLHDSA_export_public_key_der(1, nullptr, 32, buf, &len), -3);
  EXPECT_EQ(VORN_SLHDSA_export_public_key_der(1, slh.data(), 32, buf, nullptr), -3);
  EXPECT_EQ(VORN_SLHDSA_import_private_key_pem(nullptr, nullptr, buf, &len), -3);
}

// ---- PEM: the same text as OpenSSL's (fixture files written by
// PEM_write_PUBKEY / PEM_write_PrivateKey of OpenSSL 3.5 from these keys) ----

TEST(KeysPem, MatchesOpenSslFiles) {
  auto kem = vorn::test::mlkem_fixtures()[1];
  auto dsa = vorn::test::mldsa_fixtures()[1];
  auto slh = vorn::test::slhdsa_fixtures()[11];
  // The fixtures are picked by position, so the names are checked before they are compared with
  // files of fixed sets.
  ASSERT_EQ(kem.set, "ML-KEM-768");
  ASSERT_EQ(dsa.set, "ML-DSA-65");
  ASSERT_EQ(slh.set, "SLH-DSA-SHAKE-256f");

  EXPECT_EQ(vorn::test::export_pem(vorn::test::kem_public_api(), 0, kem.pk),
            vorn::test::read_data_file("keys_mlkem768_pub.pem"));
  EXPECT_EQ(vorn::test::export_pem(vorn::test::mldsa_public_api(), 0, dsa.pk),
            vorn::test::read_data_file("keys_mldsa65_pub.pem"));
  EXPECT_EQ(vorn::test::export_pem(vorn::test::slhdsa_public_api(), 12, slh.pk),
            vorn::test::read_data_file("keys_slhdsa_shake256f_pub.pem"));

  std::string pem(12000, '\0');
  size_t len = pem.size();
  Bytes seed_sk = cat(dsa.seed, dsa.sk);
  // Format 1 is named explicitly because the file holds the seed and the expanded key together.
  ASSERT_EQ(VORN_MLDSA_export_private_key_pem_format(seed_sk.data(), seed_sk.size(), pem.data(), &len, 1), 0);
  EXPECT_EQ(pem.substr(0, len), vorn::test::read_data_file("keys_mldsa65_priv.pem"));
  len = pem.size();
  ASSERT_EQ(VORN_SLHDSA_export_private_key_pem(12, slh.sk.data(), slh.sk.size(), pem.data(), &len), 0);
  EXPECT_EQ(pem.substr(0, len), vorn::test::read_data_file("keys_slhdsa_shake256f_priv.pem"));

  // And the files import to the same keys.
  Bytes key(8000), pub(4000);
  size_t klen = key.size(), publen = pub.size();
  ASSERT_EQ(VORN_MLDSA_import_private_key_pem_format(vorn::test::read_data_file("keys_mldsa65_priv.pem").c_str(),
                                                     key.data(), &klen, pub.data(), &publen),
            0);
  EXPECT_EQ(Bytes(key.begin(), key.begin() + klen), dsa.sk);
  EXPECT_EQ(Bytes(pub.begin(), pub.begin() + publen), dsa.pk);
  klen = key.size();
  ASSERT_EQ(VORN_KEM_import_public_key_pem(vorn::test::read_data_file("keys_mlkem768_pub.pem").c_str(), key.data(),
                                           &klen),
            0);
  EXPECT_EQ(Bytes(key.begin(), key.begin() + klen), kem.pk);
  int set = 0;
  klen = key.size();
  ASSERT_EQ(VORN_SLHDSA_import_private_key_pem(
                &set, vorn::test::read_data_file("keys_slhdsa_shake256f_priv.pem").c_str(), key.data(), &klen),
            0);
  EXPECT_EQ(set, 12);
  EXPECT_EQ(Bytes(key.begin(), key.begin() + klen), slh.sk);
}

// Every family and set round-trips random keys through DER and PEM.
TEST(KeysPem, RoundTripsEverySet) {
  struct Row {
    const vorn::test::PublicKeyApi* api;
    int set;
    // Public key length in bytes. With set 0 it is what selects the parameter set.
    size_t pk;
  };
  std::vector<Row> rows = {{&vorn::test::kem_public_api(), 0, 800},    {&vorn::test::kem_public_api(), 0, 1184},
                           {&vorn::test::kem_public_api(), 0, 1568},   {&vorn::test::mldsa_public_api(), 0, 1312},
                           {&vorn::test::mldsa_public_api(), 0, 1952}, {&vorn::test::mldsa_public_api(), 0, 2592}};
  for (int s = 1; s <= 12; s++) rows.push_back({&vorn::test::slhdsa_public_api(), s, slhdsa_get_public_key_bytes(s)});
  // Each row takes the next number, so the rows don't share one.
  uint64_t seed = 1;
  for (auto& r : rows) {
    SCOPED_TRACE(std::string(r.api->family) + " " + std::to_string(r.pk) + " set " + std::to_string(r.set));
    // Random bytes take the place of real public keys, so export and import have to accept any
    // content of the right length.
    Bytes pk = vorn::test::random_bytes(r.pk, seed++);
    std::string pem = vorn::test::export_pem(*r.api, r.set, pk);
    ASSERT_FALSE(pem.empty());
    EXPECT_EQ(pem.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
    // The closing line is 24 characters and a newline, 25 in all.
    EXPECT_EQ(pem.substr(pem.size() - 25), "-----END PUBLIC KEY-----\n");
    // Starts after the 27 characters of the opening line and checks that no line of base64 is
    // longer than 64. It ends at the first newline inside the closing line, whose text begins 25
    // characters before the end.
    for (size_t at = 27, n; (n = pem.find('\n', at)) < pem.size() - 25; at = n + 1) EXPECT_LE(n - at, 64u);
    Bytes back(r.pk);
    size_t len = back.size();
    ASSERT_EQ(r.api->from_pem(r.set, pem.c_str(), back.data(), &len), 0);
    EXPECT_EQ(back, pk);
  }
}

}  // namespace
