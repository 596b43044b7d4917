// The key record's generic code: parts, and the key-management entries
// every kind shares (free, load, has, match, validate, dup).
#include "keymgmt/key.h"

#include <openssl/core_dispatch.h>
#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "core/errors.h"
#include "core/holders.h"
#include "core/random.h"
#include "keymgmt/classical.h"
#include "keymgmt/sig_keymgmt.h"
#include "vorn/mldsa.h"
#include "vorn/slhdsa.h"

namespace vorn::prov {

bool KeyPart::assign(const unsigned char* src) noexcept { return assign(src, size); }

bool KeyPart::assign(const unsigned char* src, size_t n) noexcept {
  // A fresh buffer even when one exists: `src` may point into the old one.
  auto* fresh = static_cast<unsigned char*>(secret ? OPENSSL_secure_malloc(n > 0 ? n : 1)
                                                   : OPENSSL_malloc(n > 0 ? n : 1));
  if (fresh == nullptr) return false;
  if (n > 0) std::memcpy(fresh, src, n);
  clear();
  data = fresh;
  size = n;
  set = true;
  return true;
}

void KeyPart::clear() noexcept {
  if (data != nullptr) {
    if (secret)
      OPENSSL_secure_clear_free(data, size);
    else
      OPENSSL_free(data);
  }
  data = nullptr;
  set = false;
}

void ClassicalPart::clear() noexcept {
  EVP_PKEY_free(pkey);
  pkey = nullptr;
  has_private = false;
}

namespace {
// A secure heap too small for an expanded key (ML-DSA-87's is 88 KB) must
// not make the key unusable: that one goes to the ordinary heap, wiped too.
void* secure_alloc(void*, size_t size) {
  void* p = OPENSSL_secure_malloc(size);
  return p != nullptr ? p : OPENSSL_malloc(size);
}
void secure_release(void*, void* p, size_t size) {
  if (CRYPTO_secure_allocated(p))
    OPENSSL_secure_clear_free(p, size);
  else
    OPENSSL_clear_free(p, size);
}
}  // namespace

const VORN_SECRET_ALLOCATOR kSecureHeap = {secure_alloc, secure_release, nullptr};

VORN_KEY* key_new(OSSL_LIB_CTX* libctx, const KeyType& row, const KindLayout& layout, const char* func) noexcept {
  // The library objects are made by bind, which would otherwise initialise
  // the library on the global generator.
  if (!library_ready(libctx)) {
    raise_detail(VORN_R_INTERNAL_ERROR, __FILE__, __LINE__, func,
                 "no working random generator in the provider's library context");
    return nullptr;
  }
  void* mem = OPENSSL_zalloc(sizeof(VORN_KEY));
  if (mem == nullptr) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, func);
    return nullptr;
  }
  KeyPtr key(new (mem) VORN_KEY{});
  key->libctx = libctx;
  key->row = &row;
  key->layout = &layout;
  key->priv.secret = true;
  key->seed.secret = true;
  key->comp_priv.secret = true;
  if (!layout.bind(key.get(), func)) return nullptr;
  return key.release();
}

void key_swap_parts(VORN_KEY* a, VORN_KEY* b) noexcept {
  std::swap(a->pub, b->pub);
  std::swap(a->priv, b->priv);
  std::swap(a->seed, b->seed);
  std::swap(a->classical, b->classical);
  std::swap(a->comp_pub, b->comp_pub);
  std::swap(a->comp_priv, b->comp_priv);
  std::swap(a->kem_expanded, b->kem_expanded);
  std::swap(a->mldsa_x, b->mldsa_x);
}

void drop_private(VORN_KEY* k) noexcept {
  k->priv.clear();
  k->seed.clear();
  k->comp_priv.clear();
  if (k->classical.has_private) k->classical.clear();
  VORN_KEM_expanded_key_free(k->kem_expanded);
  k->kem_expanded = nullptr;
}

void key_clear(VORN_KEY* k) noexcept {
  drop_private(k);
  k->pub.clear();
  k->comp_pub.clear();
  k->classical.clear();
}

bool key_parts_changed(VORN_KEY* k, VORN_KEM_EXPANDED_KEY* generated) noexcept {
  k->kem_generated = generated;
  const bool ok = k->layout->derive == nullptr || k->layout->derive(k);
  // Left over when the derive step failed before taking it.
  VORN_KEM_expanded_key_free(k->kem_generated);
  k->kem_generated = nullptr;
  if (ok) return true;
  key_clear(k);
  return false;
}

namespace {

bool wants(int selection, int bits) { return (selection & bits) != 0; }

// Public bytes, in the open; private bytes in constant time.
bool parts_equal(const KeyPart& a, const KeyPart& b) {
  if (!a.set || !b.set || a.size != b.size) return false;
  return a.secret ? CRYPTO_memcmp(a.data, b.data, a.size) == 0 : std::memcmp(a.data, b.data, a.size) == 0;
}

bool classical_equal(const ClassicalPart& a, const ClassicalPart& b) {
  if (a.set() != b.set()) return false;
  return !a.set() || EVP_PKEY_eq(a.pkey, b.pkey) == 1;
}

bool copy_part(KeyPart& dst, const KeyPart& src) { return !src.set || dst.assign(src.data, src.size); }

}  // namespace

}  // namespace vorn::prov

using namespace vorn::prov;

extern "C" {

void vorn_key_free(void* vkey) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) return;
  key_clear(key);
  OPENSSL_free(key->propq);
  VORN_KEM_free(key->kem);
  VORN_MLDSA_expanded_key_free(key->mldsa_x);
  VORN_MLDSA_free(key->mldsa);
  VORN_SLHDSA_free(key->slhdsa);
  key->~VORN_KEY();
  OPENSSL_clear_free(key, sizeof *key);
}

void* vorn_key_load(const void* reference, size_t reference_size) {
  if (reference == nullptr || reference_size != sizeof(VORN_KEY*)) return nullptr;
  // The reference is the address of the decoder's key pointer; clearing it
  // moves ownership to the caller.
  VORN_KEY** slot = const_cast<VORN_KEY**>(static_cast<VORN_KEY* const*>(reference));
  VORN_KEY* key = *slot;
  *slot = nullptr;
  return key;
}

int vorn_key_has(const void* vkey, int selection) {
  const auto* key = static_cast<const VORN_KEY*>(vkey);
  if (key == nullptr) return 0;
  const bool two_part = has_classical(*key->row);
  bool ok = true;
  // Domain parameters are the row itself, which every key has.
  if (wants(selection, OSSL_KEYMGMT_SELECT_PUBLIC_KEY))
    ok = ok && key->pub.set && (!two_part || key->classical.set());
  if (wants(selection, OSSL_KEYMGMT_SELECT_PRIVATE_KEY))
    ok = ok && key->priv.set && (!two_part || key->classical.has_private);
  return ok ? 1 : 0;
}

int vorn_key_match(const void* vkey1, const void* vkey2, int selection) {
  const auto* k1 = static_cast<const VORN_KEY*>(vkey1);
  const auto* k2 = static_cast<const VORN_KEY*>(vkey2);
  if (k1 == nullptr || k2 == nullptr || k1->row != k2->row) return 0;
  // Public parts decide when both keys have them; keys holding only their
  // private parts (an ML-DSA private key alone) are told apart by those.
  // Equal classical public halves stand for equal private ones.
  if (wants(selection, OSSL_KEYMGMT_SELECT_PUBLIC_KEY) && (k1->pub.set || k2->pub.set))
    return parts_equal(k1->pub, k2->pub) && classical_equal(k1->classical, k2->classical) ? 1 : 0;
  if (wants(selection, OSSL_KEYMGMT_SELECT_PRIVATE_KEY))
    return parts_equal(k1->priv, k2->priv) && classical_equal(k1->classical, k2->classical) ? 1 : 0;
  // Asked for public keys that neither has.
  return wants(selection, OSSL_KEYMGMT_SELECT_PUBLIC_KEY) ? 0 : 1;
}

int vorn_key_validate(const void* vkey, int selection, int) {
  const auto* key = static_cast<const VORN_KEY*>(vkey);
  if (key == nullptr) return 0;
  const KindLayout& layout = *key->layout;
  const bool want_pub = wants(selection, OSSL_KEYMGMT_SELECT_PUBLIC_KEY);
  const bool want_priv = wants(selection, OSSL_KEYMGMT_SELECT_PRIVATE_KEY);
  if (want_pub && (vorn_key_has(key, OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 1 ||
                   (layout.check_public != nullptr && !layout.check_public(key)))) {
    VORN_RAISE(VORN_R_INVALID_KEY, "vorn_key_validate");
    return 0;
  }
  if (want_priv && (vorn_key_has(key, OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 1 ||
                    (layout.check_private != nullptr && !layout.check_private(key)))) {
    VORN_RAISE(VORN_R_INVALID_KEY, "vorn_key_validate");
    return 0;
  }
  if (want_pub && want_priv && layout.check_pair != nullptr && !layout.check_pair(key)) {
    VORN_RAISE(VORN_R_INVALID_KEY, "vorn_key_validate");
    return 0;
  }
  return 1;
}

void* vorn_key_dup(const void* vsrc, int selection) {
  const auto* src = static_cast<const VORN_KEY*>(vsrc);
  if (src == nullptr) return nullptr;
  KeyPtr dst(
      key_new(src->libctx, *src->row, *src->layout, "vorn_key_dup"));
  if (!dst) return nullptr;
  const bool want_priv = wants(selection, OSSL_KEYMGMT_SELECT_PRIVATE_KEY) && src->priv.set;
  const bool want_pub = wants(selection, OSSL_KEYMGMT_SELECT_PUBLIC_KEY) ||
                        (want_priv && src->layout->private_embeds_public);
  bool ok = true;
  if (want_pub) ok = ok && copy_part(dst->pub, src->pub);
  // The seed belongs to the private key it made.
  if (want_priv) ok = ok && copy_part(dst->priv, src->priv) && copy_part(dst->seed, src->seed);
  if (ok && src->classical.set() && (want_pub || want_priv)) {
    // A public copy gets the public half only, never the private key.
    const bool priv = want_priv && src->classical.has_private;
    dst->classical.pkey = priv || !src->classical.has_private
                              ? EVP_PKEY_dup(src->classical.pkey)
                              : classical_public_copy(src->libctx, src->classical.pkey);
    dst->classical.has_private = priv;
    // A copy libcrypto could not work the sizes out for cannot sign.
    ok = dst->classical.pkey != nullptr && EVP_PKEY_get_size(dst->classical.pkey) > 0;
  }
  if (ok && src->propq != nullptr) ok = (dst->propq = OPENSSL_strdup(src->propq)) != nullptr;
  // The copy derives its encodings and expanded key from its own parts: a
  // public copy of a private key gets a public expanded key.
  ok = ok && key_parts_changed(dst.get());
  if (ok && dst->mldsa != nullptr) ok = mldsa_expand_own_parts(dst.get());
  if (!ok) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, "vorn_key_dup");
    return nullptr;
  }
  return dst.release();
}

int vorn_key_secbits(const VORN_KEY* key) { return key != nullptr ? key->row->security_bits : 0; }

int vorn_key_maxsize(const VORN_KEY* key) { return key != nullptr ? key->max_size : 0; }

}  // extern "C"
