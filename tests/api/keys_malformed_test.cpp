// Hostile input to every importer: truncation at every length, wrong tags,
// lengths that lie, long-form lengths of 5 or more bytes, object
// identifiers of other algorithms and sets, broken PEM. Each input sits in
// a heap block of exactly its size, so the sanitizer build catches any read
// past it.
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/err.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/keys_der.h"
#include "api/keys_fixtures.h"
#include "common/hex.h"
#include "vorn/keys.h"

namespace {

using vorn::test::Bytes;
using vorn::test::cat;

// ---- a small DER builder for defective encodings ----

// form 0: minimal; k > 0: long form with k length bytes; -1: indefinite.
Bytes length_field(size_t n, int form = 0) {
  // A negative form ignores n and gives the single byte 0x80. The caller has to append the two
  // end-of-contents zero bytes itself.
  if (form < 0) return {0x80};
  if (form == 0) {
    if (n < 0x80) return {static_cast<uint8_t>(n)};
    // The minimal form picks one to three length bytes, so it holds contents up to 0xFFFFFF. For
    // example, 300 is at least 0x100 and below 0x10000, takes form 2 and becomes 82 01 2C.
    form = n < 0x100 ? 1 : n < 0x10000 ? 2 : 3;
  }
  Bytes out{static_cast<uint8_t>(0x80 | form)};
  // Length bytes go out highest first. Positions from 8 up are written as zero because shifting a
  // 64-bit size by 64 bits or more is undefined.
  for (int i = form - 1; i >= 0; i--) out.push_back(i >= 8 ? 0 : static_cast<uint8_t>(n >> (8 * i)));
  return out;
}

// An element whose declared length is the content length + delta.
Bytes tlv(uint8_t tag, const Bytes& content, int form = 0, long delta = 0) {
  Bytes out{tag};
  // Only the declared length moves by delta; the content is copied whole. With delta -1 the last
  // content byte falls outside the element, and with +1 the element claims a byte that belongs to
  // whatever follows. The sum is signed so that a negative delta works, and the minimal form is
  // chosen from the altered length.
  Bytes l = length_field(static_cast<size_t>(static_cast<long>(content.size()) + delta), form);
  out.insert(out.end(), l.begin(), l.end());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Nine content bytes under tag 06, of which only the last two vary: oid(4, 1) ends in 04 01. Both
// arguments must stay below 0x80, because each is written as one base-128 byte.
Bytes oid(uint8_t group, uint8_t arc) { return tlv(0x06, {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, group, arc}); }
// Empty params leave the parameter field out altogether. That differs from an explicit NULL, which
// callers pass as 05 00.
Bytes alg(const Bytes& o, const Bytes& params = {}) { return tlv(0x30, cat(o, params)); }
// The content of a BIT STRING starts with its count of unused bits, so the key begins one byte
// into it. Whole-byte keys need 0 there.
Bytes spki(const Bytes& a, const Bytes& key, uint8_t unused = 0) {
  return tlv(0x30, cat(a, tlv(0x03, cat({unused}, key))));
}
// The tail lands inside the outer SEQUENCE, after the privateKey OCTET STRING. That is where the
// attributes and the public key field of a version-1 key go.
Bytes pkcs8(const Bytes& a, const Bytes& content, const Bytes& version = {0x02, 0x01, 0x00}, const Bytes& tail = {}) {
  return tlv(0x30, cat(cat(version, a), cat(tlv(0x04, content), tail)));
}

// ---- the importers, each fed from an exactly sized heap block ----

struct Importer {
  // One entry pairs a known good encoding with the function that must accept it. The tests damage
  // copies of valid and compare only the return code: 0 for success, -7 for a refused encoding.
  std::string name;
  Bytes valid;
  std::function<int(const uint8_t*, size_t)> run;
};

// Empty input still passes a non-null pointer, to a block of zero length, so even one byte read is
// out of bounds. The copy is skipped then because data() of an empty vector may be null, which
// memcpy does not allow.
int run_exact(const Importer& imp, const Bytes& input) {
  std::unique_ptr<uint8_t[]> block(new uint8_t[input.size()]);
  if (!input.empty()) std::memcpy(block.get(), input.data(), input.size());
  return imp.run(block.get(), input.size());
}

// The order of the returned list is part of its contract: other tests pick entries 0, 1, 2, 6 and
// 9 by index. New entries belong at the end, or those indexes must change with them.
std::vector<Importer> importers() {
  auto kem = vorn::test::mlkem_fixtures()[0];
  auto dsa = vorn::test::mldsa_fixtures()[0];
  auto slh = vorn::test::slhdsa_fixtures();
  auto& slh_small = slh[0];   // SHA2-128s: one-byte lengths
  auto& slh_large = slh[11];  // SHAKE-256f: 81 xx lengths
  // Static storage lets the lambdas below use these buffers without capturing them, and keeps the
  // buffers alive after this function returns. All importers share them, so their content means
  // nothing after the next call.
  static uint8_t out[8192];
  static uint8_t pub[4096];
  auto kem_pub = [](const uint8_t* d, size_t n) {
    size_t len = sizeof out;
    return VORN_KEM_import_public_key_der(d, n, out, &len);
  };
  auto kem_priv = [](const uint8_t* d, size_t n) {
    size_t len = sizeof out;
    return VORN_KEM_import_private_key_der(d, n, out, &len);
  };
  // The seed d || z comes from the first vector case and the expanded key from the first fixture.
  // Both must describe the same key pair for the combined form below to be consistent.
  const auto kem_case = vorn::test::load_vectors("keys_mlkem.txt")[0];
  const Bytes kem_seed = cat(kem_case.bytes("d"), kem_case.bytes("z"));
  const Bytes kem_alg = alg(oid(4, 1));
  auto dsa_pub = [](const uint8_t* d, size_t n) {
    size_t len = sizeof out;
    return VORN_MLDSA_import_public_key_der(d, n, out, &len);
  };
  auto dsa_priv = [](const uint8_t* d, size_t n) {
    // Both lengths go in as capacities, so they are set again on each call. A value left over from
    // an earlier call would shrink the buffer the importer believes it has.
    size_t len = sizeof out, publen = sizeof pub;
    return VORN_MLDSA_import_private_key_der_format(d, n, out, &len, pub, &publen);
  };
  auto slh_pub = [](const uint8_t* d, size_t n) {
    size_t len = sizeof out;
    // The first argument would receive the parameter set number. It is null here, so a key that
    // decodes as some other set shows up only if its length does not fit that set.
    return VORN_SLHDSA_import_public_key_der(nullptr, d, n, out, &len);
  };
  auto slh_priv = [](const uint8_t* d, size_t n) {
    size_t len = sizeof out;
    return VORN_SLHDSA_import_private_key_der(nullptr, d, n, out, &len);
  };
  Bytes dsa_alg = alg(oid(3, 17));
  return {
      {"ML-KEM-512 public", spki(kem_alg, kem.pk), kem_pub},
      {"ML-DSA-44 public", spki(dsa_alg, dsa.pk), dsa_pub},
      {"ML-DSA-44 seed and key",
       pkcs8(dsa_alg, tlv(0x30, cat(tlv(0x04, dsa.seed), tlv(0x04, dsa.sk)))), dsa_priv},
      {"ML-DSA-44 raw key", pkcs8(dsa_alg, dsa.sk), dsa_priv},
      {"ML-DSA-44 raw key and public key", pkcs8(dsa_alg, cat(dsa.sk, dsa.pk)), dsa_priv},
      {"ML-DSA-44 seed only", pkcs8(dsa_alg, tlv(0x80, dsa.seed)), dsa_priv},
      {"SLH-DSA-SHA2-128s public", spki(alg(oid(3, 20)), slh_small.pk), slh_pub},
      {"SLH-DSA-SHAKE-256f public", spki(alg(oid(3, 31)), slh_large.pk), slh_pub},
      {"SLH-DSA-SHA2-128s private", pkcs8(alg(oid(3, 20)), slh_small.sk), slh_priv},
      {"SLH-DSA-SHAKE-256f private", pkcs8(alg(oid(3, 31)), slh_large.sk), slh_priv},
      {"ML-KEM-512 seed and key", pkcs8(kem_alg, tlv(0x30, cat(tlv(0x04, kem_seed), tlv(0x04, kem.sk)))), kem_priv},
      {"ML-KEM-512 key", pkcs8(kem_alg, tlv(0x04, kem.sk)), kem_priv},
      {"ML-KEM-512 seed only", pkcs8(kem_alg, tlv(0x80, kem_seed)), kem_priv},
  };
}

TEST(KeysMalformed, ValidBaselinesImport) {
  // The refusals expected elsewhere mean something only if the undamaged encodings pass. If this
  // test fails, look at the fixtures and the builder before the other results.
  for (auto& imp : importers()) EXPECT_EQ(run_exact(imp, imp.valid), 0) << imp.name;
}

TEST(KeysMalformed, TruncatedAtEveryLength) {
  for (auto& imp : importers()) {
    SCOPED_TRACE(imp.name);
    // Starts with the empty input and stops one byte before the full encoding. Each prefix gets
    // its own block, so the declared lengths point past real memory as soon as anything is cut.
    for (size_t n = 0; n < imp.valid.size(); n++) {
      Bytes prefix(imp.valid.begin(), imp.valid.begin() + n);
      ASSERT_EQ(run_exact(imp, prefix), -7) << "length " << n;
    }
    // Bytes after the outer SEQUENCE are not part of the key.
    EXPECT_EQ(run_exact(imp, cat(imp.valid, {0x00, 0xFF})), 0);
  }
}

// A defect in one place of an otherwise valid SubjectPublicKeyInfo.
TEST(KeysMalformed, PublicKeyStructure) {
  auto kem = vorn::test::mlkem_fixtures()[0].pk;
  auto dsa = vorn::test::mldsa_fixtures()[0].pk;
  auto slh = vorn::test::slhdsa_fixtures()[0].pk;
  auto imps = importers();
  // These indexes follow the order of the list in importers(): the ML-KEM, ML-DSA and small
  // SLH-DSA public keys.
  const Importer& kem_imp = imps[0];
  const Importer& dsa_imp = imps[1];
  const Importer& slh_imp = imps[6];

  struct Family {
    const Importer* imp;
    Bytes key;
    uint8_t group, arc;      // the key's own OID
    uint8_t other_set_arc;   // same family, other key length
    bool null_params_ok;
  };
  // The SLH-DSA row uses arc 22 rather than 21 because the 128s and 128f sets have public keys of
  // equal length. Under arc 21 the key would be a well-formed key of the other set. Only the first
  // two families are expected to take an explicit NULL parameter.
  const Family families[] = {{&kem_imp, kem, 4, 1, 2, true}, {&dsa_imp, dsa, 3, 17, 18, true},
                             {&slh_imp, slh, 3, 20, 22, false}};
  for (auto& f : families) {
    SCOPED_TRACE(f.imp->name);
    Bytes a = alg(oid(f.group, f.arc));
    Bytes bits = tlv(0x03, cat({0x00}, f.key));
    Bytes good = spki(a, f.key);
    Bytes own_oid = oid(f.group, f.arc);
    // Skips the tag 06 and the one-byte length 09, leaving the nine content bytes to be wrapped
    // again under a wrong tag.
    Bytes oid_content(own_oid.begin() + 2, own_oid.end());
    struct Case {
      const char* what;
      Bytes der;
      int expect;
    };
    // Each row changes one thing, so a failure points at one check. Four length bytes are accepted
    // although not minimal; five are refused even when their value is right. The algorithm with
    // +200 claims 11 + 200 = 211 bytes: with the 32-byte SLH-DSA key that passes the end of the
    // parent, while with the longer keys it swallows the start of the BIT STRING. The huge key
    // length 0xFFFFFFF0 would wrap a 32-bit sum of offset and length.
    const Case cases[] = {
        {"baseline", spki(a, f.key), 0},
        {"NULL parameter", spki(alg(oid(f.group, f.arc), {0x05, 0x00}), f.key), f.null_params_ok ? 0 : -7},
        {"NULL with content", spki(alg(oid(f.group, f.arc), {0x05, 0x01, 0x00}), f.key), -7},
        {"INTEGER parameter", spki(alg(oid(f.group, f.arc), {0x02, 0x01, 0x00}), f.key), -7},
        {"two NULL parameters", spki(alg(oid(f.group, f.arc), {0x05, 0x00, 0x05, 0x00}), f.key), -7},
        {"other set's OID", spki(alg(oid(f.group, f.other_set_arc)), f.key), -7},
        {"other family's OID", spki(alg(oid(f.group == 4 ? 3 : 4, f.group == 4 ? 17 : 1)), f.key), -7},
        {"arc outside the family", spki(alg(oid(f.group, 50)), f.key), -7},
        {"OID of ten bytes", spki(alg(tlv(0x06, {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, f.group, f.arc, 0})),
                                  f.key),
         -7},
        {"OID prefix differs", spki(alg(tlv(0x06, {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x05, f.group, f.arc})),
                                    f.key),
         -7},
        {"unused bits", spki(a, f.key, 1), -7},
        {"key one byte short", spki(a, Bytes(f.key.begin(), f.key.end() - 1)), -7},
        {"key one byte long", spki(a, cat(f.key, {0})), -7},
        {"outer tag", cat({0x31}, Bytes(good.begin() + 1, good.end())), -7},
        {"algorithm tag", tlv(0x30, cat(tlv(0x31, oid(f.group, f.arc)), bits)), -7},
        {"OID tag", tlv(0x30, cat(tlv(0x30, tlv(0x04, oid_content)), bits)), -7},
        {"BIT STRING tag", tlv(0x30, cat(a, tlv(0x04, cat({0x00}, f.key)))), -7},
        {"missing key", tlv(0x30, a), -7},
        {"missing algorithm", tlv(0x30, bits), -7},
        {"byte inside after the key", tlv(0x30, cat(cat(a, bits), {0x05, 0x00})), -7},
        {"outer length past the end", tlv(0x30, cat(a, bits), 0, +1), -7},
        {"outer length one short", tlv(0x30, cat(a, bits), 0, -1), -7},
        {"key length past the end", tlv(0x30, cat(a, tlv(0x03, cat({0x00}, f.key), 0, +1))), -7},
        {"algorithm length past its parent", tlv(0x30, cat(tlv(0x30, oid(f.group, f.arc), 0, +200), bits)), -7},
        {"four length bytes", tlv(0x30, cat(a, bits), 4), 0},
        {"five length bytes", tlv(0x30, cat(a, bits), 5), -7},
        {"eight length bytes", tlv(0x30, cat(a, bits), 8), -7},
        {"five length bytes in the key", tlv(0x30, cat(a, tlv(0x03, cat({0x00}, f.key), 5))), -7},
        {"indefinite length", cat(tlv(0x30, cat(a, bits), -1), {0x00, 0x00}), -7},
        {"huge length", cat(Bytes{0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}, cat(a, bits)), -7},
        {"huge key length", tlv(0x30, cat(a, cat(Bytes{0x03, 0x84, 0xFF, 0xFF, 0xFF, 0xF0, 0x00}, f.key))), -7},
    };
    // EXPECT rather than ASSERT, so one wrong answer does not hide the rows after it.
    for (auto& c : cases) EXPECT_EQ(run_exact(*f.imp, c.der), c.expect) << c.what;
  }
}

TEST(KeysMalformed, PrivateKeyStructure) {
  auto dsa = vorn::test::mldsa_fixtures()[0];
  auto slh = vorn::test::slhdsa_fixtures()[11];
  auto imps = importers();
  // Entries 2 to 5 share one import function, so entry 2 serves for every ML-DSA private form
  // here. Entry 9 is the SHAKE-256f private key.
  const Importer& dsa_imp = imps[2];
  const Importer& slh_imp = imps[9];
  Bytes da = alg(oid(3, 17));
  Bytes sa = alg(oid(3, 31));
  Bytes both = tlv(0x30, cat(tlv(0x04, dsa.seed), tlv(0x04, dsa.sk)));
  struct Case {
    const char* what;
    const Importer* imp;
    Bytes der;
    int expect;
  };
  // Version 1 passes without a public key, but a public key needs version 1. The 31-byte seed
  // comes with a key one byte longer, so the total content length is that of a good key and only a
  // check of each inner length can refuse it. The element A0 05 00 claims five bytes and has one.
  // A NULL parameter is refused here, although the ML-DSA public key importer takes it.
  const Case cases[] = {
      {"version 1", &dsa_imp, pkcs8(da, both, {0x02, 0x01, 0x01}), 0},
      {"version 2", &dsa_imp, pkcs8(da, both, {0x02, 0x01, 0x02}), -7},
      {"two-byte version", &slh_imp, pkcs8(sa, slh.sk, {0x02, 0x02, 0x00, 0x00}), -7},
      {"version not an INTEGER", &slh_imp, pkcs8(sa, slh.sk, {0x04, 0x01, 0x00}), -7},
      {"no version", &slh_imp, tlv(0x30, cat(sa, tlv(0x04, slh.sk))), -7},
      {"NULL parameter", &dsa_imp, pkcs8(alg(oid(3, 17), {0x05, 0x00}), both), -7},
      {"attributes after the key", &slh_imp, pkcs8(sa, slh.sk, {0x02, 0x01, 0x00}, {0xA0, 0x00}), 0},
      {"public key after the key", &slh_imp, pkcs8(sa, slh.sk, {0x02, 0x01, 0x01}, tlv(0x81, cat({0}, slh.pk))), 0},
      {"OCTET STRING after the key", &slh_imp, pkcs8(sa, slh.sk, {0x02, 0x01, 0x00}, {0x04, 0x00}), -7},
      {"tagged element running past the end", &slh_imp,
       pkcs8(sa, slh.sk, {0x02, 0x01, 0x00}, {0xA0, 0x05, 0x00}), -7},
      {"privateKey as BIT STRING", &slh_imp, tlv(0x30, cat(cat(Bytes{0x02, 0x01, 0x00}, sa), tlv(0x03, slh.sk))), -7},
      {"SLH key one byte short", &slh_imp, pkcs8(sa, Bytes(slh.sk.begin(), slh.sk.end() - 1)), -7},
      {"SLH key with another set's OID", &slh_imp, pkcs8(alg(oid(3, 22)), slh.sk), -7},  // SHA2-192s: 96 bytes
      {"ML-DSA key under an SLH-DSA OID", &slh_imp, pkcs8(sa, dsa.sk), -7},
      {"ML-DSA-44 key under the ML-DSA-65 OID", &dsa_imp, pkcs8(alg(oid(3, 18)), dsa.sk), -7},
      {"ML-DSA raw content one byte long", &dsa_imp, pkcs8(da, cat(dsa.sk, {0})), -7},
      {"seed of 31 bytes", &dsa_imp,
       pkcs8(da, tlv(0x30, cat(tlv(0x04, Bytes(dsa.seed.begin(), dsa.seed.end() - 1)), tlv(0x04, cat(dsa.sk, {0}))))),
       -7},
      {"inner SEQUENCE tag", &dsa_imp, pkcs8(da, tlv(0x31, cat(tlv(0x04, dsa.seed), tlv(0x04, dsa.sk)))), -7},
      {"inner key tag", &dsa_imp, pkcs8(da, tlv(0x30, cat(tlv(0x04, dsa.seed), tlv(0x03, dsa.sk)))), -7},
      {"inner seed tag", &dsa_imp, pkcs8(da, tlv(0x30, cat(tlv(0x80, dsa.seed), tlv(0x04, dsa.sk)))), -7},
      {"inner length past the content", &dsa_imp,
       pkcs8(da, tlv(0x30, cat(tlv(0x04, dsa.seed), tlv(0x04, dsa.sk, 0, +1)))), -7},
      {"seed alone with the wrong tag", &dsa_imp, pkcs8(da, tlv(0x04, dsa.seed)), -7},
      {"five length bytes in privateKey", &slh_imp, tlv(0x30, cat(cat(Bytes{0x02, 0x01, 0x00}, sa),
                                                                   tlv(0x04, slh.sk, 5))),
       -7},
  };
  for (auto& c : cases) EXPECT_EQ(run_exact(*c.imp, c.der), c.expect) << c.what;
}

// A version-1 key's [1] public key must be the private key's own: a
// different one (here one changed byte, at the end and inside rho / PK.seed)
// is refused in every content form, never silently ignored.
TEST(KeysMalformed, PublicKeyFieldMustBelongToThePrivateKey) {
  auto dsa = vorn::test::mldsa_fixtures()[0];
  auto slh = vorn::test::slhdsa_fixtures()[11];
  auto imps = importers();
  const Importer& dsa_imp = imps[2];
  const Importer& slh_imp = imps[9];
  const Bytes da = alg(oid(3, 17)), sa = alg(oid(3, 31)), v0{0x02, 0x01, 0x00}, v1{0x02, 0x01, 0x01};
  // Takes its argument by value, so the fixture itself stays intact. Flipping the lowest bit
  // guarantees a different byte whatever was there.
  auto changed = [](Bytes b, size_t at) {
    b[at] ^= 1;
    return b;
  };
  // Tag 0x81 is [1] IMPLICIT BIT STRING: the context tag replaces 03, and the content still begins
  // with the count of unused bits.
  auto pub_field = [](const Bytes& pk, uint8_t unused = 0) { return tlv(0x81, cat({unused}, pk)); };
  // Only one of these forms holds the public key in full. The check must give the same answer for
  // the others, where there is no copy to compare with directly.
  const Bytes dsa_forms[] = {
      tlv(0x30, cat(tlv(0x04, dsa.seed), tlv(0x04, dsa.sk))),  // seed and expanded key
      dsa.sk,                                                  // expanded key only, raw
      tlv(0x04, dsa.sk),                                       // expanded key only, in an OCTET STRING
      cat(dsa.sk, dsa.pk),                                     // expanded key and public key
      tlv(0x80, dsa.seed),                                     // seed only
  };
  for (const Bytes& form : dsa_forms) {
    // The size is enough to tell the forms apart in a failure message: it runs from 34 bytes for
    // the seed alone to 3872 for key and public key, and no two are equal.
    SCOPED_TRACE(form.size());
    EXPECT_EQ(run_exact(dsa_imp, pkcs8(da, form, v1, pub_field(dsa.pk))), 0);
    EXPECT_EQ(run_exact(dsa_imp, pkcs8(da, form, v1, pub_field(changed(dsa.pk, dsa.pk.size() - 1)))), -7);
    EXPECT_EQ(run_exact(dsa_imp, pkcs8(da, form, v1, pub_field(changed(dsa.pk, 5)))), -7);
  }
  // An SLH-DSA private key is SK.seed, SK.prf, PK.seed and PK.root, all of equal length, so its
  // second half is the public key.
  const size_t half = slh.sk.size() / 2;
  EXPECT_EQ(run_exact(slh_imp, pkcs8(sa, slh.sk, v1, pub_field(slh.pk))), 0);
  EXPECT_EQ(run_exact(slh_imp, pkcs8(sa, slh.sk, v1, pub_field(changed(slh.pk, slh.pk.size() - 1)))), -7);
  EXPECT_EQ(run_exact(slh_imp, pkcs8(sa, slh.sk, v1, pub_field(changed(slh.pk, 0)))), -7);
  // The first half of the private key has the right length for a public key, 64 of 128 bytes, but
  // it is the secret half. This catches a comparison against the wrong end of the key.
  EXPECT_EQ(run_exact(slh_imp, pkcs8(sa, slh.sk, v1, pub_field(Bytes(slh.sk.begin(), slh.sk.begin() + half)))), -7);

  // The field's own structure.
  struct Case {
    const char* what;
    Bytes der;
  };
  // Apart from the two rows that change its length, these carry the right public key, so the
  // refusal has to come from the structure and not from a mismatch. The last row uses explicit
  // tagging, A1 around a complete BIT STRING, where the field must be primitive.
  const Case bad[] = {
      {"public key in a version-0 key", pkcs8(sa, slh.sk, v0, pub_field(slh.pk))},
      {"unused bits in the BIT STRING", pkcs8(sa, slh.sk, v1, pub_field(slh.pk, 1))},
      {"public key one byte short", pkcs8(sa, slh.sk, v1, pub_field(Bytes(slh.pk.begin(), slh.pk.end() - 1)))},
      {"public key one byte long", pkcs8(sa, slh.sk, v1, pub_field(cat(slh.pk, {0})))},
      {"two public keys", pkcs8(sa, slh.sk, v1, cat(pub_field(slh.pk), pub_field(slh.pk)))},
      {"attributes after the public key", pkcs8(sa, slh.sk, v1, cat(pub_field(slh.pk), {0xA0, 0x00}))},
      {"constructed public key", pkcs8(sa, slh.sk, v1, tlv(0xA1, tlv(0x03, cat({0}, slh.pk))))},
  };
  for (const Case& c : bad) EXPECT_EQ(run_exact(slh_imp, c.der), -7) << c.what;
  // Attributes [0] come before the public key [1]. This is the accepted order, the counterpart of
  // the row above that has them reversed.
  EXPECT_EQ(run_exact(slh_imp, pkcs8(sa, slh.sk, v1, cat({0xA0, 0x00}, pub_field(slh.pk)))), 0);
}

// Random damage: never a crash or an out-of-bounds read (sanitizer build),
// and only success or a decoding error as the answer.
TEST(KeysMalformed, RandomDamage) {
  for (auto& imp : importers()) {
    SCOPED_TRACE(imp.name);
    // Large keys get fewer rounds to bound the run time, since each round copies and imports the
    // whole encoding.
    const int rounds = imp.valid.size() > 1000 ? 300 : 1500;
    for (int i = 0; i < rounds; i++) {
      // The 16 bytes steer the whole round: r[0] gives one to four edits, r[1] to r[12] give three
      // bytes per edit, and r[14] and r[15] decide the cut. A fifth edit would read into the bytes
      // that decide the cut.
      Bytes r = vorn::test::random_bytes(16, 7000 + i);
      Bytes d = imp.valid;
      int edits = 1 + r[0] % 4;
      for (int e = 0; e < edits; e++) {
        size_t at = (static_cast<size_t>(r[1 + 3 * e]) << 8 | r[2 + 3 * e]) % d.size();
        // Favour the header bytes, where the structure lives.
        if (r[3 + 3 * e] & 1) at %= 32;
        // The byte written also chose the place: an odd value lands in the first 32 bytes, an even
        // one anywhere.
        d[at] = r[3 + 3 * e];
      }
      // The cut is at most size - 1, so at least one byte stays and the iterator arithmetic
      // remains in range.
      if (r[15] % 5 == 0) d.erase(d.end() - static_cast<long>(r[14] % d.size()), d.end());  // cut the tail
      int rc = run_exact(imp, d);
      // Success is a valid answer because an edit may write the value already there, or change key
      // bytes in a way no check can notice.
      ASSERT_TRUE(rc == 0 || rc == -7) << "round " << i << " rc " << rc;
    }
  }
}

// ---- PEM ----

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text. Without that, replacing "\n" by "\r\n" would find
  // the new "\n" again and never end. For the same reason from must not be empty.
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
  return s;
}

TEST(KeysMalformed, Pem) {
  auto dsa = vorn::test::mldsa_fixtures()[0];
  const std::string pub = vorn::test::export_pem(vorn::test::mldsa_public_api(), 0, dsa.pk);
  ASSERT_FALSE(pub.empty());
  const std::string head = "-----BEGIN PUBLIC KEY-----\n", foot = "-----END PUBLIC KEY-----\n";
  // The body keeps its line breaks, including the one before the end line, so head + body + foot
  // rebuilds the text exactly.
  const std::string body = pub.substr(head.size(), pub.size() - head.size() - foot.size());
  // The importer gets no length, only the terminating zero. The block therefore ends right after
  // that zero, and a scan that runs past it leaves the block.
  auto import = [](const std::string& text) {
    std::unique_ptr<char[]> block(new char[text.size() + 1]);
    std::memcpy(block.get(), text.c_str(), text.size() + 1);
    uint8_t key[4096];
    size_t len = sizeof key;
    return VORN_MLDSA_import_public_key_pem(block.get(), key, &len);
  };
  // Without line breaks, character 4k of the text starts DER byte 3k, which makes it possible to
  // aim at one byte.
  std::string flat = replace_all(body, "\n", "");
  // Characters 20-23 carry DER bytes 15-17: the OID's last arc (0x11,
  // ML-DSA-44) and the BIT STRING tag. 0x12 names ML-DSA-65.
  ASSERT_EQ(flat.substr(20, 4), "AxED");
  std::string other_set = flat;
  other_set.replace(20, 4, "AxID");
  struct Case {
    const char* what;
    std::string text;
    int expect;
  };
  // The two bytes outside ASCII replace two characters, so the character count stays right; they
  // are negative where char is signed. The valid text is 1334 bytes of DER, which leaves one
  // padding character, so the appended AAAA really follows padding. MAA= decodes to 30 00, an
  // empty SEQUENCE, and 8000 letters A decode to 6000 zero bytes.
  const Case cases[] = {
      {"valid", pub, 0},
      {"CRLF line ends", replace_all(pub, "\n", "\r\n"), 0},
      {"one long line", head + flat + "\n" + foot, 0},
      {"text around it", "Subject: test\n" + pub + "trailer\n", 0},
      {"no end line", head + body, -7},
      {"end line cut short", head + body + "-----END PUBLIC KEY----", -7},
      {"no begin line", body + foot, -7},
      {"end before begin", foot + head + body, -7},
      {"private label", replace_all(pub, "PUBLIC", "PRIVATE"), -7},
      {"lower-case label", replace_all(pub, "PUBLIC KEY", "public key"), -7},
      {"empty body", head + foot, -7},
      {"only blanks", head + " \n\t\n" + foot, -7},
      {"invalid character", head + "*" + body.substr(1) + foot, -7},
      {"character outside ASCII", head + "\xC3\xA9" + body.substr(2) + foot, -7},
      {"padding in the middle", head + body.substr(0, 8) + "=" + body.substr(9) + foot, -7},
      {"three padding characters", head + flat.substr(0, flat.size() - 4) + "A===\n" + foot, -7},
      {"data after padding", head + flat + "AAAA\n" + foot, -7},
      {"one character missing", head + flat.substr(1) + "\n" + foot, -7},
      {"decodes to too much", head + std::string(8000, 'A') + "\n" + foot, -7},
      {"decodes to broken DER", head + "MAA=\n" + foot, -7},
      {"decodes to another parameter set", head + other_set + "\n" + foot, -7},
  };
  for (auto& c : cases) EXPECT_EQ(import(c.text), c.expect) << c.what;

  // Every prefix of the text lacks its end line.
  for (size_t n = 0; n + 1 < pub.size(); n++) ASSERT_EQ(import(pub.substr(0, n)), -7) << n;
}

TEST(KeysMalformed, PrivatePem) {
  auto slh = vorn::test::slhdsa_fixtures()[11];
  std::string pem(1000, '\0');
  size_t len = pem.size();
  // Set numbers start at 1 and fixtures at 0, so set 12 is fixture 11.
  ASSERT_EQ(VORN_SLHDSA_export_private_key_pem(12, slh.sk.data(), slh.sk.size(), pem.data(), &len), 0);
  // The export sets len to the text length without a terminating zero. Cutting the string there
  // matters, because the prefix loop below counts from its real end.
  pem.resize(len);
  auto import_slh = [](const std::string& text) {
    uint8_t key[256];
    size_t klen = sizeof key;
    int set = 0;
    return VORN_SLHDSA_import_private_key_pem(&set, text.c_str(), key, &klen);
  };
  auto import_dsa = [](const std::string& text) {
    uint8_t key[8192];
    size_t klen = sizeof key;
    return VORN_MLDSA_import_private_key_pem(text.c_str(), key, &klen);
  };
  EXPECT_EQ(import_slh(pem), 0);
  EXPECT_EQ(import_dsa(pem), -7);  // an SLH-DSA key is not an ML-DSA key
  EXPECT_EQ(import_slh(replace_all(pem, "PRIVATE", "PUBLIC")), -7);
  // The longest prefix tried lacks the final line break and one dash. Dropping the line break
  // alone would leave the end line whole, so that prefix is not among them.
  for (size_t n = 0; n + 1 < pem.size(); n++) ASSERT_EQ(import_slh(pem.substr(0, n)), -7) << n;
  // Only the label changes and the base64 body stays a plain key, so the refusal must come from
  // the label.
  std::string enc = replace_all(pem, "PRIVATE KEY", "ENCRYPTED PRIVATE KEY");
  EXPECT_EQ(import_slh(enc), -7);
}

// ---- the element reader and writer, with libcrypto's as the oracle ----
// The provider reads and writes its key payloads with these too, so they
// must take and give what libcrypto's ASN1_get_object and ASN1_put_object
// do, except where BER allows more than DER: multi-byte tags for small
// numbers, and length fields padded beyond four bytes with zeros.

struct Header {
  // A refused header keeps all defaults, so two refusals compare equal whatever the reason for
  // each.
  bool ok = false;
  int tag = 0, xclass = 0;
  bool constructed = false;
  size_t header = 0, length = 0;
  bool operator==(const Header&) const = default;
};

Header by_libcrypto(const Bytes& in) {
  Header h;
  const unsigned char* p = in.data();
  long len = 0;
  // ASN1_get_object moves p past the header, which is why p - in.data() below is the header size.
  // Refused inputs leave entries in the thread's error queue, so it is emptied before anything
  // else can see them.
  const int ret = ASN1_get_object(&p, &len, &h.tag, &h.xclass, static_cast<long>(in.size()));
  ERR_clear_error();
  // 0x80: an error or a length past the input; 0x01: indefinite.
  if ((ret & 0x81) != 0) return {};
  h = {true, h.tag, h.xclass, (ret & V_ASN1_CONSTRUCTED) != 0, static_cast<size_t>(p - in.data()),
       static_cast<size_t>(len)};
  return h;
}

Header by_reader(const Bytes& in) {
  namespace der = vorn::api::der;
  der::Input rest{in.data(), in.size()}, content;
  uint8_t id = 0;
  // Low five bits all set announce a tag number in further bytes, which a one-byte id cannot hold.
  // Such input counts as refused whatever read_any answered.
  if (!der::read_any(rest, id, content) || (id & 0x1f) == 0x1f) return {};
  // The id byte splits into class, constructed bit and number: A1 gives class 0x80, constructed,
  // tag 1. These are the values libcrypto reports, so both headers compare directly.
  return {true, id & 0x1f, id & 0xc0, (id & 0x20) != 0, static_cast<size_t>(content.p - in.data()), content.n};
}

TEST(KeysDer, ElementHeadersAsLibcryptoReadsThem) {
  const struct {
    const char* name;
    Bytes in;
    // Marks rows where the two must disagree. Four length bytes with leading zeros are still
    // common ground; a fifth puts the row here.
    bool only_ber;  // libcrypto takes it, DER has no such header
  } cases[] = {
      {"short length", {0x04, 0x02, 1, 2}, false},
      {"empty content", {0x05, 0x00}, false},
      {"one length byte", tlv(0x04, Bytes(200, 7), 1), false},
      {"two length bytes", tlv(0x04, Bytes(300, 7), 2), false},
      {"non-minimal long form", {0x04, 0x81, 0x02, 1, 2}, false},
      {"non-minimal, zero-padded", {0x04, 0x84, 0, 0, 0, 2, 1, 2}, false},
      {"constructed SEQUENCE", tlv(0x30, tlv(0x04, {1})), false},
      {"context [0] primitive", {0x80, 0x01, 9}, false},
      {"context [1] constructed", {0xa1, 0x01, 9}, false},
      {"application class", {0x41, 0x00}, false},
      {"private class", {0xc2, 0x00}, false},
      {"trailing bytes after the element", {0x04, 0x01, 1, 0xff, 0xff}, false},
      {"length past the input", {0x04, 0x03, 1, 2}, false},
      {"huge three-byte length", {0x04, 0x83, 0xff, 0xff, 0xff, 1}, false},
      {"huge four-byte length", {0x04, 0x84, 0xff, 0xff, 0xff, 0xff}, false},
      {"length bytes cut off", {0x04, 0x82, 0x01}, false},
      {"tag without a length", {0x04}, false},
      {"nothing", {}, false},
      {"indefinite, constructed", {0x30, 0x80, 0, 0}, false},
      {"indefinite, primitive", {0x04, 0x80, 0, 0}, false},
      {"0xff length", {0x04, 0xff, 1, 2}, false},
      {"five length bytes, zero-padded", {0x04, 0x85, 0, 0, 0, 0, 2, 1, 2}, true},
      {"nine length bytes, zero-padded", {0x04, 0x89, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2}, true},
      {"multi-byte tag for SEQUENCE", {0x3f, 0x10, 0x02, 1, 2}, true},
      {"multi-byte tag 128", {0x1f, 0x81, 0x00, 0x02, 1, 2}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Header want = by_libcrypto(c.in), got = by_reader(c.in);
    if (c.only_ber) {
      EXPECT_TRUE(want.ok);
      // The disagreement is checked from both sides, so a row also fails if libcrypto stops
      // accepting the input.
      EXPECT_FALSE(got.ok);
    } else {
      EXPECT_EQ(got, want) << "reader " << got.ok << " tag " << got.tag << " length " << got.length
                           << "; libcrypto " << want.ok << " tag " << want.tag << " length " << want.length;
    }
  }
}

TEST(KeysDer, HeadersAsLibcryptoWritesThem) {
  namespace der = vorn::api::der;
  for (const int tag : {V_ASN1_OCTET_STRING, V_ASN1_SEQUENCE}) {
    const int constructed = tag == V_ASN1_SEQUENCE ? V_ASN1_CONSTRUCTED : 0;
    // The values sit on both sides of each change in header size: 0x7f and 0x80, 0xff and 0x100,
    // 0xffff and 0x10000.
    for (const size_t len : {0u, 1u, 0x7fu, 0x80u, 0xffu, 0x100u, 0x1234u, 0xffffu, 0x10000u, 0x123456u}) {
      SCOPED_TRACE(testing::Message() << "tag " << tag << " length " << len);
      // Eight bytes are enough: the largest length here needs one tag byte, the count byte 83 and
      // three length bytes. Only headers are written, never content.
      uint8_t want[8] = {}, got[8] = {};
      unsigned char* w = want;
      // Advances w, so w - want is the header size. It adds the constructed bit itself, whereas
      // put_header expects it already in the tag byte.
      ASN1_put_object(&w, constructed, static_cast<int>(len), tag, V_ASN1_UNIVERSAL);
      uint8_t* end = der::put_header(got, static_cast<uint8_t>(tag | constructed), len);
      ASSERT_EQ(static_cast<size_t>(end - got), static_cast<size_t>(w - want));
      EXPECT_EQ(Bytes(got + 0, end), Bytes(want + 0, w));
      // The element size covers header and content: length 0x80 has the header 04 81 80, so 3 +
      // 128 = 131.
      EXPECT_EQ(der::element_size(len), static_cast<size_t>(end - got) + len);
    }
  }
}

}  // namespace
