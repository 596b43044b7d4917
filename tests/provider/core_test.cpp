// Provider entry: parameters, reason strings, catalogue rows, self-test,
// repeated loading, and the build-information banner.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "provider_env.h"

namespace vorn::provtest {
namespace {

// Each test asks libcrypto or the module for something and compares the answer with values spelled
// out in the test, so a changed text, type or number in the provider fails here. Apart from the
// banner test, which opens the module directly, every test builds its own ProviderEnv and reaches
// the provider through that environment's library context. Key operations name kVorn as the
// property query. Failures are read from libcrypto's error queue, which belongs to the thread, so
// it is emptied just before an error is provoked.
TEST(ProviderCore, ParametersReadBackExactly) {
  ProviderEnv env(false);
  ASSERT_TRUE(env.ok());
  // The provider stores its own string pointers in these variables, so the texts are borrowed and
  // must be read while env is alive. The status starts at -1 so that a value never written cannot
  // pass for 1.
  const char *name = nullptr, *version = nullptr, *buildinfo = nullptr;
  int status = -1;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_ptr(OSSL_PROV_PARAM_NAME, const_cast<char**>(&name), 0),
      OSSL_PARAM_construct_utf8_ptr(OSSL_PROV_PARAM_VERSION, const_cast<char**>(&version), 0),
      OSSL_PARAM_construct_utf8_ptr(OSSL_PROV_PARAM_BUILDINFO, const_cast<char**>(&buildinfo), 0),
      OSSL_PARAM_construct_int(OSSL_PROV_PARAM_STATUS, &status),
      OSSL_PARAM_construct_end()};
  ASSERT_EQ(OSSL_PROVIDER_get_params(env.vorn(), params), 1);
  EXPECT_STREQ(name, "OpenSSL VORN Provider");
  EXPECT_STREQ(version, "1.0.0");
  EXPECT_STREQ(buildinfo, "1.0.0");
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(OSSL_PROVIDER_available(env.libctx(), "vornprovider"));

  // The gettable list names the four parameters with their types.
  std::map<std::string, unsigned> types;
  // The list ends at an entry with a null key. Comparing whole maps catches an extra parameter as
  // well as a missing or retyped one.
  for (const OSSL_PARAM* p = OSSL_PROVIDER_gettable_params(env.vorn()); p != nullptr && p->key != nullptr; p++)
    types[p->key] = p->data_type;
  const std::map<std::string, unsigned> expected = {{"name", OSSL_PARAM_UTF8_PTR},
                                                    {"version", OSSL_PARAM_UTF8_PTR},
                                                    {"buildinfo", OSSL_PARAM_UTF8_PTR},
                                                    {"status", OSSL_PARAM_INTEGER}};
  EXPECT_EQ(types, expected);

  // A parameter of the wrong type makes get-params fail.
  int wrong = 0;
  OSSL_PARAM bad[] = {OSSL_PARAM_construct_int(OSSL_PROV_PARAM_NAME, &wrong), OSSL_PARAM_construct_end()};
  EXPECT_EQ(OSSL_PROVIDER_get_params(env.vorn(), bad), 0);
}

TEST(ProviderCore, ReasonStringsReadBackExactly) {
  ProviderEnv env;
  ASSERT_TRUE(env.ok());
  // Raise one error to learn the provider's error library.
  auto key = generate(env.libctx(), "ML-KEM-768", kVorn);
  ASSERT_TRUE(key);
  ERR_clear_error();
  // One byte short of the 1088-byte ML-KEM-768 ciphertext, so the call must fail and leave an
  // error in the queue.
  EXPECT_FALSE(decapsulate(env.libctx(), key.get(), kVorn, Bytes(1087)));
  int lib = 0;
  // Library numbers of loaded modules are handed out at run time, so the number is found by name.
  // The loop empties the queue, and lib stays 0 if no entry came from the provider.
  for (unsigned long e; (e = ERR_get_error()) != 0;)
    if (ERR_lib_error_string(e) != nullptr && std::strcmp(ERR_lib_error_string(e), "vornprovider") == 0)
      lib = ERR_GET_LIB(e);
  ASSERT_NE(lib, 0);

  // The position fixes the code: reason r must read kTexts[r - 1], so "invalid size" is reason 2
  // and "internal error" is reason 16. Reordering entries changes which code each text is expected
  // for.
  const char* const kTexts[] = {"invalid key",
                                "invalid size",
                                "memory allocation failed",
                                "missing OID",
                                "invalid encoding",
                                "signature operation failed",
                                "verification failed",
                                "encapsulation failed",
                                "decapsulation failed",
                                "invalid parameter",
                                "no private key",
                                "no public key",
                                "buffer too small",
                                "unsupported operation",
                                "context creation failed",
                                "internal error"};
  for (int r = 1; r <= 16; r++) {
    const char* text = ERR_reason_error_string(ERR_PACK(lib, 0, r));
    ASSERT_NE(text, nullptr) << r;
    EXPECT_STREQ(text, kTexts[r - 1]) << r;
  }
}

TEST(ProviderCore, CatalogueRowsCarryTheirDescriptions) {
  ProviderEnv env;
  ASSERT_TRUE(env.ok());
  for (const Level& lv : mlkem_levels()) {
    EVP_KEYMGMT* km = EVP_KEYMGMT_fetch(env.libctx(), lv.name, kVorn);
    ASSERT_NE(km, nullptr) << lv.name;
    EXPECT_EQ(std::string(EVP_KEYMGMT_get0_description(km)), "VORN " + std::string(lv.name) + " Key Management");
    // OpenSSL's default provider can offer ML-KEM under the same names, so this confirms that the
    // property query chose the right implementation.
    EXPECT_STREQ(OSSL_PROVIDER_get0_name(EVP_KEYMGMT_get0_provider(km)), "vornprovider");
    EVP_KEYMGMT_free(km);

    EVP_KEM* kem = EVP_KEM_fetch(env.libctx(), lv.name, kVorn);
    ASSERT_NE(kem, nullptr) << lv.name;
    EXPECT_EQ(std::string(EVP_KEM_get0_description(kem)), "VORN " + std::string(lv.name) + " KEM");
    EVP_KEM_free(kem);
  }
  ERR_clear_error();
}

TEST(ProviderCore, SelfTestPassesRepeatedly) {
  ProviderEnv env;
  ASSERT_TRUE(env.ok());
  for (int i = 0; i < 3; i++) EXPECT_EQ(OSSL_PROVIDER_self_test(env.vorn()), 1) << i;
}

// The provider draws only from the library context it is loaded into: in
// one whose providers offer no random generator (vornprovider alone), the
// self-test fails and says why, rather than drawing from the global context.
TEST(ProviderCore, SelfTestFailsWithoutTheContextsGenerator) {
  ProviderEnv env(false);
  ASSERT_TRUE(env.ok());
  ERR_clear_error();
  EXPECT_EQ(OSSL_PROVIDER_self_test(env.vorn()), 0);
  EXPECT_TRUE(vorn_error_raised("internal error", "vorn_self_test"));
}

// Full use in several library contexts, loaded and unloaded again and again,
// some alive at once. Under LeakSanitizer this also proves nothing leaks.
TEST(ProviderCore, LoadsAndUnloadsRepeatedly) {
  // True only if a whole round trip and the self-test succeed. The secret ss is set only when enc
  // is, so enc->ss is not read after a failed encapsulation.
  auto use = [](ProviderEnv& env) {
    auto key = generate(env.libctx(), "ML-KEM-512", kVorn);
    if (!key) return false;
    auto enc = encapsulate(env.libctx(), key.get(), kVorn);
    auto ss = enc ? decapsulate(env.libctx(), key.get(), kVorn, enc->ct) : std::nullopt;
    return ss && *ss == enc->ss && OSSL_PROVIDER_self_test(env.vorn()) == 1;
  };
  for (int round = 0; round < 8; round++) {
    ProviderEnv env;
    ASSERT_TRUE(env.ok()) << round;
    EXPECT_TRUE(use(env)) << round;
  }
  {
    // Held by pointer so that the test picks the order of destruction; plain locals would go
    // strictly in reverse order of construction.
    auto a = std::make_unique<ProviderEnv>();
    auto b = std::make_unique<ProviderEnv>();
    auto c = std::make_unique<ProviderEnv>();
    ASSERT_TRUE(a->ok() && b->ok() && c->ok());
    b.reset();  // the middle one first
    EXPECT_TRUE(use(*a));
    EXPECT_TRUE(use(*c));
    a.reset();
    EXPECT_TRUE(use(*c));
    // Errors raised after other instances went away still carry their text.
    auto key = generate(c->libctx(), "ML-KEM-768", kVorn);
    ASSERT_TRUE(key);
    ERR_clear_error();
    // The key is declared after c and so is freed before it, while the library context it was made
    // in still exists.
    EXPECT_FALSE(decapsulate(c->libctx(), key.get(), kVorn, Bytes(5)));
    EXPECT_TRUE(vorn_error_raised("invalid size", "vorn_kem_decapsulate"));
  }
}

// The banner printer is an exported helper of the module, not a provider
// function: reached by loading the module by path.
TEST(ProviderCore, BannerHasTenLinesOfFixedWidth) {
  void* mod = dlopen(VORN_PROVIDER_DIR "/vornprovider.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(mod, nullptr) << dlerror();
  using PrintFn = int (*)();
  using StrFn = const char* (*)();
  // dlsym checks no signatures, so these two function types must be kept in step with the module's
  // definitions by hand.
  auto print = reinterpret_cast<PrintFn>(dlsym(mod, "vorn_prov_print_info"));
  auto version = reinterpret_cast<StrFn>(dlsym(mod, "vorn_prov_get_version"));
  ASSERT_NE(print, nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version(), "1.0.0");

  // Anything already buffered goes to the real stderr first; otherwise it would land in the
  // captured file and shift the line indexes.
  fflush(stderr);
  FILE* tmp = tmpfile();
  ASSERT_NE(tmp, nullptr);
  const int saved = dup(fileno(stderr));
  dup2(fileno(tmp), fileno(stderr));
  const int rc = print();
  // This must come before the descriptor is restored, or text still buffered would go to the
  // terminal instead of the file. No assertion stands between the two dup2 calls, so a failure
  // cannot leave stderr redirected.
  fflush(stderr);
  dup2(saved, fileno(stderr));
  close(saved);
  // The duplicated descriptor shares its file offset with tmp, so after the banner is written
  // reading would start at the end.
  rewind(tmp);
  std::vector<std::string> lines;
  char buf[256];
  while (fgets(buf, sizeof buf, tmp) != nullptr) lines.emplace_back(buf);
  fclose(tmp);
  // The lines are copies and stay usable, but print and version must not be called from here on.
  dlclose(mod);

  EXPECT_EQ(rc, 64);  // the last fwrite: 62 hyphens and two newlines
  // Ten banner lines; the last ends with an empty line of its own.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "\n");
  const std::string rule = "+" + std::string(62, '-') + "+\n";
  EXPECT_EQ(lines[1], rule);
  EXPECT_EQ(lines[2], "|           VORN Post-Quantum Cryptography Provider            |\n");
  EXPECT_EQ(lines[3], rule);
  EXPECT_EQ(lines[4], "  Provider Version:     v1.0.0\n");
  EXPECT_EQ(lines[5], "  libvorn-pqc:          v1.0.0 (FIPS 203 + FIPS 204 + FIPS 205)\n");
  // rfind with position 0 is a prefix test. The rest of these three lines depends on the machine
  // and the OpenSSL in use, so only the label, and here the major version, is fixed.
  EXPECT_EQ(lines[6].rfind("  OpenSSL:              v3.", 0), 0u) << lines[6];
  EXPECT_EQ(lines[7].rfind("  OS:                   ", 0), 0u);
  EXPECT_EQ(lines[8].rfind("  Architecture:         ", 0), 0u);
  EXPECT_EQ(lines[9], std::string(62, '-') + "\n");
  EXPECT_EQ(lines[10], "\n");
}

}  // namespace
}  // namespace vorn::provtest
