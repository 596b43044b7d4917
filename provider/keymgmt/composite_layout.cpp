// The composite part layout: the ML-DSA parts sized by the row's set, the
// classical key beside them, the checks of both halves, and the composite
// encodings built from whatever parts are set.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/holders.h"
#include "keymgmt/classical.h"
#include "keymgmt/composite_keymgmt.h"
#include "keymgmt/sig_keymgmt.h"
#include "vorn/mldsa.h"

namespace vorn::prov {
namespace {

using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, FreeWith<EVP_PKEY_CTX_free>>;

// The classical signature never exceeds this (RSA-4096 is 512 bytes); with
// the 4-byte length and the ML-DSA signature it bounds "max-size".
constexpr int kClassicalSigBound = 4100;

bool bind(VORN_KEY* key, const char* func) {
  key->mldsa = VORN_MLDSA_new(key->row->pq);
  if (key->mldsa == nullptr) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, func);
    return false;
  }
  key->pub.size = key->mldsa->public_key_size;
  key->priv.size = key->mldsa->secret_key_size;
  key->seed.size = 0;  // composite keys keep no ML-DSA seed
  key->max_size = static_cast<int>(key->mldsa->signature_size) + 4 + kClassicalSigBound;
  return true;
}

// OpenSSL's own checks of the classical key, by its default provider.
template <int (*Check)(EVP_PKEY_CTX*)>
bool classical_check(const VORN_KEY* key) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(key->libctx, key->classical.pkey, kClassicalProps));
  return ctx && Check(ctx.get()) == 1;
}

bool check_public(const VORN_KEY* key) { return classical_check<EVP_PKEY_public_check>(key); }
bool check_private(const VORN_KEY* key) { return classical_check<EVP_PKEY_private_check>(key); }

bool check_pair(const VORN_KEY* key) {
  return kMldsaLayout.check_pair(key) && classical_check<EVP_PKEY_pairwise_check>(key);
}

void put_be32(unsigned char* out, size_t v) {
  out[0] = static_cast<unsigned char>(v >> 24);
  out[1] = static_cast<unsigned char>(v >> 16);
  out[2] = static_cast<unsigned char>(v >> 8);
  out[3] = static_cast<unsigned char>(v);
}

bool build_public(VORN_KEY* key) {
  const EVP_PKEY* pkey = key->classical.pkey;
  OsslPtr<unsigned char> classical;
  size_t clen = 0;
  if (composite_is_rsa(*key->row)) {
    unsigned char* der = nullptr;
    const int n = i2d_PublicKey(pkey, &der);
    classical.reset(der);
    if (n <= 0) return false;
    clen = static_cast<size_t>(n);
  } else {
    const ClassicalInfo* ci = vorn_get_classical_info(key->row->classical_nid);
    if (ci == nullptr) return false;
    classical.reset(static_cast<unsigned char*>(OPENSSL_malloc(ci->pub)));
    if (!classical || !classical_public_bytes(pkey, *ci, classical.get())) return false;
    clen = ci->pub;
  }
  const size_t total = 4 + clen + key->pub.size;
  OsslPtr<unsigned char> out(static_cast<unsigned char*>(OPENSSL_malloc(total)));
  if (!out) return false;
  put_be32(out.get(), clen);
  std::memcpy(out.get() + 4, classical.get(), clen);
  std::memcpy(out.get() + 4 + clen, key->pub.data, key->pub.size);
  return key->comp_pub.assign(out.get(), total);
}

bool build_private(VORN_KEY* key) {
  const EVP_PKEY* pkey = key->classical.pkey;
  const int n = i2d_PrivateKey(pkey, nullptr);
  if (n <= 0) return false;
  const size_t clen = static_cast<size_t>(n);
  const size_t total = 4 + clen + key->priv.size;
  SecureBytes out(total);
  if (!out) return false;
  put_be32(out.data(), clen);
  unsigned char* p = out.data() + 4;
  if (i2d_PrivateKey(pkey, &p) != n) return false;
  std::memcpy(out.data() + 4 + clen, key->priv.data, key->priv.size);
  return key->comp_priv.assign(out.data(), total);
}

}  // namespace

bool composite_split(const unsigned char* in, size_t len, const unsigned char** first, size_t* first_len,
                     const unsigned char** rest, size_t* rest_len) noexcept {
  if (in == nullptr || len < 4) return false;
  const size_t n = (static_cast<size_t>(in[0]) << 24) | (static_cast<size_t>(in[1]) << 16) |
                   (static_cast<size_t>(in[2]) << 8) | static_cast<size_t>(in[3]);
  if (n > len - 4) return false;
  *first = in + 4;
  *first_len = n;
  *rest = in + 4 + n;
  *rest_len = len - 4 - n;
  return true;
}

bool composite_build_encodings(VORN_KEY* key) noexcept {
  key->comp_pub.clear();
  key->comp_priv.clear();
  // An encoding exists exactly when both of its halves do.
  if (key->pub.set && key->classical.set() && !build_public(key)) return false;
  if (key->priv.set && key->classical.has_private && !build_private(key)) return false;
  return true;
}

const KindLayout kCompositeLayout = {
    .bind = bind,
    // The classical private key carries its public key, but the ML-DSA
    // private key does not give the public key back: a private-only copy
    // keeps the public parts it has.
    .private_embeds_public = true,
    .check_public = check_public,
    .check_private = check_private,
    .check_pair = check_pair,
    .derive = composite_build_encodings,
};

}  // namespace vorn::prov
