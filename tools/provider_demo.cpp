// `vorn-pqc provider-demo [module-dir]`: loads vornprovider into its own
// library context and runs an ML-KEM-768 exchange against OpenSSL's default
// provider, through the public EVP API only.
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "ossl/holders.h"
#include "tools/provider_dir.h"

namespace vorn::tools {
namespace {

// Proves that two ML-KEM-768 implementations work together by passing a key and a ciphertext
// between them. run loads both providers into one library context, generates a key pair on
// vornprovider and copies just the public half into the default provider. That side encapsulates,
// vornprovider decapsulates with the private key, and the exit code tells whether both reached the
// same secret. Each step needs the result of the one before, so the first failure ends the run
// through fail, which also prints OpenSSL's error queue.
int fail(const char* what) {
  std::fprintf(stderr, "vorn-pqc provider-demo: %s failed\n", what);
  ERR_print_errors_fp(stderr);
  return kExitFailed;
}

// Shows at most the first 8 bytes and then the full length, so a 1184-byte key prints as 16 hex
// digits and "... (1184 bytes)". It is used for the public key and the ciphertext, not for the
// shared secrets.
void print_hex(const char* label, const std::vector<unsigned char>& v) {
  std::printf("%-28s", label);
  for (size_t i = 0; i < v.size() && i < 8; i++) std::printf("%02x", v[i]);
  std::printf("... (%zu bytes)\n", v.size());
}

int run(int argc, char** argv) {
  if (argc > 2) return usage_error("provider-demo", "expected at most one directory");
  if (argc == 2 && argv[1][0] == '-') return usage_error("provider-demo", "unknown option '%s'", argv[1]);
  std::string tried;
  const std::string dir = find_provider_dir(argc > 1 ? argv[1] : "", &tried);
  if (dir.empty()) return failure("%s", module_not_found(tried).c_str());
  Providers p;
  // Both providers are needed here, so kNotLoaded ends the run, whereas the list command can go on
  // with vornprovider alone.
  switch (p.load(dir, Providers::First::kVorn)) {
    case Providers::Status::kOk: break;
    case Providers::Status::kNoContext: return fail("library context");
    case Providers::Status::kNotLoaded: return fail("loading the providers");
  }
  OSSL_LIB_CTX* lib = p.lib();
  OSSL_PROVIDER* vorn = p.vorn();
  std::printf("loaded provider: %s\n", OSSL_PROVIDER_get0_name(vorn));

  // Key pair on vornprovider.
  ossl::PkeyCtxPtr gctx(EVP_PKEY_CTX_new_from_name(lib, "ML-KEM-768", "provider=vornprovider"));
  EVP_PKEY* raw = nullptr;
  if (!gctx || EVP_PKEY_keygen_init(gctx.get()) <= 0 || EVP_PKEY_generate(gctx.get(), &raw) <= 0)
    return fail("key generation on vornprovider");
  ossl::PkeyPtr key(raw);

  // Its public key, imported into the default provider's ML-KEM.
  std::vector<unsigned char> pub(1184);
  size_t publen = 0;
  if (!EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size(), &publen))
    return fail("public key export");
  pub.resize(publen);
  print_hex("public key:", pub);
  // The parameter points into pub's storage, so pub must not be resized or freed before
  // EVP_PKEY_fromdata has run.
  OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size()),
                         OSSL_PARAM_construct_end()};
  ossl::PkeyCtxPtr fctx(EVP_PKEY_CTX_new_from_name(lib, "ML-KEM-768", "provider=default"));
  // raw still holds the address that key owns. EVP_PKEY_fromdata fills an existing object when
  // given one, so without this reset key and peer would own the same object and free it twice.
  raw = nullptr;
  if (!fctx || EVP_PKEY_fromdata_init(fctx.get()) <= 0 ||
      EVP_PKEY_fromdata(fctx.get(), &raw, EVP_PKEY_PUBLIC_KEY, params) <= 0)
    return fail("public key import into the default provider");
  ossl::PkeyPtr peer(raw);

  // The default provider encapsulates, vornprovider decapsulates.
  ossl::PkeyCtxPtr ectx(EVP_PKEY_CTX_new_from_pkey(lib, peer.get(), "provider=default"));
  size_t ctlen = 0, sslen = 0;
  // With null output buffers the call only reports the two lengths, which size the vectors below.
  // Tests use <= 0 because these EVP calls can return negative values as well as 0.
  if (!ectx || EVP_PKEY_encapsulate_init(ectx.get(), nullptr) <= 0 ||
      EVP_PKEY_encapsulate(ectx.get(), nullptr, &ctlen, nullptr, &sslen) <= 0)
    return fail("encapsulation set-up");
  std::vector<unsigned char> ct(ctlen), ss1(sslen), ss2(sslen);
  if (EVP_PKEY_encapsulate(ectx.get(), ct.data(), &ctlen, ss1.data(), &sslen) <= 0) return fail("encapsulation");
  ossl::PkeyCtxPtr dctx(EVP_PKEY_CTX_new_from_pkey(lib, key.get(), "provider=vornprovider"));
  // Goes in as the room in ss2 and comes back as the length written.
  size_t ss2len = ss2.size();
  if (!dctx || EVP_PKEY_decapsulate_init(dctx.get(), nullptr) <= 0 ||
      EVP_PKEY_decapsulate(dctx.get(), ss2.data(), &ss2len, ct.data(), ctlen) <= 0)
    return fail("decapsulation on vornprovider");
  print_hex("ciphertext (default):", ct);
  // ML-KEM decapsulation doesn't report a wrong ciphertext but returns a different secret, so
  // success above proves little and this comparison is the real check. It must come before the
  // wiping, after which both buffers would hold the same zeros.
  bool agree = ss1 == ss2;
  std::printf("shared secrets agree:       %s\n", agree ? "yes" : "NO");
  OPENSSL_cleanse(ss1.data(), ss1.size());
  OPENSSL_cleanse(ss2.data(), ss2.size());
  return agree ? kExitOk : kExitFailed;
}

}  // namespace
VORN_TOOL_COMMAND_USAGE("provider-demo", "ML-KEM-768 through vornprovider against OpenSSL",
                        "usage: vorn-pqc provider-demo [directory of vornprovider.so]\n"
                        "\n"
                        "Loads vornprovider and OpenSSL's default provider into one library context,\n"
                        "makes an ML-KEM-768 key on vornprovider, lets the default provider\n"
                        "encapsulate to it and checks that the shared secrets agree. Without a\n"
                        "directory the module is looked for in $OPENSSL_MODULES, then beside the tool.\n",
                        run);
}  // namespace vorn::tools
