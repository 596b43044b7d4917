// The hybrid KEM part layout: ML-KEM sizes from the level's descriptor,
// classical sizes from the row's curve, the composite encodings and the
// expanded ML-KEM key derived from the parts, the checks of both halves,
// and what the kind adds to the shared KEM key code.
#include <openssl/core_dispatch.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/holders.h"
#include "keymgmt/hybrid_keymgmt.h"
#include "keymgmt/kem_key.h"
#include "keymgmt/mlkem_keymgmt.h"

namespace vorn::prov {
namespace {

using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, FreeWith<EVP_PKEY_CTX_free>>;

constexpr size_t kPrefix = 4;

void put_be32(unsigned char* p, size_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

bool bind(VORN_KEY* key, const char* func) {
  const ClassicalInfo* ci = vorn_get_classical_info(key->row->classical_nid);
  if (ci == nullptr || ci->pub == 0) {
    VORN_RAISE(VORN_R_INVALID_PARAMETER, func);
    return false;
  }
  key->kem = VORN_KEM_new(key->row->pq);
  if (key->kem == nullptr) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, func);
    return false;
  }
  key->pub.size = key->kem->public_key_size;
  key->priv.size = key->kem->secret_key_size;
  key->seed.size = VORN_KEM_KEYPAIR_SEED_BYTES;
  key->comp_pub.size = kPrefix + ci->pub + key->pub.size;
  key->comp_priv.size = kPrefix + ci->priv + key->priv.size;
  key->max_size = static_cast<int>(ci->pub + key->kem->ciphertext_size);
  return true;
}

using Check = int (*)(EVP_PKEY_CTX*);
bool classical_check(const VORN_KEY* key, Check check) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(key->libctx, key->classical.pkey, kClassicalProps));
  return ctx && check(ctx.get()) == 1;
}

// Each half gets the checks a key of its own kind gets: the ML-KEM half a
// pure ML-KEM key's, the classical half OpenSSL's own.
bool check_public(const VORN_KEY* key) {
  return kMlkemLayout.check_public(key) && classical_check(key, EVP_PKEY_public_check);
}
bool check_private(const VORN_KEY* key) {
  return kMlkemLayout.check_private(key) && classical_check(key, EVP_PKEY_private_check);
}

// The ML-KEM private key embeds its public key (after the 384k bytes of
// the secret vector, before H(ek) and z), which must be the one given.
bool check_pair(const VORN_KEY* key) {
  return std::memcmp(key->priv.data + mlkem_embedded_pub_offset(key), key->pub.data, key->pub.size) == 0 &&
         kMlkemLayout.check_pair(key) && classical_check(key, EVP_PKEY_pairwise_check);
}

// Rebuilds comp_pub and comp_priv from the parts the key holds (and clears
// those it cannot build).
bool encode(VORN_KEY* key) {
  const ClassicalInfo& ci = hybrid_classical(key);
  if (vorn_key_has(key, OSSL_KEYMGMT_SELECT_PUBLIC_KEY) == 1) {
    OsslPtr<unsigned char> buf(static_cast<unsigned char*>(OPENSSL_malloc(key->comp_pub.size)));
    if (!buf) return false;
    unsigned char* body = buf.get() + kPrefix;
    const Split at = hybrid_split(key, key->pub.size, ci.pub);
    put_be32(buf.get(), ci.pub);
    std::memcpy(body + at.pq, key->pub.data, key->pub.size);
    if (!classical_public_bytes(key->classical.pkey, ci, body + at.classical) ||
        !key->comp_pub.assign(buf.get()))
      return false;
  } else {
    key->comp_pub.clear();
  }
  if (vorn_key_has(key, OSSL_KEYMGMT_SELECT_PRIVATE_KEY) == 1) {
    SecureBytes buf(key->comp_priv.size);
    if (!buf) return false;
    unsigned char* body = buf.data() + kPrefix;
    const Split at = hybrid_split(key, key->priv.size, ci.priv);
    put_be32(buf.data(), ci.priv);
    std::memcpy(body + at.pq, key->priv.data, key->priv.size);
    if (!classical_private_bytes(key->classical.pkey, ci, body + at.classical) ||
        !key->comp_priv.assign(buf.data()))
      return false;
  } else {
    key->comp_priv.clear();
  }
  return true;
}

bool derive(VORN_KEY* key) { return encode(key) && mlkem_expand(key); }

KeyBytes public_bytes(const VORN_KEY* key) {
  if (!key->comp_pub.set) return {};
  return {hybrid_public_data(key), hybrid_public_size(key), true};
}
KeyBytes private_bytes(const VORN_KEY* key) {
  if (!key->comp_priv.set) return {};
  return {hybrid_private_data(key), hybrid_private_size(key), true};
}

bool set_public(VORN_KEY* key, const unsigned char* in, size_t len) {
  return hybrid_set_public(key, in, len, false, "vorn_hybrid_key_set_params");
}

bool generate_classical(VORN_KEY* key) {
  // OpenSSL pairs a key with the first KEM of its name in its method store,
  // and a key generation of the default provider fills that store with the
  // default provider's KEMs alone. Left so, OpenSSL would hand this key to its
  // own hybrid KEM through an export it cannot take back for EC groups. A
  // fetch without properties fills the store in provider order first.
  EVP_KEM_free(EVP_KEM_fetch(key->libctx, key->row->name, nullptr));
  key->classical.pkey = classical_generate(key->libctx, hybrid_classical(key));
  key->classical.has_private = key->classical.pkey != nullptr;
  return key->classical.has_private;
}

}  // namespace

const KindLayout kHybridLayout = {
    .bind = bind,
    .private_embeds_public = true,
    .check_public = check_public,
    .check_private = check_private,
    .check_pair = check_pair,
    .derive = derive,
};

const KemKeyKind kHybridKind = {
    .layout = &kHybridLayout,
    .takes_seed = false,
    .generate_classical = generate_classical,
    .public_bytes = public_bytes,
    .private_bytes = private_bytes,
    .set_public = set_public,
};

const ClassicalInfo& hybrid_classical(const VORN_KEY* key) noexcept {
  return *vorn_get_classical_info(key->row->classical_nid);
}

}  // namespace vorn::prov
