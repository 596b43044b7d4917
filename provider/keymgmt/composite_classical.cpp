// The classical half of composite signature keys in the forms of the
// composite encodings: RSAPublicKey / RSAPrivateKey DER for RSA, the
// uncompressed point and ECPrivateKey DER for ECDSA. OpenSSL's default
// provider parses and writes them; here they are held to the row.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <memory>

#include "core/holders.h"
#include "keymgmt/classical.h"
#include "keymgmt/composite_keymgmt.h"
#include "vorn/mldsa.h"

namespace vorn::prov {
namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>>;

// DER lengths are signed in OpenSSL's interfaces.
constexpr size_t kMaxDer = 1u << 20;

}  // namespace

bool composite_is_rsa(const KeyType& row) noexcept { return row.classical_nid == NID_rsaEncryption; }

const char* composite_digest(const VORN_KEY* key) noexcept {
  const int category = key->mldsa->level;
  if (category <= 1) return "SHA256";
  if (category <= 3) return "SHA384";
  return "SHA512";
}

bool composite_classical_fits(const VORN_KEY* key, const EVP_PKEY* pkey) noexcept {
  // libcrypto works a key's sizes out as it makes the key and keeps what it
  // found; when that runs out of memory the key still comes back, with no
  // size, and could never sign.
  if (pkey == nullptr || EVP_PKEY_get_size(pkey) <= 0) return false;
  const KeyType& row = *key->row;
  if (composite_is_rsa(row))
    return EVP_PKEY_is_a(pkey, "RSA") == 1 && EVP_PKEY_get_bits(pkey) == row.rsa_bits;
  char group[64];
  size_t len = 0;
  if (EVP_PKEY_is_a(pkey, "EC") != 1 ||
      EVP_PKEY_get_utf8_string_param(pkey, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &len) != 1)
    return false;
  return OBJ_txt2nid(group) == row.classical_nid;
}

EVP_PKEY* composite_classical_public_from(const VORN_KEY* key, const unsigned char* in, size_t len) noexcept {
  if (in == nullptr || len == 0 || len > kMaxDer) return nullptr;
  PkeyPtr pkey;
  if (composite_is_rsa(*key->row)) {
    const unsigned char* p = in;
    pkey.reset(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(len)));
    if (p != in + len) return nullptr;  // trailing bytes are not part of the key
  } else {
    const ClassicalInfo* ci = vorn_get_classical_info(key->row->classical_nid);
    if (ci == nullptr) return nullptr;
    pkey.reset(classical_public_from_bytes(key->libctx, *ci, in, len));
  }
  return composite_classical_fits(key, pkey.get()) ? pkey.release() : nullptr;
}

EVP_PKEY* composite_classical_private_from(const VORN_KEY* key, const unsigned char* in, size_t len) noexcept {
  if (in == nullptr || len == 0 || len > kMaxDer) return nullptr;
  const int type = composite_is_rsa(*key->row) ? EVP_PKEY_RSA : EVP_PKEY_EC;
  const unsigned char* p = in;
  PkeyPtr pkey(d2i_PrivateKey_ex(type, nullptr, &p, static_cast<long>(len), key->libctx, kClassicalProps));
  if (!pkey || p != in + len) return nullptr;
  return composite_classical_fits(key, pkey.get()) ? pkey.release() : nullptr;
}

}  // namespace vorn::prov
