// The shipped shared library: every engine entry point is exported under
// its prefixed C name (and only where the level has it), the dispatchers
// and template internals stay hidden, and the exported builds agree with
// the VORN_KEM_* interface.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/kem.h"

namespace {

// Looks engine functions up by name at run time and treats a null result as not exported. The
// first test joins prefixes and base names and checks which symbols resolve and which must not.
// The second casts resolved addresses to function types, calls them, and compares keys and secrets
// with the interface. The lookup searches the process's global scope, so the library has to be
// loaded there before the tests run.
void* sym(const std::string& name) { return dlsym(RTLD_DEFAULT, name.c_str()); }

TEST(MlKemExports, PrefixedEngineNames) {
  // Base names without a level, each joined to a prefix such as mlkem_ref_ to give
  // mlkem_ref_poly_add. A new shared entry point needs adding here to be covered.
  const char* common[] = {"poly_compress_d4",  "poly_compress_d5",   "poly_compress_d10",  "poly_compress_d11",
                          "poly_decompress_d4", "poly_decompress_d5", "poly_decompress_d10", "poly_decompress_d11",
                          "poly_tobytes",       "poly_frombytes",     "poly_frommsg",        "poly_tomsg",
                          "poly_tomont",        "poly_reduce",        "poly_add",            "poly_sub",
                          "poly_mulcache_compute", "poly_ntt",        "poly_invntt_tomont",  "poly_rej_uniform",
                          "poly_rej_uniform_x4", "poly_cbd2",         "poly_cbd3"};
  std::vector<std::string> common_prefixes = {"mlkem_ref_"};
  std::vector<std::string> level_prefixes = {"mlkem_ref512_", "mlkem_ref768_", "mlkem_ref1024_"};
#if defined(__x86_64__)
  // The AVX2 builds are part of every x86-64 library, AVX2 or not.
  common_prefixes.push_back("mlkem_avx2_");
  // The backend name runs straight into the parameter set: mlkem_avx2512_ is avx2 followed by 512.
  for (const char* p : {"mlkem_avx2512_", "mlkem_avx2768_", "mlkem_avx21024_"}) level_prefixes.push_back(p);
#endif
  // EXPECT lets the loops go on after a miss, so one run lists all the absent names.
  for (const auto& p : common_prefixes)
    for (const char* n : common) EXPECT_NE(sym(p + n), nullptr) << p << n;
  // These depend on the parameter set, so they are looked up under the per-level prefixes and must
  // exist for each of them.
  const char* level[] = {"polyvec_compress_du", "polyvec_decompress_du", "polyvec_tobytes", "polyvec_frombytes",
                         "polyvec_ntt", "polyvec_invntt_tomont", "polyvec_reduce", "polyvec_tomont", "polyvec_add",
                         "polyvec_mulcache_compute", "polyvec_basemul_acc_montgomery_cached",
                         "poly_getnoise_eta1_4x", "gen_matrix", "indcpa_keypair_derand", "indcpa_enc", "indcpa_dec",
                         "check_pk", "check_sk", "keypair_derand", "keypair", "enc_derand", "enc", "dec",
                         "expanded_bytes", "expand_pk", "expand_sk", "keypair_expanded_derand", "enc_expanded", "enc_expanded_derand",
                         "dec_expanded"};
  for (const auto& p : level_prefixes)
    for (const char* n : level) EXPECT_NE(sym(p + n), nullptr) << p << n;
  // Level-specific noise entry points exist only where the level uses them.
  EXPECT_NE(sym("mlkem_ref512_poly_getnoise_eta2"), nullptr);
  EXPECT_NE(sym("mlkem_ref1024_poly_getnoise_eta2"), nullptr);
  EXPECT_NE(sym("mlkem_ref512_poly_getnoise_eta1122_4x"), nullptr);
  EXPECT_EQ(sym("mlkem_ref768_poly_getnoise_eta2"), nullptr);
  EXPECT_EQ(sym("mlkem_ref768_poly_getnoise_eta1122_4x"), nullptr);
  EXPECT_EQ(sym("mlkem_ref1024_poly_getnoise_eta1122_4x"), nullptr);
  // Library-internal dispatchers are not part of the interface.
  EXPECT_EQ(sym("vorn_mlkem_keypair_768"), nullptr);
  EXPECT_EQ(sym("vorn_mlkem_decaps_512"), nullptr);
}

TEST(MlKemExports, ExportedBuildsAgreeWithTheInterface) {
  using KeypairDerand = int (*)(uint8_t*, uint8_t*, const uint8_t*);
  using Dec = int (*)(uint8_t*, const uint8_t*, const uint8_t*);
  // Pairs the interface's level number with the engine's prefix, for example level 3 with
  // mlkem_ref768_.
  struct Row {
    int level;
    const char* prefix;
  };
  for (Row r : {Row{1, "mlkem_ref512_"}, Row{3, "mlkem_ref768_"}, Row{5, "mlkem_ref1024_"}}) {
    SCOPED_TRACE(r.prefix);
    // dlsym returns an untyped pointer, so the compiler cannot check this signature. It has to be
    // kept in step with the engine's declaration by hand.
    auto keypair_derand = reinterpret_cast<KeypairDerand>(sym(std::string(r.prefix) + "keypair_derand"));
    auto dec = reinterpret_cast<Dec>(sym(std::string(r.prefix) + "dec"));
    // Stops before a missing symbol is called through a null pointer.
    ASSERT_TRUE(keypair_derand && dec);
    VORN_KEM* kem = VORN_KEM_new_by_level(r.level);
    ASSERT_NE(kem, nullptr);
    std::vector<uint8_t> pk(kem->public_key_size), sk(kem->secret_key_size), seed(64);
    std::vector<uint8_t> pk2(pk.size()), sk2(sk.size()), ct(kem->ciphertext_size), ss(32), ss2(32);
    ASSERT_EQ(VORN_KEM_keypair_derand(kem, pk.data(), sk.data(), seed.data()), 0);
    // Both sides start from the same seed, so the key pairs must be equal byte for byte.
    ASSERT_EQ(keypair_derand(pk2.data(), sk2.data(), seed.data()), 0);
    EXPECT_EQ(pk, pk2);
    EXPECT_EQ(sk, sk2);
    ASSERT_EQ(VORN_KEM_encaps(kem, ct.data(), ss.data(), pk.data()), 0);
    // The interface encapsulates to its own public key and the exported function decapsulates with
    // the secret key it generated itself, so the secrets match only if the two sides agree. The
    // coins are random, so the ciphertext is not compared.
    ASSERT_EQ(dec(ss2.data(), ct.data(), sk2.data()), 0);
    EXPECT_EQ(ss, ss2);
    VORN_KEM_free(kem);
  }
}

}  // namespace
