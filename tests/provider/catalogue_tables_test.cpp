// What the catalogue publishes, pinned from outside the module: the number
// of rows of each algorithm table and the order of the registered OID list.
// The module makes both from its catalogue rows at compile time; these
// tables are written here by hand so that a change of the rows shows.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/core.h>
#include <openssl/provider.h>

#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "core/oids.h"
#include "provider_suite.h"

namespace vorn::provtest {
namespace {

bool oid_overridden() {
  for (char** e = environ; *e != nullptr; e++)
    if (std::strncmp(*e, "VORN_OID_", 9) == 0) return true;
  return false;
}

class PublishedTables : public ProviderSuite<::testing::Test> {
 protected:
  // Rows per algorithm name of one operation.
  static std::map<std::string, int> rows_of(int operation_id, int* total) {
    std::map<std::string, int> by_name;
    int no_cache = 1;
    *total = 0;
    const OSSL_ALGORITHM* a = OSSL_PROVIDER_query_operation(env_->vorn(), operation_id, &no_cache);
    for (; a != nullptr && a->algorithm_names != nullptr; a++, (*total)++) by_name[a->algorithm_names]++;
    return by_name;
  }
};

TEST_F(PublishedTables, EveryOperationHasItsPublishedRows) {
  struct Case {
    int operation_id;
    int rows;
    int per_name;  // rows of every name the table holds
    size_t names;
  };
  const Case cases[] = {
      {OSSL_OP_KEYMGMT, 40, 1, 40}, {OSSL_OP_KEM, 16, 1, 16},       {OSSL_OP_SIGNATURE, 24, 1, 24},
      {OSSL_OP_ENCODER, 280, 7, 40}, {OSSL_OP_DECODER, 120, 3, 40},
  };
  for (const Case& c : cases) {
    int total = 0;
    const auto by_name = rows_of(c.operation_id, &total);
    EXPECT_EQ(total, c.rows) << "operation " << c.operation_id;
    EXPECT_EQ(by_name.size(), c.names) << "operation " << c.operation_id;
    for (const auto& [name, n] : by_name) EXPECT_EQ(n, c.per_name) << name << " in operation " << c.operation_id;
  }
  // Every catalogue row is a key management, and nothing else is.
  int total = 0;
  const auto keymgmt = rows_of(OSSL_OP_KEYMGMT, &total);
  for (const Row* r : catalogue_rows()) EXPECT_EQ(keymgmt.count(r->name), 1u) << r->name;
}

// The OID list is an exported table that callers index (vorn_patch_one_oid)
// and that libcrypto registers in order: its order is part of the module's
// interface, whatever order the catalogue keeps its rows in.
TEST_F(PublishedTables, OidListKeepsItsPublishedOrder) {
  struct Pair {
    const char* name;
    const char* oid;
  };
  constexpr Pair kPublished[] = {
      {"ML-KEM-512", "2.16.840.1.101.3.4.4.1"},
      {"ML-KEM-768", "2.16.840.1.101.3.4.4.2"},
      {"ML-KEM-1024", "2.16.840.1.101.3.4.4.3"},
      {"ML-DSA-44", "2.16.840.1.101.3.4.3.17"},
      {"ML-DSA-65", "2.16.840.1.101.3.4.3.18"},
      {"ML-DSA-87", "2.16.840.1.101.3.4.3.19"},
      {"p256_mlkem512", "1.3.6.1.4.1.22554.5.7.1"},
      {"x25519_mlkem512", "1.3.6.1.4.1.22554.5.8.1"},
      {"bp256_mlkem512", "1.3.9999.99.33"},
      {"p384_mlkem768", "1.3.9999.99.34"},
      {"x25519_mlkem768", "1.3.9999.99.35"},
      {"x448_mlkem768", "1.3.9999.99.36"},
      {"bp384_mlkem768", "1.3.9999.99.37"},
      {"X25519MLKEM768", "1.3.9999.99.38"},
      {"SecP256r1MLKEM768", "1.3.9999.99.39"},
      {"p521_mlkem1024", "1.3.9999.99.40"},
      {"SecP384r1MLKEM1024", "1.3.6.1.4.1.42235.6"},
      {"bp512_mlkem1024", "1.3.9999.99.41"},
      {"x448_mlkem1024", "1.3.9999.99.42"},
      {"rsa2048_mldsa44", "1.3.6.1.5.5.7.6.37"},
      {"rsa2048_pkcs15_mldsa44", "1.3.6.1.5.5.7.6.38"},
      {"p256_mldsa44", "1.3.6.1.5.5.7.6.40"},
      {"rsa3072_mldsa65", "1.3.6.1.5.5.7.6.41"},
      {"rsa4096_mldsa65", "1.3.6.1.5.5.7.6.43"},
      {"p384_mldsa65", "1.3.6.1.5.5.7.6.46"},
      {"bp256_mldsa65", "1.3.6.1.5.5.7.6.47"},
      {"bp384_mldsa87", "1.3.6.1.5.5.7.6.50"},
      {"p521_mldsa87", "1.3.6.1.5.5.7.6.54"},
      {"SLH-DSA-SHA2-128s", "2.16.840.1.101.3.4.3.20"},
      {"SLH-DSA-SHA2-128f", "2.16.840.1.101.3.4.3.21"},
      {"SLH-DSA-SHA2-192s", "2.16.840.1.101.3.4.3.22"},
      {"SLH-DSA-SHA2-192f", "2.16.840.1.101.3.4.3.23"},
      {"SLH-DSA-SHA2-256s", "2.16.840.1.101.3.4.3.24"},
      {"SLH-DSA-SHA2-256f", "2.16.840.1.101.3.4.3.25"},
      {"SLH-DSA-SHAKE-128s", "2.16.840.1.101.3.4.3.26"},
      {"SLH-DSA-SHAKE-128f", "2.16.840.1.101.3.4.3.27"},
      {"SLH-DSA-SHAKE-192s", "2.16.840.1.101.3.4.3.28"},
      {"SLH-DSA-SHAKE-192f", "2.16.840.1.101.3.4.3.29"},
      {"SLH-DSA-SHAKE-256s", "2.16.840.1.101.3.4.3.30"},
      {"SLH-DSA-SHAKE-256f", "2.16.840.1.101.3.4.3.31"},
  };
  static_assert(std::size(kPublished) == VORN_OID_PAIRS);
  void* mod = dlopen(VORN_PROVIDER_DIR "/vornprovider.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(mod, nullptr) << dlerror();
  const auto* table = static_cast<const VORN_OID_ALG_LIST*>(dlsym(mod, "vorn_oid_alg_list"));
  ASSERT_NE(table, nullptr);
  for (size_t i = 0; i < std::size(kPublished); i++) {
    const VORN_OID_ALG& pair = table->pairs[i];
    ASSERT_NE(pair.name, nullptr) << "pair " << i;
    EXPECT_STREQ(pair.name, kPublished[i].name) << "pair " << i;
    // An override from the environment replaces an OID, not its place.
    if (!oid_overridden()) {
      EXPECT_STREQ(pair.oid, kPublished[i].oid) << kPublished[i].name;
    }
  }
  dlclose(mod);
}

// Every row's dispatch tables are data symbols of the module under the
// names the catalogue gives them (vorn_<tag>_keymgmt_functions, ...; the
// hybrid KEM and composite rows share one operation table each).
TEST(ModuleExports, DispatchTablesAreExported) {
  struct Row {
    const char* tag;
    const char* operation;  // the row's own operation table, or null for a shared one
  };
#define MLKEM "kem"
#define MLDSA "signature"
#define SLHDSA "signature"
#define HYBRID_KEM nullptr
#define COMPOSITE nullptr
#define VORN_KEYTYPE(kind, name, tag, ...) {#tag, kind},
  const Row kRows[] = {
#include "core/catalogue.def"
  };
#undef VORN_KEYTYPE
#undef MLKEM
#undef MLDSA
#undef SLHDSA
#undef HYBRID_KEM
#undef COMPOSITE
  static_assert(std::size(kRows) == VORN_OID_PAIRS);
  void* mod = dlopen(VORN_PROVIDER_DIR "/vornprovider.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(mod, nullptr) << dlerror();
  const auto exported = [mod](const std::string& table) {
    EXPECT_NE(dlsym(mod, table.c_str()), nullptr) << table;
  };
  for (const Row& r : kRows) {
    const std::string prefix = std::string("vorn_") + r.tag;
    for (const char* suffix : {"_keymgmt_functions", "_to_der_encoder_functions", "_to_pem_encoder_functions",
                               "_to_text_encoder_functions", "_from_der_decoder_functions",
                               "_from_pem_decoder_functions"})
      exported(prefix + suffix);
    if (r.operation != nullptr) exported(prefix + "_" + r.operation + "_functions");
  }
  exported("vorn_hybrid_kem_functions");
  exported("vorn_hybrid_signature_functions");
  dlclose(mod);
}

}  // namespace
}  // namespace vorn::provtest
