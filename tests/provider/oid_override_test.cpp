// Object-identifier overrides from the environment. Overrides and
// registration happen once per process, so every case runs in a child
// process of its own (child_process.h) that loads the provider, checks what
// libcrypto registered, what the module's table says, and what was
// reported; then changes the environment and loads the provider again.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/oids.h"
#include "provider_env.h"

namespace vorn::provtest {
namespace {

constexpr const char* kCheckVar = "VORN_TEST_OID_CHECK";  // "<name>=<expected oid>[;<name>=<oid>...]"
constexpr const char* kErrorVar = "VORN_TEST_OID_ERROR";  // text the refusal must carry; unset: none

std::string registered_oid(const char* name) {
  const int nid = OBJ_txt2nid(name);
  if (nid == NID_undef) return "";
  char buf[128];
  const int n = OBJ_obj2txt(buf, sizeof buf, OBJ_nid2obj(nid), 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

std::vector<std::pair<std::string, std::string>> parse_checks(const std::string& spec) {
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t pos = 0; pos < spec.size();) {
    size_t end = spec.find(';', pos);
    if (end == std::string::npos) end = spec.size();
    const std::string item = spec.substr(pos, end - pos);
    const size_t eq = item.find('=');
    if (eq != std::string::npos) out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    pos = end + 1;
  }
  return out;
}

// The provider's errors on the queue, with their texts; the queue is emptied.
std::vector<std::string> drain_vorn_error_texts() {
  std::vector<std::string> out;
  const char* data = nullptr;
  int flags = 0;
  for (unsigned long e; (e = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) != 0;) {
    const char* lib = ERR_lib_error_string(e);
    const char* reason = ERR_reason_error_string(e);
    out.push_back(std::string(lib ? lib : "?") + ": " + (reason ? reason : "?") + ": " +
                  ((flags & ERR_TXT_STRING) && data ? data : ""));
  }
  return out;
}

// Every pair of the module's table names the OID libcrypto holds for it.
void expect_table_matches_registration() {
  void* mod = dlopen(VORN_PROVIDER_DIR "/vornprovider.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(mod, nullptr) << "the module is loaded";
  const auto* table = static_cast<const VORN_OID_ALG_LIST*>(dlsym(mod, "vorn_oid_alg_list"));
  ASSERT_NE(table, nullptr);
  for (const VORN_OID_ALG& pair : table->pairs) {
    ASSERT_NE(pair.oid, nullptr) << pair.name;
    EXPECT_EQ(registered_oid(pair.name), pair.oid) << pair.name;
  }
  dlclose(mod);
}

void check_registration(const std::vector<std::pair<std::string, std::string>>& checks) {
  for (const auto& [name, oid] : checks) EXPECT_EQ(registered_oid(name.c_str()), oid) << name;
  expect_table_matches_registration();
}

// Runs in the child only.
TEST(OidOverrideChild, RegistrationIsWhatTheCaseExpects) {
  const char* check = std::getenv(kCheckVar);
  if (check == nullptr) GTEST_SKIP() << "runs only as a child of OidOverride";
  const auto checks = parse_checks(check);
  ASSERT_FALSE(checks.empty());
  const char* expected_error = std::getenv(kErrorVar);

  // An error of the caller's own, which loading must leave alone.
  ERR_clear_error();
  ERR_raise_data(ERR_LIB_USER, 42, "the caller's");
  {
    ProviderEnv env(false);
    ASSERT_TRUE(env.ok());
    std::vector<std::string> errors = drain_vorn_error_texts();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("the caller's"), std::string::npos) << errors.front();
    errors.erase(errors.begin());
    if (expected_error == nullptr) {
      EXPECT_TRUE(errors.empty()) << errors.front();
    } else {
      ASSERT_EQ(errors.size(), 1u) << "exactly one refusal";
      EXPECT_EQ(errors[0].rfind("vornprovider: invalid parameter: ", 0), 0u) << errors[0];
      EXPECT_NE(errors[0].find(expected_error), std::string::npos) << errors[0];
    }
    check_registration(checks);
  }

  // A later load in the same process, with the environment changed, reads
  // nothing again: the table and the registration stay as they were.
  int k = 0;
  for (char** e = environ; *e != nullptr; e++)
    if (std::strncmp(*e, "VORN_OID_", 9) == 0) {
      const std::string var(*e, std::strchr(*e, '=') - *e);
      setenv(var.c_str(), ("1.3.9999.77." + std::to_string(++k)).c_str(), 1);
    }
  ProviderEnv again(false);
  ASSERT_TRUE(again.ok());
  const std::vector<std::string> errors = drain_vorn_error_texts();
  EXPECT_TRUE(errors.empty()) << errors.front();
  check_registration(checks);
}

struct OverrideCase {
  const char* what;
  std::vector<std::string> env;  // "VORN_OID_...=value"
  const char* checks;            // name=oid pairs that must be registered
  const char* error;             // what the refusal says, or NULL
};

TEST(OidOverride, SoundValuesRegisterAndOthersAreRefusedWithAReason) {
  std::string oid63 = "1.3.6.1.4.1.1";
  for (int i = 0; i < 6; i++) oid63 += ".1234567";
  oid63 += ".9";
  ASSERT_EQ(oid63.size(), 63u);
  const std::string oid64 = oid63 + "1";
  const std::string p256 = "p256_mlkem512=1.3.6.1.4.1.22554.5.7.1";
  const std::string x25519 = "X25519MLKEM768=1.3.9999.99.38";
  const std::string p63 = "p256_mlkem512=" + oid63;

  const OverrideCase cases[] = {
      // Taken.
      {"no override", {}, "X25519MLKEM768=1.3.9999.99.38;ML-KEM-768=2.16.840.1.101.3.4.4.2", nullptr},
      {"unknown name", {"VORN_OID_X25519MLKEM768=1.2.3.4"}, "X25519MLKEM768=1.2.3.4", nullptr},
      {"63 characters", {"VORN_OID_P256_MLKEM512=" + oid63}, p63.c_str(), nullptr},
      {"composite", {"VORN_OID_P256_MLDSA44=1.2.3.6"}, "p256_mldsa44=1.2.3.6", nullptr},
      {"second arc 39", {"VORN_OID_P256_MLKEM512=1.39.7"}, "p256_mlkem512=1.39.7", nullptr},
      {"large arcs under 2", {"VORN_OID_P256_MLKEM512=2.999.18446744073709551615"},
       "p256_mlkem512=2.999.18446744073709551615", nullptr},
      {"the OID libcrypto has for the name", {"VORN_OID_MLKEM768=2.16.840.1.101.3.4.4.2"},
       "ML-KEM-768=2.16.840.1.101.3.4.4.2", nullptr},
      // Malformed: the default stays, the reason is given.
      {"leading dot", {"VORN_OID_P256_MLKEM512=.1.2.3"}, p256.c_str(), "(empty arc)"},
      {"two dots", {"VORN_OID_P256_MLKEM512=1..2"}, p256.c_str(), "(empty arc)"},
      {"trailing dot", {"VORN_OID_P256_MLKEM512=1."}, p256.c_str(), "(empty arc)"},
      {"space", {"VORN_OID_P256_MLKEM512=1.2.3 4"}, p256.c_str(), "(not a digit or dot)"},
      {"letter", {"VORN_OID_P256_MLKEM512=1.2.a"}, p256.c_str(), "(not a digit or dot)"},
      {"empty", {"VORN_OID_P256_MLKEM512="}, p256.c_str(), "(empty value)"},
      {"one arc", {"VORN_OID_P256_MLKEM512=1"}, p256.c_str(), "(fewer than two arcs)"},
      {"first arc 7", {"VORN_OID_P256_MLKEM512=7.1"}, p256.c_str(), "(first arc above 2)"},
      {"second arc 40 under 1", {"VORN_OID_P256_MLKEM512=1.40.1"}, p256.c_str(), "(second arc above 39)"},
      {"leading zero", {"VORN_OID_P256_MLKEM512=1.3.06"}, p256.c_str(), "(leading zero in an arc)"},
      {"29-digit arc", {"VORN_OID_P256_MLKEM512=1.3.12345678901234567890123456789"}, p256.c_str(),
       "(arc too large)"},
      {"64 characters", {"VORN_OID_P256_MLKEM512=" + oid64}, p256.c_str(), "(63 characters at most)"},
      // Sound syntax, but it would set the table and libcrypto apart or
      // make two names one.
      {"name libcrypto knows", {"VORN_OID_MLKEM768=1.2.3.5"}, "ML-KEM-768=2.16.840.1.101.3.4.4.2",
       "(ML-KEM-768 is already registered as 2.16.840.1.101.3.4.4.2)"},
      {"another algorithm's OID", {"VORN_OID_X25519MLKEM768=2.16.840.1.101.3.4.4.1"}, x25519.c_str(),
       "(the OID belongs to ML-KEM-512)"},
      {"rsaEncryption", {"VORN_OID_X25519MLKEM768=1.2.840.113549.1.1.1"}, x25519.c_str(),
       "(the OID belongs to rsaEncryption)"},
      {"another pair's OID", {"VORN_OID_X25519MLKEM768=1.3.9999.99.37"}, x25519.c_str(),
       "(the OID is also that of bp384_mlkem768)"},
      {"one value twice: the first in table order wins",
       {"VORN_OID_X25519MLKEM768=1.2.3.7", "VORN_OID_P384_MLKEM768=1.2.3.7"},
       "p384_mlkem768=1.2.3.7;X25519MLKEM768=1.3.9999.99.38", "(the OID is also that of p384_mlkem768)"},
  };
  for (const OverrideCase& c : cases) {
    std::vector<std::string> env = c.env;
    env.push_back(std::string(kCheckVar) + "=" + c.checks);
    if (c.error != nullptr) env.push_back(std::string(kErrorVar) + "=" + c.error);
    EXPECT_EQ(run_child(env, "OidOverrideChild.*"), 0) << c.what;
  }
}

}  // namespace
}  // namespace vorn::provtest
