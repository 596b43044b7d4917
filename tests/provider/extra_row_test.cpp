// A key type of an existing kind is its catalogue row and nothing else. This
// binary and its module are built with one row more in the ML-KEM and the
// ML-DSA fragments (tests/provider/extra_row/core/catalogue/, ahead of
// provider/ on the include path) and no other change: the new types must
// be registered for every operation of their kind, take their place in the
// OID list and the TLS tables, and work. keymgmt_rows_test.cpp, built into
// this binary too, runs its checks over the new rows with the others.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/core.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/objects.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/oids.h"
#include "provider_suite.h"
#include "sig_util.h"

namespace vorn::provtest {
namespace {

constexpr const char* kNewKem = "VORN-TEST-ML-KEM-768";
constexpr const char* kNewSig = "VORN-TEST-ML-DSA-65";

class ExtraRow : public ProviderSuite<::testing::Test> {
 protected:
  static int rows_named(int operation_id, const char* name, int* total) {
    int no_cache = 1, n = 0;
    *total = 0;
    const OSSL_ALGORITHM* a = OSSL_PROVIDER_query_operation(env_->vorn(), operation_id, &no_cache);
    for (; a != nullptr && a->algorithm_names != nullptr; a++, (*total)++)
      n += std::strcmp(a->algorithm_names, name) == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(ExtraRow, TheCatalogueHasTheNewRows) {
  ASSERT_EQ(catalogue_rows().size(), 42u);
  ASSERT_EQ(VORN_OID_PAIRS, 42);
}

TEST_F(ExtraRow, NewRowsAreRegisteredForEveryOperationOfTheirKind) {
  struct Case {
    const char* name;
    int operation_id;
    int rows;   // of the name
    int total;  // of the table
  };
  const Case cases[] = {
      {kNewKem, OSSL_OP_KEYMGMT, 1, 42}, {kNewKem, OSSL_OP_KEM, 1, 17},        {kNewKem, OSSL_OP_SIGNATURE, 0, 25},
      {kNewKem, OSSL_OP_ENCODER, 7, 294}, {kNewKem, OSSL_OP_DECODER, 3, 126},  {kNewSig, OSSL_OP_KEYMGMT, 1, 42},
      {kNewSig, OSSL_OP_KEM, 0, 17},      {kNewSig, OSSL_OP_SIGNATURE, 1, 25}, {kNewSig, OSSL_OP_ENCODER, 7, 294},
      {kNewSig, OSSL_OP_DECODER, 3, 126},
  };
  for (const Case& c : cases) {
    int total = 0;
    EXPECT_EQ(rows_named(c.operation_id, c.name, &total), c.rows) << c.name << " in operation " << c.operation_id;
    EXPECT_EQ(total, c.total) << "operation " << c.operation_id;
  }
}

// One capability row as "name=code point".
std::vector<std::string> capability(OSSL_PROVIDER* prov, const char* which, const char* name_key,
                                    const char* id_key) {
  std::vector<std::string> out;
  struct Arg {
    std::vector<std::string>* out;
    const char *name_key, *id_key;
  } arg{&out, name_key, id_key};
  auto cb = [](const OSSL_PARAM params[], void* a) -> int {
    auto* g = static_cast<Arg*>(a);
    const OSSL_PARAM* n = OSSL_PARAM_locate_const(params, g->name_key);
    const OSSL_PARAM* i = OSSL_PARAM_locate_const(params, g->id_key);
    const char* name = nullptr;
    unsigned id = 0;
    if (n == nullptr || i == nullptr || !OSSL_PARAM_get_utf8_string_ptr(n, &name) || !OSSL_PARAM_get_uint(i, &id))
      return 0;
    g->out->push_back(std::string(name) + "=" + std::to_string(id));
    return 1;
  };
  if (OSSL_PROVIDER_get_capabilities(prov, which, cb, &arg) != 1) out.push_back("walk failed");
  return out;
}

TEST_F(ExtraRow, NewRowsTakeTheirPlacesInTheTlsTables) {
  const auto groups =
      capability(env_->vorn(), "TLS-GROUP", OSSL_CAPABILITY_TLS_GROUP_NAME, OSSL_CAPABILITY_TLS_GROUP_ID);
  ASSERT_EQ(groups.size(), 17u);
  // The ML-KEM groups in key-management order, the new one after them.
  EXPECT_EQ(groups[2], "ML-KEM-1024=65283");
  EXPECT_EQ(groups[3], std::string(kNewKem) + "=65284");
  const auto sigalgs =
      capability(env_->vorn(), "TLS-SIGALG", OSSL_CAPABILITY_TLS_SIGALG_NAME, OSSL_CAPABILITY_TLS_SIGALG_CODE_POINT);
  ASSERT_EQ(sigalgs.size(), 25u);
  // By code point: the new one, 65320, last.
  EXPECT_EQ(sigalgs[23], "SLH-DSA-SHAKE-256f=65307");
  EXPECT_EQ(sigalgs[24], std::string(kNewSig) + "=65320");
}

TEST_F(ExtraRow, NewRowsTakeTheirPlacesInTheOidList) {
  void* mod = dlopen(VORN_PROVIDER_DIR "/vornprovider.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(mod, nullptr) << dlerror();
  const auto* table = static_cast<const VORN_OID_ALG_LIST*>(dlsym(mod, "vorn_oid_alg_list"));
  ASSERT_NE(table, nullptr);
  // Each kind's block grows by its new row (rank 3); the blocks after it move.
  struct Place {
    int index;
    const char* name;
  };
  const Place places[] = {{2, "ML-KEM-1024"},    {3, kNewKem},          {4, "ML-DSA-44"},
                          {7, kNewSig},          {8, "p256_mlkem512"},  {41, "SLH-DSA-SHAKE-256f"}};
  for (const Place& p : places) EXPECT_STREQ(table->pairs[p.index].name, p.name) << "pair " << p.index;
  dlclose(mod);
  // Registered at load, under the row's OID.
  for (const auto& [name, oid] : {std::pair{kNewKem, "1.3.9999.99.250"}, std::pair{kNewSig, "1.3.9999.99.251"}}) {
    const int nid = OBJ_txt2nid(name);
    ASSERT_NE(nid, NID_undef) << name;
    char buf[64];
    ASSERT_GT(OBJ_obj2txt(buf, sizeof buf, OBJ_nid2obj(nid), 1), 0);
    EXPECT_STREQ(buf, oid) << name;
  }
}

// A key written as PEM and read back by the row's own decoder.
PkeyPtr pem_round_trip(OSSL_LIB_CTX* lib, EVP_PKEY* key, const char* name) {
  using EncPtr = std::unique_ptr<OSSL_ENCODER_CTX, FreeWith<OSSL_ENCODER_CTX_free>>;
  using DecPtr = std::unique_ptr<OSSL_DECODER_CTX, FreeWith<OSSL_DECODER_CTX_free>>;
  EncPtr enc(OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_KEYPAIR, "PEM", "PrivateKeyInfo", kVorn));
  unsigned char* data = nullptr;
  size_t len = 0;
  if (!enc || OSSL_ENCODER_to_data(enc.get(), &data, &len) != 1) return nullptr;
  EVP_PKEY* out = nullptr;
  DecPtr dec(OSSL_DECODER_CTX_new_for_pkey(&out, "PEM", nullptr, name, EVP_PKEY_KEYPAIR, lib, kVorn));
  const unsigned char* p = data;
  if (dec) OSSL_DECODER_from_data(dec.get(), &p, &len);
  OPENSSL_free(data);
  return PkeyPtr(out);
}

TEST_F(ExtraRow, NewRowsWork) {
  auto kem = generate(lib(), kNewKem, kVorn);
  ASSERT_TRUE(kem);
  EXPECT_EQ(octets(kem.get(), OSSL_PKEY_PARAM_PUB_KEY)->size(), 1184u);  // ML-KEM-768's sizes
  auto kem_back = pem_round_trip(lib(), kem.get(), kNewKem);
  ASSERT_TRUE(kem_back);
  EXPECT_TRUE(EVP_PKEY_is_a(kem_back.get(), kNewKem));
  const auto enc = encapsulate(lib(), kem.get(), kVorn);
  ASSERT_TRUE(enc);
  EXPECT_EQ(decapsulate(lib(), kem_back.get(), kVorn, enc->ct), enc->ss);

  auto sig = generate(lib(), kNewSig, kVorn);
  ASSERT_TRUE(sig);
  auto sig_back = pem_round_trip(lib(), sig.get(), kNewSig);
  ASSERT_TRUE(sig_back);
  const Bytes msg = pattern(33, 5);
  const auto s = sign(lib(), sig.get(), kVorn, msg);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->size(), 3309u);  // ML-DSA-65's
  EXPECT_EQ(verify(lib(), sig_back.get(), kVorn, msg, *s), 1);
  ERR_clear_error();
}

}  // namespace
}  // namespace vorn::provtest
