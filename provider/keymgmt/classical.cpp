/*
 * Converts between fixed-length key bytes and EVP_PKEY objects of the default provider, and also
 * generates key pairs and copies public halves. Behaviour follows a ClassicalInfo row found by
 * NID: raw rows go through OpenSSL's raw-key calls, curve rows through named parameters and
 * from_params. RSA's row has zero sizes, so the byte conversions refuse it, while the public copy
 * works from the key's own type name. Returned keys belong to the caller, and a null or false
 * result means failure.
 */
#include "keymgmt/classical.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/params.h>

#include <iterator>
#include <memory>

#include "core/holders.h"

namespace vorn::prov {
namespace {

// EC points take 1 + 2 * field bytes: for secp521r1 the field is (521 + 7) / 8 = 66 bytes, so the
// point has 133. That is the largest point here and sets the buffer size in
// classical_private_bytes's counterpart for import.
constexpr ClassicalInfo kClassical[] = {
    {NID_rsaEncryption, "RSA", 0, 0, 0, false},
    {NID_X25519, "X25519", 32, 32, 32, true},
    {NID_X448, "X448", 56, 56, 56, true},
    {NID_X9_62_prime256v1, "EC", 65, 32, 32, false},
    {NID_secp384r1, "EC", 97, 48, 48, false},
    {NID_secp521r1, "EC", 133, 66, 66, false},
    {NID_brainpoolP256r1, "EC", 65, 32, 32, false},
    {NID_brainpoolP384r1, "EC", 97, 48, 48, false},
    {NID_brainpoolP512r1, "EC", 129, 64, 64, false},
};

using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, FreeWith<OSSL_PARAM_BLD_free>>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, FreeWith<OSSL_PARAM_free>>;
using BnPtr = std::unique_ptr<BIGNUM, FreeWith<BN_clear_free>>;
using BnCtxPtr = std::unique_ptr<BN_CTX, FreeWith<BN_CTX_free>>;
using GroupPtr = std::unique_ptr<EC_GROUP, FreeWith<EC_GROUP_free>>;
using PointPtr = std::unique_ptr<EC_POINT, FreeWith<EC_POINT_free>>;

constexpr unsigned char kUncompressed = 0x04;

// Callers keep ownership of `params` and receive ownership of the new key. `selection` tells the
// provider which parts the array must supply.
EVP_PKEY* from_params(OSSL_LIB_CTX* libctx, const char* type, int selection, OSSL_PARAM* params) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(libctx, type, kClassicalProps));
  EVP_PKEY* pkey = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 || EVP_PKEY_fromdata(ctx.get(), &pkey, selection, params) != 1)
    return nullptr;
  return pkey;
}

// priv * G, uncompressed, into `out` of ci.pub bytes. The multiplication by
// the generator is OpenSSL's constant-time ladder.
bool ec_public_from_scalar(OSSL_LIB_CTX* libctx, const ClassicalInfo& ci, const BIGNUM* d, unsigned char* out) {
  GroupPtr group(EC_GROUP_new_by_curve_name_ex(libctx, kClassicalProps, ci.nid));
  BnCtxPtr bctx(BN_CTX_new_ex(libctx));
  if (!group || !bctx) return false;
  PointPtr point(EC_POINT_new(group.get()));
  // Only the generator term is computed, as the other point and scalar are null. A scalar of zero
  // gives infinity, which has no coordinates to encode and is refused.
  if (!point || EC_POINT_mul(group.get(), point.get(), d, nullptr, nullptr, bctx.get()) != 1 ||
      EC_POINT_is_at_infinity(group.get(), point.get()) == 1)
    return false;
  return EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, out, ci.pub, bctx.get()) ==
         ci.pub;
}

}  // namespace

EVP_PKEY* classical_generate(OSSL_LIB_CTX* libctx, const ClassicalInfo& ci) noexcept {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(libctx, ci.name, kClassicalProps));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1) return nullptr;
  // X25519 and X448 are fixed by their type name, but "EC" needs its curve set between keygen init
  // and keygen.
  if (!ci.raw && EVP_PKEY_CTX_set_group_name(ctx.get(), OBJ_nid2sn(ci.nid)) != 1) return nullptr;
  EVP_PKEY* pkey = nullptr;
  if (EVP_PKEY_keygen(ctx.get(), &pkey) != 1) return nullptr;
  return pkey;
}

EVP_PKEY* classical_public_from_bytes(OSSL_LIB_CTX* libctx, const ClassicalInfo& ci, const unsigned char* in,
                                      size_t len) noexcept {
  // The explicit zero test refuses an RSA row even when `len` is also 0.
  if (in == nullptr || ci.pub == 0 || len != ci.pub) return nullptr;
  if (ci.raw) return EVP_PKEY_new_raw_public_key_ex(libctx, ci.name, kClassicalProps, in, len);
  // Only the uncompressed form has this length; the "hybrid" forms 06/07
  // would too, and nobody sends them.
  if (in[0] != kUncompressed) return nullptr;
  // The casts only satisfy the constructors' signatures. The array points at `in`, which must stay
  // valid until from_params returns.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(OBJ_nid2sn(ci.nid)), 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<unsigned char*>(in), len),
      OSSL_PARAM_construct_end(),
  };
  // The default provider decodes the point and refuses one off the curve.
  return from_params(libctx, ci.name, EVP_PKEY_PUBLIC_KEY, params);
}

EVP_PKEY* classical_private_from_bytes(OSSL_LIB_CTX* libctx, const ClassicalInfo& ci, const unsigned char* in,
                                       size_t len) noexcept {
  if (in == nullptr || ci.priv == 0 || len != ci.priv) return nullptr;
  if (ci.raw) return EVP_PKEY_new_raw_private_key_ex(libctx, ci.name, kClassicalProps, in, len);
  // OpenSSL does not derive the point of an imported scalar, and an EC key
  // without it cannot be written out or checked: compute it here.
  BnPtr d(BN_secure_new());
  // The scalar is read big-endian into a BIGNUM already on the secure heap, so leading zero bytes
  // are accepted.
  if (!d || BN_bin2bn(in, static_cast<int>(len), d.get()) == nullptr) return nullptr;
  BN_set_flags(d.get(), BN_FLG_CONSTTIME);
  unsigned char pub[133];
  if (ci.pub > sizeof pub || !ec_public_from_scalar(libctx, ci, d.get(), pub)) return nullptr;
  ParamBldPtr bld(OSSL_PARAM_BLD_new());
  // The builder keeps references to `d` and `pub` until OSSL_PARAM_BLD_to_param, so both must
  // outlive that call.
  if (!bld || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, OBJ_nid2sn(ci.nid), 0) != 1 ||
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pub, ci.pub) != 1)
    return nullptr;
  ParamsPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
  if (!params) return nullptr;
  EVP_PKEY* pkey = from_params(libctx, ci.name, EVP_PKEY_KEYPAIR, params.get());
  // The builder keeps a secure-heap scalar on the secure heap, and
  // OSSL_PARAM_free wipes that block.
  return pkey;
}

bool classical_public_bytes(const EVP_PKEY* pkey, const ClassicalInfo& ci, unsigned char* out) noexcept {
  size_t len = 0;
  if (pkey == nullptr || ci.pub == 0 ||
      EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, out, ci.pub, &len) != 1 ||
      len != ci.pub)
    return false;
  // Raw keys may begin with any byte. For EC, the length test excludes compressed points and this
  // one the 06/07 forms.
  return ci.raw || out[0] == kUncompressed;
}

bool classical_private_bytes(const EVP_PKEY* pkey, const ClassicalInfo& ci, unsigned char* out) noexcept {
  if (pkey == nullptr || ci.priv == 0) return false;
  if (ci.raw) {
    size_t len = ci.priv;
    return EVP_PKEY_get_raw_private_key(pkey, out, &len) == 1 && len == ci.priv;
  }
  // Starting from null makes OpenSSL allocate the number; BnPtr then wipes and frees it.
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) return false;
  BnPtr d(raw);
  // Padding keeps leading zeros: a small secp384r1 scalar still fills 48 bytes.
  return BN_bn2binpad(d.get(), out, static_cast<int>(ci.priv)) == static_cast<int>(ci.priv);
}

EVP_PKEY* classical_public_copy(OSSL_LIB_CTX* libctx, const EVP_PKEY* pkey) noexcept {
  OSSL_PARAM* raw = nullptr;
  if (pkey == nullptr || EVP_PKEY_todata(pkey, EVP_PKEY_PUBLIC_KEY, &raw) != 1) return nullptr;
  ParamsPtr params(raw);
  return from_params(libctx, EVP_PKEY_get0_type_name(pkey), EVP_PKEY_PUBLIC_KEY, params.get());
}

}  // namespace vorn::prov

// The result points into the static table and must not be freed.
extern "C" const vorn::prov::ClassicalInfo* vorn_get_classical_info(int nid) {
  for (const auto& ci : vorn::prov::kClassical)
    if (ci.nid == nid) return &ci;
  return nullptr;
}
