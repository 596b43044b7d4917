// Behaviour that belongs to a whole process runs in child processes: this
// binary again, filtered to one child test, with its environment set.
// - Object-identifier overrides: registration happens once per process.
// - The secure heap: set up once per process, before first use.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "provider_env.h"

extern char** environ;

namespace vorn::provtest {
namespace {

constexpr const char* kCheckVar = "VORN_TEST_OID_CHECK";  // "<name>=<expected oid>"
constexpr const char* kSecureHeapVar = "VORN_TEST_SECURE_HEAP";

// Runs this binary with `filter_pattern` and the extra variables; its exit
// status (0: the child test passed).
int run_child(const std::vector<std::string>& extra_env, const char* filter_pattern);

std::string registered_oid(const char* name) {
  const int nid = OBJ_txt2nid(name);
  if (nid == NID_undef) return "";
  char buf[128];
  const int n = OBJ_obj2txt(buf, sizeof buf, OBJ_nid2obj(nid), 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// Runs in the child only.
TEST(OidOverrideChild, RegisteredOidIsTheExpectedOne) {
  const char* check = std::getenv(kCheckVar);
  if (check == nullptr) GTEST_SKIP() << "runs only as a child of OidOverride";
  const std::string spec(check);
  const size_t eq = spec.find('=');
  ASSERT_NE(eq, std::string::npos);
  const std::string name = spec.substr(0, eq), expected = spec.substr(eq + 1);

  ProviderEnv env(false);
  ASSERT_TRUE(env.ok());
  EXPECT_EQ(registered_oid(name.c_str()), expected) << name;
  // Registration did not leave errors behind.
  EXPECT_EQ(ERR_peek_error(), 0u);
}

// Private key bytes made by the provider sit on OpenSSL's secure heap.
TEST(SecureHeapChild, PrivateKeysLiveOnTheSecureHeap) {
  if (std::getenv(kSecureHeapVar) == nullptr) GTEST_SKIP() << "runs only as a child of SecureHeap";
  ASSERT_EQ(CRYPTO_secure_malloc_init(1 << 16, 16), 1);
  ProviderEnv env;
  ASSERT_TRUE(env.ok());
  // Warm up the random generator, whose first use may touch the heap.
  ASSERT_TRUE(generate(env.libctx(), "ML-KEM-512", kVorn));

  for (const Level& lv : mlkem_levels()) {
    const size_t base = CRYPTO_secure_used();
    auto key = generate(env.libctx(), lv.name, kVorn);
    ASSERT_TRUE(key);
    EXPECT_GE(CRYPTO_secure_used() - base, lv.sk) << lv.name << " generated";
    const size_t one = CRYPTO_secure_used() - base;

    auto imported = from_priv(env.libctx(), lv.name, kVorn, *octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY));
    ASSERT_TRUE(imported);
    EXPECT_GE(CRYPTO_secure_used() - base, one + lv.sk) << lv.name << " imported";
    // The generated key also holds its 64-byte seed there, which the
    // imported one (no seed) does not.
    EXPECT_GE(one, CRYPTO_secure_used() - base - one + 64) << lv.name << " seed";
    PkeyPtr copy(EVP_PKEY_dup(key.get()));
    ASSERT_TRUE(copy);
    EXPECT_GE(CRYPTO_secure_used() - base, one + 2 * lv.sk) << lv.name << " duplicated";

    key.reset();
    imported.reset();
    copy.reset();
    EXPECT_EQ(CRYPTO_secure_used(), base) << lv.name << " all released";
  }
}

TEST(SecureHeap, PrivateKeysLiveOnTheSecureHeap) {
  EXPECT_EQ(run_child({std::string(kSecureHeapVar) + "=1"}, "SecureHeapChild.*"), 0);
}

int run_child(const std::vector<std::string>& extra_env, const char* filter_pattern) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; e++)
    if (std::strncmp(*e, "VORN_OID_", 9) != 0 && std::strncmp(*e, "VORN_TEST_", 10) != 0)
      env_strings.emplace_back(*e);
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  // The binary's real path: under user-mode emulation /proc/self/exe of a
  // new process would name the emulator, not this test.
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  std::vector<std::string> args;
#ifdef VORN_TEST_EMULATOR
  {
    std::string emu = VORN_TEST_EMULATOR;
    for (size_t pos = 0; pos < emu.size();) {
      size_t end = emu.find(' ', pos);
      if (end == std::string::npos) end = emu.size();
      if (end > pos) args.push_back(emu.substr(pos, end - pos));
      pos = end + 1;
    }
  }
#endif
  args.emplace_back(self);
  args.push_back(std::string("--gtest_filter=") + filter_pattern);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct OverrideCase {
  const char* what;
  const char* var;  // NULL: no override
  std::string value;
  const char* name;
  std::string expected;
};

TEST(OidOverride, EnvironmentReplacesUnknownNamesOnly) {
  const std::string p256_default = "1.3.6.1.4.1.22554.5.7.1";
  std::string oid63 = "1.3.6.1.4.1.1";
  for (int i = 0; i < 6; i++) oid63 += ".1234567";
  oid63 += ".9";
  ASSERT_EQ(oid63.size(), 63u);
  const std::string oid64 = oid63 + "1";

  const OverrideCase cases[] = {
      {"no override", nullptr, "", "X25519MLKEM768", "1.3.9999.99.38"},
      {"override of a name OpenSSL does not know", "VORN_OID_X25519MLKEM768", "1.2.3.4", "X25519MLKEM768",
       "1.2.3.4"},
      {"leading dot", "VORN_OID_P256_MLKEM512", ".1.2.3", "p256_mlkem512", p256_default},
      {"space", "VORN_OID_P256_MLKEM512", "1.2.3 4", "p256_mlkem512", p256_default},
      {"letter", "VORN_OID_P256_MLKEM512", "1.2.a", "p256_mlkem512", p256_default},
      {"empty", "VORN_OID_P256_MLKEM512", "", "p256_mlkem512", p256_default},
      {"64 characters", "VORN_OID_P256_MLKEM512", oid64, "p256_mlkem512", p256_default},
      {"63 characters", "VORN_OID_P256_MLKEM512", oid63, "p256_mlkem512", oid63},
      // OpenSSL defines ML-KEM-768 itself: its OID stays.
      {"name OpenSSL knows", "VORN_OID_MLKEM768", "1.2.3.5", "ML-KEM-768", "2.16.840.1.101.3.4.4.2"},
      {"composite override", "VORN_OID_P256_MLDSA44", "1.2.3.6", "p256_mldsa44", "1.2.3.6"},
  };
  for (const OverrideCase& c : cases) {
    std::vector<std::string> env{std::string(kCheckVar) + "=" + c.name + "=" + c.expected};
    if (c.var != nullptr) env.push_back(std::string(c.var) + "=" + c.value);
    EXPECT_EQ(run_child(env, "OidOverrideChild.*"), 0) << c.what;
  }
}

}  // namespace
}  // namespace vorn::provtest
