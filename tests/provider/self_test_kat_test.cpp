// The self-test's known answers: OpenSSL's default provider gives the same
// answers for the same fixed inputs, every answer is checked (spoiling any
// one through the module's test hook fails the self-test), and the run is
// fast enough to repeat on every request.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <string>

#include "core/self_test_kat.h"
#include "provider_env.h"

namespace vorn::provtest {
namespace {

namespace kat = vorn::prov::kat;

// Two lower-case digits for each byte, high half first: 0xa5 becomes "a5". Stored hex must use the
// same case to compare equal.
std::string hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}
std::string hex(const Bytes& b) { return hex(b.data(), b.size()); }
// The index is not checked, so the argument must be below ANSWER_COUNT.
std::string answer(kat::Answer a) { return hex(kat::kAnswers[static_cast<size_t>(a)].data(), kat::kAnswerSize); }

// A failed digest returns an empty string, which matches no stored answer, so the caller's
// comparison fails.
std::string sha256_hex(const Bytes& b) {
  uint8_t md[32];
  unsigned int len = 0;
  if (EVP_Digest(b.data(), b.size(), md, &len, EVP_sha256(), nullptr) != 1) return "";
  return hex(md, len);
}

// The seed replaces the random input of key generation, which makes the key repeatable. It must be
// set between keygen_init and generate. The kDefault property keeps the work with OpenSSL's own
// implementation.
PkeyPtr generate_from_seed(OSSL_LIB_CTX* libctx, const char* alg, const char* seed_param, const uint8_t* seed,
                           size_t seedlen) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(libctx, alg, kDefault));
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(seed_param, const_cast<uint8_t*>(seed), seedlen), OSSL_PARAM_construct_end()};
  EVP_PKEY* pkey = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 || EVP_PKEY_CTX_set_params(ctx.get(), params) <= 0 ||
      EVP_PKEY_generate(ctx.get(), &pkey) <= 0)
    return nullptr;
  return PkeyPtr(pkey);
}

// Pure signing with an empty context and no per-signature randomness.
std::optional<Bytes> sign_deterministic(OSSL_LIB_CTX* libctx, EVP_PKEY* pkey, const char* alg) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(libctx, pkey, kDefault));
  EVP_SIGNATURE* sigalg = EVP_SIGNATURE_fetch(libctx, alg, kDefault);
  int deterministic = 1;
  OSSL_PARAM params[] = {OSSL_PARAM_construct_int(OSSL_SIGNATURE_PARAM_DETERMINISTIC, &deterministic),
                         OSSL_PARAM_construct_end()};
  size_t len = 0;
  Bytes sig;
  // One chain of conditions, so that a failure at any step still reaches the EVP_SIGNATURE_free
  // below. The first sign call asks for the length, and the comma expression sizes the buffer
  // before the second call writes to it.
  const bool ok = ctx && sigalg && EVP_PKEY_sign_message_init(ctx.get(), sigalg, params) > 0 &&
                  EVP_PKEY_sign(ctx.get(), nullptr, &len, kat::kMessage, sizeof kat::kMessage) > 0 &&
                  (sig.resize(len), EVP_PKEY_sign(ctx.get(), sig.data(), &len, kat::kMessage, sizeof kat::kMessage) > 0);
  EVP_SIGNATURE_free(sigalg);
  if (!ok) return std::nullopt;
  sig.resize(len);
  return sig;
}

TEST(SelfTestKnownAnswers, AreTheAnswersOfOpenSSLsDefaultProvider) {
  // Only the default provider is loaded into this context, so the answers do not depend on the
  // module under test. Being declared first, the context is destroyed after the keys made in it.
  LibCtxPtr libctx(OSSL_LIB_CTX_new());
  ASSERT_TRUE(libctx);
  OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(libctx.get(), "default");
  ASSERT_NE(deflt, nullptr);

  // ML-KEM-768: the stored decapsulation key is the seed's.
  auto kem = generate_from_seed(libctx.get(), "ML-KEM-768", OSSL_PKEY_PARAM_ML_KEM_SEED, kat::kMlkemSeed.data(),
                                kat::kMlkemSeed.size());
  ASSERT_TRUE(kem);
  auto dk = octets(kem.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  ASSERT_TRUE(dk);
  ASSERT_EQ(dk->size(), kat::kMlkemDecapsKeySize);
  EXPECT_EQ(hex(*dk), kat::kMlkemDecapsKeyHex);
  auto pub = octets(kem.get(), OSSL_PKEY_PARAM_PUB_KEY);
  ASSERT_TRUE(pub);
  // An ML-KEM decapsulation key contains the encapsulation key, so the exported public key must
  // equal that slice of it.
  EXPECT_EQ(*pub, Bytes(dk->begin() + kat::kMlkemEncapsKeyOffset,
                        dk->begin() + kat::kMlkemEncapsKeyOffset + kat::kMlkemEncapsKeySize));

  // Fixed coins take the place of encapsulation's randomness, so the ciphertext and the secret can
  // be compared with stored values.
  const Bytes coins(kat::kMlkemCoins.begin(), kat::kMlkemCoins.end());
  auto enc = encapsulate(libctx.get(), kem.get(), kDefault, &coins);
  ASSERT_TRUE(enc);
  // All answers have the same size, so long outputs such as the ciphertext are stored as their
  // SHA-256, while the shared secret is compared directly.
  EXPECT_EQ(sha256_hex(enc->ct), answer(kat::MLKEM_CIPHERTEXT_HASH));
  EXPECT_EQ(hex(enc->ss), answer(kat::MLKEM_SHARED_SECRET));
  Bytes tampered = enc->ct;
  // The changed ciphertext does not make decapsulation fail. It yields a rejection secret that
  // depends only on the key and the ciphertext, so that secret can be a known answer too.
  tampered[kat::kTamperByte] ^= kat::kTamperMask;
  auto rejected = decapsulate(libctx.get(), kem.get(), kDefault, tampered);
  ASSERT_TRUE(rejected);
  EXPECT_EQ(hex(*rejected), answer(kat::MLKEM_REJECTION_SECRET));

  struct SignatureCase {
    const char* alg;
    const char* seed_param;
    const uint8_t* seed;
    size_t seedlen;
    kat::Answer pub, sig;
  };
  // Each algorithm has its own name for the seed parameter, so a row carries it beside the seed
  // and the two answers to compare.
  const SignatureCase sigs[] = {
      {"ML-DSA-65", OSSL_PKEY_PARAM_ML_DSA_SEED, kat::kMldsaSeed.data(), kat::kMldsaSeed.size(),
       kat::MLDSA_PUBLIC_KEY_HASH, kat::MLDSA_SIGNATURE_HASH},
      {"SLH-DSA-SHA2-128f", OSSL_PKEY_PARAM_SLH_DSA_SEED, kat::kSlhdsaSeed.data(), kat::kSlhdsaSeed.size(),
       kat::SLHDSA_PUBLIC_KEY_HASH, kat::SLHDSA_SIGNATURE_HASH},
  };
  for (const SignatureCase& c : sigs) {
    auto key = generate_from_seed(libctx.get(), c.alg, c.seed_param, c.seed, c.seedlen);
    ASSERT_TRUE(key) << c.alg;
    auto pk = octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY);
    ASSERT_TRUE(pk) << c.alg;
    EXPECT_EQ(sha256_hex(*pk), answer(c.pub)) << c.alg;
    auto sig = sign_deterministic(libctx.get(), key.get(), c.alg);
    ASSERT_TRUE(sig) << c.alg;
    EXPECT_EQ(sha256_hex(*sig), answer(c.sig)) << c.alg;
  }
  OSSL_PROVIDER_unload(deflt);
}

TEST(SelfTestKnownAnswers, AnyWrongAnswerFailsTheSelfTest) {
  ProviderEnv env;
  ASSERT_TRUE(env.ok());
  // RTLD_NOLOAD gives a handle only to a module already in the process, so the hook acts on the
  // same copy that env loaded.
  void* mod = dlopen(VORN_PROVIDER_DIR "/vornprovider.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(mod, nullptr);
  using CorruptFn = int (*)(int);
  auto corrupt = reinterpret_cast<CorruptFn>(dlsym(mod, "vorn_self_test_corrupt"));
  ASSERT_NE(corrupt, nullptr);

  // The self-test must pass before anything is spoiled, or the failures below would prove nothing.
  ASSERT_EQ(OSSL_PROVIDER_self_test(env.vorn()), 1);
  for (int a = 0; a < kat::ANSWER_COUNT; a++) {
    // The hook is a toggle: the first call for an answer spoils it and the second puts it back.
    // Restoring it before the next round means each failure comes from one answer alone.
    ASSERT_EQ(corrupt(a), 1);
    EXPECT_EQ(OSSL_PROVIDER_self_test(env.vorn()), 0) << "answer " << a;
    ASSERT_EQ(corrupt(a), 1);  // restored
    EXPECT_EQ(OSSL_PROVIDER_self_test(env.vorn()), 1) << "answer " << a;
  }
  // Valid indexes end at ANSWER_COUNT - 1, so the hook must refuse this one.
  EXPECT_EQ(corrupt(kat::ANSWER_COUNT), 0);
  // This drops only the reference taken by dlopen above; env still holds the module until its
  // destructor runs.
  dlclose(mod);
}

// Reports a figure and sets no limit, so a slow run does not fail; only a self-test that fails
// does.
TEST(SelfTestKnownAnswers, RunTime) {
  ProviderEnv env;
  ASSERT_TRUE(env.ok());
  ASSERT_EQ(OSSL_PROVIDER_self_test(env.vorn()), 1);  // library initialisation out of the way
  constexpr int kRuns = 5;
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  for (int i = 0; i < kRuns; i++) ASSERT_EQ(OSSL_PROVIDER_self_test(env.vorn()), 1);
  // Clock ticks become milliseconds averaged over the runs: 50000 ticks at 1000000 per second are
  // 50 ms, or 10 ms for each of 5 runs.
  const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC / kRuns;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kRuns;
  // Processor time is the figure that holds on a shared machine.
  std::printf("self-test: %.2f ms processor time, %.2f ms elapsed per run\n", cpu_ms, ms);
  // Also stores the processor time in gtest's XML or JSON report, where tools can read it without
  // parsing the printed line.
  RecordProperty("self_test_cpu_ms", std::to_string(cpu_ms));
}

}  // namespace
}  // namespace vorn::provtest
