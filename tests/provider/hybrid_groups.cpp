/*
 * Builds the table of hybrid groups the tests run over and lets them work on the classical half of
 * a group by itself. The table joins sizes written out here with the provider's catalogue row and
 * the ML-KEM level that row names. Classical keys are imported and derived under kDefault, which
 * gives results to hold against the provider's own. The remaining helpers turn a group name and a
 * public share into a key and back, under whatever properties the caller passes. Failures come
 * back as a null key or empty bytes, so callers must check for them.
 */
#include "hybrid_groups.h"

#include <openssl/bn.h>
#include <openssl/objects.h>

#include <cstring>
#include <cstdlib>

namespace vorn::provtest {

// X25519 and X448 keys are plain byte strings taken by the raw-key calls; the other groups need an
// EC key with a named curve. The import helpers below branch on this.
bool HybridGroup::raw() const { return row->classical_nid == NID_X25519 || row->classical_nid == NID_X448; }

const std::vector<HybridGroup>& hybrid_groups() {
  // Built once on first use, so references to its elements stay valid for the rest of the process.
  // Only pointers are kept from rows, so the catalogue entries behind them must live as long.
  static const std::vector<HybridGroup> groups = [] {
    struct Sizes {
      const char* name;
      size_t pub, ct, ss, payload;
    };
    // The public size is the sum of both halves: p256_mlkem512 has a 65-byte uncompressed point
    // and an 800-byte ML-KEM-512 key, 865 in all, while x25519_mlkem512 has 32 + 800 = 832.
    static constexpr Sizes kPublished[] = {
        {"p256_mlkem512", 865, 833, 64, 2468},      {"x25519_mlkem512", 832, 800, 64, 2468},
        {"bp256_mlkem512", 865, 833, 64, 2468},     {"p384_mlkem768", 1281, 1185, 80, 3636},
        {"x25519_mlkem768", 1216, 1120, 64, 3620},  {"x448_mlkem768", 1240, 1144, 88, 3644},
        {"bp384_mlkem768", 1281, 1185, 80, 3636},   {"X25519MLKEM768", 1216, 1120, 64, 3620},
        {"SecP256r1MLKEM768", 1249, 1153, 64, 3620}, {"p521_mlkem1024", 1701, 1701, 98, 4806},
        {"bp512_mlkem1024", 1697, 1697, 96, 4804},  {"SecP384r1MLKEM1024", 1665, 1665, 80, 4788},
        {"x448_mlkem1024", 1624, 1624, 88, 4796},
    };
    std::vector<HybridGroup> v;
    const auto rows = catalogue_rows(vorn::prov::Kind::HYBRID_KEM);
    for (const Sizes& s : kPublished) {
      const Row* row = nullptr;
      for (const Row* r : rows)
        if (std::strcmp(r->name, s.name) == 0) row = r;
      const Level* level = nullptr;
      for (const Level& l : mlkem_levels())
        if (row != nullptr && std::strcmp(l.name, row->pq) == 0) level = &l;
      if (row == nullptr || level == nullptr) continue;  // the row count is checked by the tests
      v.push_back({s.name, s.pub, s.ct, s.ss, s.payload, row, level->pk, level->sk, level->ct});
    }
    return v;
  }();
  return groups;
}

const HybridGroup& hybrid_group(const char* name) {
  for (const HybridGroup& g : hybrid_groups())
    if (std::strcmp(g.name, name) == 0) return g;
  // The function returns a reference, so an unknown name, or a group left out of the table above,
  // ends the process.
  std::abort();
}

namespace {

PkeyPtr ec_from(OSSL_LIB_CTX* libctx, int nid, const char* param, const Bytes& bytes, int selection) {
  OSSL_PARAM params[3];
  params[0] = OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(OBJ_nid2sn(nid)), 0);
  BIGNUM* bn = nullptr;
  // Declared outside the branch because the parameter array only points at these bytes, which must
  // last until from_params has read them.
  Bytes native;
  if (std::strcmp(param, OSSL_PKEY_PARAM_PRIV_KEY) == 0) {
    // Integers travel in native byte order.
    bn = BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr);
    native.resize(bytes.size());
    // Padding keeps the full length, so a 32-byte scalar that starts with a zero byte is still
    // passed as 32 bytes.
    BN_bn2nativepad(bn, native.data(), static_cast<int>(native.size()));
    params[1] = OSSL_PARAM_construct_BN(param, native.data(), native.size());
  } else {
    params[1] = OSSL_PARAM_construct_octet_string(param, const_cast<uint8_t*>(bytes.data()), bytes.size());
  }
  params[2] = OSSL_PARAM_construct_end();
  PkeyPtr out = from_params(libctx, "EC", kDefault, selection, params);
  BN_clear_free(bn);
  return out;
}

}  // namespace

PkeyPtr classical_public(OSSL_LIB_CTX* libctx, const HybridGroup& g, const Bytes& pub) {
  if (g.raw())
    return PkeyPtr(EVP_PKEY_new_raw_public_key_ex(libctx, OBJ_nid2sn(g.nid()), kDefault, pub.data(), pub.size()));
  return ec_from(libctx, g.nid(), OSSL_PKEY_PARAM_PUB_KEY, pub, EVP_PKEY_PUBLIC_KEY);
}

PkeyPtr classical_private(OSSL_LIB_CTX* libctx, const HybridGroup& g, const Bytes& priv) {
  if (g.raw())
    return PkeyPtr(EVP_PKEY_new_raw_private_key_ex(libctx, OBJ_nid2sn(g.nid()), kDefault, priv.data(), priv.size()));
  // Only the group and the private value are passed; no public point goes with them.
  return ec_from(libctx, g.nid(), OSSL_PKEY_PARAM_PRIV_KEY, priv, EVP_PKEY_KEYPAIR);
}

Bytes classical_derive(OSSL_LIB_CTX* libctx, EVP_PKEY* own, EVP_PKEY* peer) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(libctx, own, kDefault));
  size_t len = 0;
  // The first derive call has no output buffer and only reports the size needed. The second writes
  // the secret and updates len, hence the final resize.
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer) != 1 ||
      EVP_PKEY_derive(ctx.get(), nullptr, &len) != 1)
    return {};
  Bytes out(len);
  if (EVP_PKEY_derive(ctx.get(), out.data(), &len) != 1) return {};
  out.resize(len);
  return out;
}

PkeyPtr paramgen(OSSL_LIB_CTX* libctx, const char* name, const char* props) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(libctx, name, props));
  EVP_PKEY* pkey = nullptr;
  // The name serves as both algorithm and group name. The result carries parameters but no key,
  // and negative returns count as failure too.
  if (!ctx || EVP_PKEY_paramgen_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_group_name(ctx.get(), name) <= 0 ||
      EVP_PKEY_paramgen(ctx.get(), &pkey) <= 0)
    return nullptr;
  return PkeyPtr(pkey);
}

PkeyPtr from_share(OSSL_LIB_CTX* libctx, const char* name, const char* props, const Bytes& share) {
  PkeyPtr key = paramgen(libctx, name, props);
  // The share is bare bytes that do not name their group, so it can only be set on a key that
  // already has its parameters.
  if (!key || EVP_PKEY_set1_encoded_public_key(key.get(), share.data(), share.size()) != 1) return nullptr;
  return key;
}

Bytes encoded_public(EVP_PKEY* pkey) {
  // Starts null so that a failed call, which returns 0, gives an empty result. The buffer belongs
  // to the caller and is freed after copying.
  unsigned char* p = nullptr;
  const size_t n = EVP_PKEY_get1_encoded_public_key(pkey, &p);
  Bytes out(p, p + n);
  OPENSSL_free(p);
  return out;
}

}  // namespace vorn::provtest
