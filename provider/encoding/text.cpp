// The text dump of a key: its algorithm and sizes, the public key in hex,
// and for a private selection only the fact that the private key is there;
// private bytes are never printed.
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/core_dispatch.h>

#include "core/bio.h"
#include "core/errors.h"
#include "core/holders.h"
#include "encoding/encoding.h"
#include "keymgmt/hybrid_keymgmt.h"
#include "keymgmt/key.h"
#include "vorn/mldsa.h"

using namespace vorn::prov;

namespace {

const char* heading(Kind k) {
  switch (k) {
    case Kind::MLKEM:
    case Kind::HYBRID_KEM: return "VORN ML-KEM Key:\n";
    case Kind::MLDSA:
    case Kind::COMPOSITE: return "VORN ML-DSA Key:\n";
    case Kind::SLHDSA: return "VORN SLH-DSA Key:\n";
  }
  return "VORN Key:\n";
}

// "Public Key:", then lines of four spaces and 15 bytes "xx:", the last
// byte without its colon.
bool dump(BIO* out, const unsigned char* p, size_t n) {
  if (BIO_puts(out, "Public Key:\n") <= 0) return false;
  if (n == 0) return BIO_puts(out, "\n") > 0;
  for (size_t i = 0; i < n; i++) {
    if (i % 15 == 0 && BIO_puts(out, "    ") <= 0) return false;
    const bool last = i + 1 == n;
    if (BIO_printf(out, last ? "%02x" : "%02x:", p[i]) <= 0) return false;
    if ((last || i % 15 == 14) && BIO_puts(out, "\n") <= 0) return false;
  }
  return true;
}

// The sizes a user meets with this key, in the key's own encodings: both
// halves of a two-part key, as "pub" and "priv" carry them and as the
// operations write.
struct Sizes {
  const unsigned char* pub;
  size_t pub_len;
  bool pub_set;
  size_t priv_len;
  size_t out_len;     // ciphertext, or the largest signature
  size_t secret_len;  // KEM kinds
};

Sizes sizes_of(const VORN_KEY* key) {
  const KeyType& row = *key->row;
  Sizes s{key->pub.data, key->pub.size, key->pub.set, key->priv.size, static_cast<size_t>(key->max_size), 0};
  switch (row.kind) {
    case Kind::MLKEM: s.secret_len = key->kem->shared_secret_size; break;
    case Kind::HYBRID_KEM:
      s.pub = key->comp_pub.set ? hybrid_public_data(key) : nullptr;
      s.pub_len = hybrid_public_size(key);
      s.pub_set = key->comp_pub.set;
      s.priv_len = hybrid_private_size(key);
      s.secret_len = key->kem->shared_secret_size + hybrid_classical(key).secret;
      break;
    case Kind::COMPOSITE: {
      // The classical half's sizes vary with its key (RSA modulus, DER).
      s.pub = key->comp_pub.data;
      s.pub_len = key->comp_pub.size;
      s.pub_set = key->comp_pub.set;
      s.priv_len = key->comp_priv.set ? key->comp_priv.size : 0;
      const int classical = key->classical.set() ? EVP_PKEY_get_size(key->classical.pkey) : 0;
      if (classical > 0) s.out_len = 4 + static_cast<size_t>(classical) + key->mldsa->signature_size;
      break;
    }
    case Kind::MLDSA:
    case Kind::SLHDSA: break;
  }
  return s;
}

}  // namespace

extern "C" int vorn_encode_text(void* vctx, OSSL_CORE_BIO* cout, const void* vkey, const OSSL_PARAM[], int selection,
                                OSSL_PASSPHRASE_CALLBACK*, void*) {
  auto* ctx = static_cast<VORN_ENCODER_CTX*>(vctx);
  const auto* key = static_cast<const VORN_KEY*>(vkey);
  if (ctx == nullptr || key == nullptr) return 0;
  BioPtr out(vorn_bio_new_from_core_bio(ctx->provctx, cout));
  if (!out) return 0;
  const KeyType& row = *key->row;
  const Sizes sz = sizes_of(key);
  // The text of a public key names no private part.
  const bool show_private = (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0 && key->priv.set;
  // Every write must take: a text cut short is a failure, not a success.
  bool ok = BIO_puts(out.get(), heading(row.kind)) > 0 && BIO_printf(out.get(), "  Algorithm: %s\n", row.name) > 0 &&
            BIO_printf(out.get(), "  Public Key Length: %zu bytes\n", sz.pub_len) > 0;
  if (ok && show_private && sz.priv_len > 0)
    ok = BIO_printf(out.get(), "  Private Key Length: %zu bytes\n", sz.priv_len) > 0;
  if (ok && is_kem_kind(row.kind))
    ok = BIO_printf(out.get(), "  Ciphertext Length: %zu bytes\n", sz.out_len) > 0 &&
         BIO_printf(out.get(), "  Shared Secret Length: %zu bytes\n", sz.secret_len) > 0;
  else if (ok)
    ok = BIO_printf(out.get(), "  Signature Length: %s%zu bytes\n", row.kind == Kind::COMPOSITE ? "up to " : "",
                    sz.out_len) > 0;
  if (ok && has_classical(row)) ok = BIO_printf(out.get(), "  Classical Part: %s\n", OBJ_nid2sn(row.classical_nid)) > 0;
  // A private selection shows the whole key pair, public key included.
  const bool dumps = (selection & OSSL_KEYMGMT_SELECT_KEYPAIR) != 0 && sz.pub_set;
  if (ok && dumps) ok = dump(out.get(), sz.pub, sz.pub_len);
  if (ok && show_private) ok = BIO_puts(out.get(), "Private Key: [present]\n") > 0;
  if (!ok) {
    VORN_RAISE(VORN_R_INTERNAL_ERROR, "vorn_encode_text");
    return 0;
  }
  return dumps || show_private ? 1 : 0;
}

