// libFuzzer entry for vornprovider's key decoders, reached as applications
// reach them: OSSL_DECODER over DER or PEM input for one key type. The
// provider is linked in and registered as a built-in provider. The first
// input byte picks the key type and the input form; the rest is the input.
// A decoded key is written out again, which exercises what it holds.
#include <openssl/core_dispatch.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/err.h>
#include <openssl/provider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/catalogue.h"

extern "C" int OSSL_provider_init(const OSSL_CORE_HANDLE* handle, const OSSL_DISPATCH* in,
                                  const OSSL_DISPATCH** out, void** provctx);

namespace {

// PEM input goes to a context with vornprovider alone, so that its own PEM
// decoders see it; DER input to one with the default provider beside it,
// which the hybrid and composite keys need for their classical halves.
struct Contexts {
  OSSL_LIB_CTX* alone = OSSL_LIB_CTX_new();
  OSSL_LIB_CTX* with_default = OSSL_LIB_CTX_new();
  Contexts() {
    for (OSSL_LIB_CTX* c : {alone, with_default})
      if (c == nullptr || OSSL_PROVIDER_add_builtin(c, "vornprovider", OSSL_provider_init) != 1 ||
          OSSL_PROVIDER_load(c, "vornprovider") == nullptr)
        std::abort();
    if (OSSL_PROVIDER_load(with_default, "default") == nullptr) std::abort();
  }
};

int pass_cb(char* buf, int size, int, void*) {
  if (size < 4) return 0;
  buf[0] = 'p', buf[1] = 'a', buf[2] = 's', buf[3] = 's';
  return 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Contexts ctx;
  if (size < 1) return 0;
  const auto& row = vorn::prov::kKeyTypes[(data[0] >> 1) % vorn::prov::kKeyTypeCount];
  const bool pem = (data[0] & 1) != 0;
  OSSL_LIB_CTX* lib = pem ? ctx.alone : ctx.with_default;
  EVP_PKEY* key = nullptr;
  OSSL_DECODER_CTX* dctx = OSSL_DECODER_CTX_new_for_pkey(&key, pem ? "PEM" : "DER", nullptr, row.name, 0, lib,
                                                         "provider=vornprovider");
  if (dctx == nullptr) return 0;  // a key type without a key management yet
  OSSL_DECODER_CTX_set_pem_password_cb(dctx, pass_cb, nullptr);
  const unsigned char* p = data + 1;
  size_t n = size - 1;
  OSSL_DECODER_from_data(dctx, &p, &n);
  OSSL_DECODER_CTX_free(dctx);
  if (key != nullptr) {
    OSSL_ENCODER_CTX* ectx = OSSL_ENCODER_CTX_new_for_pkey(key, OSSL_KEYMGMT_SELECT_KEYPAIR, "DER",
                                                           "PrivateKeyInfo", "provider=vornprovider");
    unsigned char* out = nullptr;
    size_t outlen = 0;
    if (ectx != nullptr && OSSL_ENCODER_to_data(ectx, &out, &outlen) == 1) OPENSSL_clear_free(out, outlen);
    OSSL_ENCODER_CTX_free(ectx);
    EVP_PKEY_free(key);
  }
  ERR_clear_error();
  return 0;
}
