#pragma once
// The encoder context and the encode entries shared by every key type's
// encoder tables.
#include <openssl/core.h>
#include <openssl/core_dispatch.h>
#include <openssl/evp.h>

#include "core/prov_ctx.h"

struct VORN_ENCODER_CTX {
  VORN_PROV_CTX* provctx;
  int cipher_set;        // 1 after "cipher" named a cipher
  EVP_CIPHER* cipher;    // owned; encrypted PKCS#8 with this cipher
  int save_parameters;   // accepted and kept; the keys have no parameters
  char* structure_type;  // private-key form (owned); NULL: the default
};

extern "C" {
int vorn_encode_text(void* ctx, OSSL_CORE_BIO* cout, const void* key, const OSSL_PARAM params[], int selection,
                     OSSL_PASSPHRASE_CALLBACK* cb, void* cbarg);
}
