// The pre-hash table HashML-DSA and HashSLH-DSA share, against OpenSSL:
// each row's OID is the one OpenSSL gives the digest of that name, its
// length is that digest's, and both families build the same M' from it
// (0x01 | ctxlen | ctx | DER(OID) | PH(M)), the digest computed by OpenSSL.
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/hex.h"
#include "hash/pre_hash.h"
#include "mldsa/engine.h"
#include "ossl/holders.h"
#include "slhdsa/slh_internal.h"
#include "vorn/mldsa.h"

namespace vorn::test {
namespace {

struct Row {
  int id;
  const char* name;         // the SLH-DSA name
  const char* openssl_name;
  bool xof;
};

// The ML-DSA identifiers are the public VORN_MLDSA_HASH_* values.
const Row kRows[] = {
    {VORN_MLDSA_HASH_SHA2_224, "SHA2-224", "SHA2-224", false},
    {VORN_MLDSA_HASH_SHA2_256, "SHA2-256", "SHA2-256", false},
    {VORN_MLDSA_HASH_SHA2_384, "SHA2-384", "SHA2-384", false},
    {VORN_MLDSA_HASH_SHA2_512, "SHA2-512", "SHA2-512", false},
    {VORN_MLDSA_HASH_SHA2_512_224, "SHA2-512/224", "SHA2-512/224", false},
    {VORN_MLDSA_HASH_SHA2_512_256, "SHA2-512/256", "SHA2-512/256", false},
    {VORN_MLDSA_HASH_SHA3_224, "SHA3-224", "SHA3-224", false},
    {VORN_MLDSA_HASH_SHA3_256, "SHA3-256", "SHA3-256", false},
    {VORN_MLDSA_HASH_SHA3_384, "SHA3-384", "SHA3-384", false},
    {VORN_MLDSA_HASH_SHA3_512, "SHA3-512", "SHA3-512", false},
    {VORN_MLDSA_HASH_SHAKE128, "SHAKE-128", "SHAKE-128", true},
    {VORN_MLDSA_HASH_SHAKE256, "SHAKE-256", "SHAKE-256", true},
};

using Md = std::unique_ptr<EVP_MD, ossl::FreeWith<EVP_MD_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, ossl::FreeWith<EVP_MD_CTX_free>>;

Bytes openssl_digest(const EVP_MD* md, bool xof, size_t len, const Bytes& msg) {
  MdCtx ctx(EVP_MD_CTX_new());
  Bytes out(len);
  unsigned int n = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), msg.data(), msg.size()) != 1)
    return {};
  const int ok = xof ? EVP_DigestFinalXOF(ctx.get(), out.data(), len) : EVP_DigestFinal_ex(ctx.get(), out.data(), &n);
  return ok == 1 ? out : Bytes{};
}

// DER of the digest's OID as OpenSSL knows it.
Bytes openssl_oid(const EVP_MD* md) {
  const ASN1_OBJECT* obj = OBJ_nid2obj(EVP_MD_get_type(md));
  if (obj == nullptr) return {};
  const int len = i2d_ASN1_OBJECT(obj, nullptr);
  if (len <= 0) return {};
  Bytes der(static_cast<size_t>(len));
  unsigned char* p = der.data();
  i2d_ASN1_OBJECT(obj, &p);
  return der;
}

TEST(PreHashTable, RowsMatchOpenSslAndBothFamiliesBuildTheSameMessage) {
  const Bytes msg = random_bytes(100, 41);
  const Bytes ctx = random_bytes(255, 42);
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    const hash::PreHash* h = hash::pre_hash_by_id(r.id);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h, hash::pre_hash_by_name(r.name));
    EXPECT_STREQ(h->name, r.name);

    Md md(EVP_MD_fetch(nullptr, r.openssl_name, nullptr));
    ASSERT_TRUE(md);
    if (!r.xof) {
      EXPECT_EQ(static_cast<int>(h->digest_bytes), EVP_MD_get_size(md.get()));
    }
    const Bytes oid = openssl_oid(md.get());
    ASSERT_EQ(oid.size(), hash::kPreHashOidBytes);
    const Bytes digest = openssl_digest(md.get(), r.xof, h->digest_bytes, msg);
    ASSERT_EQ(digest.size(), h->digest_bytes);

    for (size_t ctxlen : {size_t{0}, size_t{1}, size_t{255}}) {
      SCOPED_TRACE(ctxlen);
      Bytes expected = {0x01, static_cast<uint8_t>(ctxlen)};
      expected.insert(expected.end(), ctx.begin(), ctx.begin() + static_cast<long>(ctxlen));
      expected.insert(expected.end(), oid.begin(), oid.end());
      expected.insert(expected.end(), digest.begin(), digest.end());

      // HashML-DSA: the caller brings PH(M), the hash named by identifier.
      uint8_t ml[mldsa::kPrefixMax];
      const size_t ml_len =
          mldsa::detail::build_prehash_prefix(ml, digest.data(), digest.size(), ctx.data(), ctxlen, r.id);
      EXPECT_EQ(Bytes(ml, ml + ml_len), expected);

      // HashSLH-DSA: the engine hashes M itself, the hash named by string.
      uint8_t slh[slhdsa::kPrehashMax];
      const size_t slh_len = slhdsa::hash_slh_dsa_pad(slh, msg.data(), msg.size(), ctx.data(), ctxlen, r.name);
      EXPECT_EQ(Bytes(slh, slh + slh_len), expected);
    }
  }
}

TEST(PreHashTable, UnknownHashesAndBadContextsAreRefused) {
  for (int id : {VORN_MLDSA_HASH_NONE, -1, 13, 1000}) EXPECT_EQ(hash::pre_hash_by_id(id), nullptr) << id;
  for (const char* name : {"SHA256", "sha2-256", "SHA2-256 ", "", "SHAKE128"})
    EXPECT_EQ(hash::pre_hash_by_name(name), nullptr) << name;
  EXPECT_EQ(hash::pre_hash_by_name(nullptr), nullptr);

  const hash::PreHash* h = hash::pre_hash_by_id(VORN_MLDSA_HASH_SHA2_256);
  ASSERT_NE(h, nullptr);
  const Bytes ctx(256, 7);
  uint8_t out[hash::kPreHashMessageMax + 1] = {0};
  EXPECT_EQ(hash::pre_hash_prefix(out, ctx.data(), 256, *h), 0u);
  EXPECT_EQ(hash::pre_hash_prefix(out, nullptr, 1, *h), 0u);
  EXPECT_EQ(out[0], 0) << "nothing written";
  EXPECT_EQ(hash::pre_hash_prefix(out, nullptr, 0, *h), 2u + hash::kPreHashOidBytes);
  // ML-DSA also wants the digest of the hash's own length.
  const Bytes ph(32, 1);
  uint8_t ml[mldsa::kPrefixMax];
  EXPECT_EQ(mldsa::detail::build_prehash_prefix(ml, ph.data(), 31, nullptr, 0, VORN_MLDSA_HASH_SHA2_256), 0u);
  EXPECT_EQ(mldsa::detail::build_prehash_prefix(ml, ph.data(), 32, nullptr, 0, VORN_MLDSA_HASH_SHA2_384), 0u);
  EXPECT_EQ(mldsa::detail::build_prehash_prefix(ml, nullptr, 32, nullptr, 0, VORN_MLDSA_HASH_SHA2_256), 0u);
}

}  // namespace
}  // namespace vorn::test
