// The text dump of a key: its algorithm and sizes, the public key in hex,
// and for a private selection only the fact that the private key is there;
// private bytes are never printed.
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/core_dispatch.h>

#include "core/bio.h"
#include "core/holders.h"
#include "encoding/encoding.h"
#include "keymgmt/key.h"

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

}  // namespace

extern "C" int vorn_encode_text(void* vctx, OSSL_CORE_BIO* cout, const void* vkey, const OSSL_PARAM[], int selection,
                                OSSL_PASSPHRASE_CALLBACK*, void*) {
  auto* ctx = static_cast<VORN_ENCODER_CTX*>(vctx);
  const auto* key = static_cast<const VORN_KEY*>(vkey);
  if (ctx == nullptr || key == nullptr) return 0;
  BioPtr out(vorn_bio_new_from_core_bio(ctx->provctx, cout));
  if (!out) return 0;
  const KeyType& row = *key->row;
  BIO_puts(out.get(), heading(row.kind));
  BIO_printf(out.get(), "  Algorithm: %s\n", row.name);
  BIO_printf(out.get(), "  Public Key Length: %zu bytes\n", key->pub.size);
  BIO_printf(out.get(), "  Private Key Length: %zu bytes\n", key->priv.size);
  if (is_kem_kind(row.kind)) {
    BIO_printf(out.get(), "  Ciphertext Length: %d bytes\n", key->max_size);
    if (key->kem != nullptr)
      BIO_printf(out.get(), "  Shared Secret Length: %zu bytes\n", key->kem->shared_secret_size);
  } else {
    BIO_printf(out.get(), "  Signature Length: %d bytes\n", key->max_size);
  }
  if (has_classical(row))
    BIO_printf(out.get(), "  Classical Part: %s\n", OBJ_nid2sn(row.classical_nid));
  int ok = 0;
  // A private selection shows the whole key pair, public key included.
  if ((selection & OSSL_KEYMGMT_SELECT_KEYPAIR) != 0 && key->pub.set)
    ok = dump(out.get(), key->pub.data, key->pub.size) ? 1 : 0;
  if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0 && key->priv.set)
    ok = BIO_puts(out.get(), "Private Key: [present]\n") > 0 ? 1 : 0;
  return ok;
}
