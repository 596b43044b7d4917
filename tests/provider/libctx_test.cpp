// vornprovider in a library context of its own, for every key type of the
// catalogue, in a process whose global default context holds only the null
// provider: there is no randomness there, so any draw the provider (or the
// library under it) makes from the global context fails, where it would
// otherwise pass unnoticed. Key generation, encapsulation, hedged signing,
// encoding (encrypted PKCS#8 too: salt and IV), key checks and the
// self-test all run with "provider=vornprovider" in the isolated context, and
// no case may leave an error behind.
//
// The binary has its own main: the null provider must be loaded before
// anything touches the global context, or OpenSSL would load the default
// provider there as a fallback on first use.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "composite_util.h"
#include "provider_env.h"
#include "sig_util.h"

// Case names and failure messages give a row by its name.
namespace vorn::prov {
void PrintTo(const KeyType* row, std::ostream* os) { *os << row->name; }
}  // namespace vorn::prov

namespace vorn::provtest {
namespace {

using vorn::prov::Kind;
using EncCtxPtr = std::unique_ptr<OSSL_ENCODER_CTX, FreeWith<OSSL_ENCODER_CTX_free>>;
using DecCtxPtr = std::unique_ptr<OSSL_DECODER_CTX, FreeWith<OSSL_DECODER_CTX_free>>;

// The error queue as text, one entry a line (library:function:reason, and
// the entry's data where it has some), emptied.
std::string take_errors() {
  const std::string text = take_error_text("\n    ");
  return text.empty() ? text : " error queue:\n    " + text;
}

// Success when `errors` (from take_errors) is empty; else a failure that
// shows them.
::testing::AssertionResult no_errors(const std::string& errors) {
  if (errors.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << errors;
}

// The isolated context of the whole run (vornprovider and the default
// provider, loaded by path from the build tree), and one generated key per
// row, made on first use: RSA-4096 composites are slow to make.
class Isolated : public ::testing::Environment {
 public:
  void SetUp() override { env_ = new ProviderEnv(true, false); }
  void TearDown() override {
    keys().clear();  // before the providers that hold them go
    delete env_;
    env_ = nullptr;
  }

  static ProviderEnv* env() { return env_; }

  struct Made {
    PkeyPtr key;
    std::string errors;  // what generation left on the queue
  };
  static Made& key_of(const Row& r) {
    auto it = keys().find(&r);
    if (it == keys().end()) {
      PkeyPtr k = generate(env_->libctx(), r.name, kVorn);
      std::string errors = take_errors();
      it = keys().emplace(&r, Made{std::move(k), std::move(errors)}).first;
    }
    return it->second;
  }

 private:
  static std::map<const Row*, Made>& keys() {
    static std::map<const Row*, Made> k;
    return k;
  }
  static inline ProviderEnv* env_ = nullptr;
};

// Every case starts with an empty queue and must end with one.
class IsolatedCase {
 protected:
  static OSSL_LIB_CTX* lib() { return Isolated::env()->libctx(); }
  static void begin() {
    ASSERT_NE(Isolated::env(), nullptr);
    ASSERT_TRUE(Isolated::env()->ok()) << "vornprovider and the default provider did not load" << take_errors();
    ERR_clear_error();
  }
  static void end() { EXPECT_TRUE(no_errors(take_errors())) << "left behind by a case that passed its steps"; }
  // A call that reports on the queue by design (a refusal, a missing
  // part): the queue must be empty before it and is emptied after it.
  template <class F>
  static auto reporting(F call) {
    EXPECT_TRUE(no_errors(take_errors())) << "left behind by the steps before";
    auto result = call();
    ERR_clear_error();
    return result;
  }
};

class IsolatedRows : public ::testing::TestWithParam<const Row*>, protected IsolatedCase {
 protected:
  void SetUp() override { begin(); }
  void TearDown() override { end(); }
  const Row& row() const { return *GetParam(); }
  // The row's generated key; the case stops where generation failed.
  EVP_PKEY* key() const {
    Isolated::Made& m = Isolated::key_of(row());
    if (!m.key) ADD_FAILURE() << "no " << row().name << " key: generation failed;" << m.errors;
    return m.key.get();
  }
};

class IsolatedKem : public IsolatedRows {};
class IsolatedSig : public IsolatedRows {};

std::vector<const Row*> kem_rows() {
  auto rows = catalogue_rows(Kind::MLKEM);
  for (const Row* r : catalogue_rows(Kind::HYBRID_KEM)) rows.push_back(r);
  return rows;
}

std::vector<const Row*> sig_rows() {
  std::vector<const Row*> rows;
  for (const Row* r : catalogue_rows())
    if (vorn::prov::is_signature_kind(r->kind)) rows.push_back(r);
  return rows;
}

// The SLH-DSA 's' sets are slow to sign: once a case (a few seconds each
// under emulation).
bool is_slow(const Row& r) { return r.kind == Kind::SLHDSA && std::string(r.name).back() == 's'; }

std::optional<std::string> encode_pem(EVP_PKEY* key, int selection, const char* structure, const char* cipher = nullptr,
                                      const char* pass = nullptr) {
  EncCtxPtr ctx(OSSL_ENCODER_CTX_new_for_pkey(key, selection, "PEM", structure, kVorn));
  if (!ctx || OSSL_ENCODER_CTX_get_num_encoders(ctx.get()) == 0) return std::nullopt;
  if (cipher != nullptr && (OSSL_ENCODER_CTX_set_cipher(ctx.get(), cipher, nullptr) != 1 ||
                            OSSL_ENCODER_CTX_set_passphrase(ctx.get(), reinterpret_cast<const unsigned char*>(pass),
                                                            std::strlen(pass)) != 1))
    return std::nullopt;
  unsigned char* data = nullptr;
  size_t len = 0;
  if (OSSL_ENCODER_to_data(ctx.get(), &data, &len) != 1) return std::nullopt;
  std::string out(reinterpret_cast<char*>(data), len);
  OPENSSL_clear_free(data, len);
  return out;
}

PkeyPtr decode_pem(const std::string& pem, const char* type, int selection, const char* pass = nullptr) {
  EVP_PKEY* key = nullptr;
  DecCtxPtr ctx(OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, type, selection, Isolated::env()->libctx(), kVorn));
  if (!ctx) return nullptr;
  if (pass != nullptr &&
      OSSL_DECODER_CTX_set_passphrase(ctx.get(), reinterpret_cast<const unsigned char*>(pass), std::strlen(pass)) != 1)
    return nullptr;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pem.data());
  size_t n = pem.size();
  if (OSSL_DECODER_from_data(ctx.get(), &p, &n) != 1) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  return PkeyPtr(key);
}

bool starts_with(const std::string& s, const char* head) { return s.rfind(head, 0) == 0; }

// The premise of every other case: the global context cannot make random
// bytes (nor fetch anything), while the isolated context can.
TEST(GlobalContext, HasNoRandomnessWhileTheIsolatedContextHas) {
  unsigned char buf[32] = {0};
  EXPECT_NE(RAND_bytes(buf, sizeof buf), 1);
  EXPECT_NE(RAND_priv_bytes(buf, sizeof buf), 1);
  EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "default"), 0);
  EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "null"), 1);
  ossl::MdPtr md(EVP_MD_fetch(nullptr, "SHA2-256", nullptr));
  EXPECT_FALSE(md);
  ERR_clear_error();

  ASSERT_NE(Isolated::env(), nullptr);
  ASSERT_TRUE(Isolated::env()->ok()) << take_errors();
  EXPECT_EQ(RAND_bytes_ex(Isolated::env()->libctx(), buf, sizeof buf, 0), 1) << take_errors();
  EXPECT_EQ(RAND_priv_bytes_ex(Isolated::env()->libctx(), buf, sizeof buf, 0), 1) << take_errors();
  EXPECT_TRUE(no_errors(take_errors()));
}

// Two keys of a row are two different keys, each of the row, and making
// them leaves nothing on the queue.
TEST_P(IsolatedRows, GeneratesKeys) {
  const Isolated::Made& first = Isolated::key_of(row());
  ASSERT_TRUE(first.key) << "generation failed;" << first.errors;
  EXPECT_TRUE(no_errors(first.errors)) << "generation succeeded but left errors";
  PkeyPtr second = generate(lib(), row().name, kVorn);
  ASSERT_TRUE(second) << "second generation failed;" << take_errors();
  EXPECT_TRUE(no_errors(take_errors())) << "second generation succeeded but left errors";
  EXPECT_TRUE(EVP_PKEY_is_a(second.get(), row().name));
  EXPECT_STREQ(OSSL_PROVIDER_get0_name(EVP_PKEY_get0_provider(second.get())), "vornprovider");
  EXPECT_NE(reporting([&] { return EVP_PKEY_eq(first.key.get(), second.get()); }), 1) << "two generations gave one key";
}

TEST_P(IsolatedRows, PairwiseAndFullKeyChecksPass) {
  EVP_PKEY* k = key();
  if (k == nullptr) return;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), k, kVorn));
  ASSERT_TRUE(ctx) << take_errors();
  EXPECT_EQ(EVP_PKEY_pairwise_check(ctx.get()), 1) << "EVP_PKEY_pairwise_check;" << take_errors();
  EXPECT_EQ(EVP_PKEY_check(ctx.get()), 1) << "EVP_PKEY_check;" << take_errors();
}

// PEM PKCS#8 (in the clear and encrypted) and SubjectPublicKeyInfo, written
// by the provider's encoders and read by its decoders in the isolated
// context, give the key back.
TEST_P(IsolatedRows, PemRoundTripsThroughTheProvidersCodecs) {
  EVP_PKEY* k = key();
  if (k == nullptr) return;
  const auto priv = encode_pem(k, EVP_PKEY_KEYPAIR, "PrivateKeyInfo");
  ASSERT_TRUE(priv) << "PKCS#8 encoding;" << take_errors();
  EXPECT_TRUE(starts_with(*priv, "-----BEGIN PRIVATE KEY-----"));
  PkeyPtr back = decode_pem(*priv, row().name, EVP_PKEY_KEYPAIR);
  ASSERT_TRUE(back) << "PKCS#8 decoding;" << take_errors();
  EXPECT_EQ(EVP_PKEY_eq(back.get(), k), 1) << take_errors();
  EXPECT_EQ(encode_pem(back.get(), EVP_PKEY_KEYPAIR, "PrivateKeyInfo"), priv) << take_errors();

  const auto pub = encode_pem(k, EVP_PKEY_PUBLIC_KEY, "SubjectPublicKeyInfo");
  ASSERT_TRUE(pub) << "SubjectPublicKeyInfo encoding;" << take_errors();
  EXPECT_TRUE(starts_with(*pub, "-----BEGIN PUBLIC KEY-----"));
  PkeyPtr pub_back = decode_pem(*pub, row().name, EVP_PKEY_PUBLIC_KEY);
  ASSERT_TRUE(pub_back) << "SubjectPublicKeyInfo decoding;" << take_errors();
  EXPECT_EQ(EVP_PKEY_eq(pub_back.get(), k), 1) << take_errors();
  EXPECT_FALSE(reporting([&] { return octets(pub_back.get(), OSSL_PKEY_PARAM_PRIV_KEY); }));

  // Salt and IV are drawn afresh: two encryptions differ, both decrypt.
  const char* pass = "isolated";
  const auto enc1 = encode_pem(k, EVP_PKEY_KEYPAIR, "EncryptedPrivateKeyInfo", "AES-256-CBC", pass);
  ASSERT_TRUE(enc1) << "encrypted PKCS#8 encoding;" << take_errors();
  const auto enc2 = encode_pem(k, EVP_PKEY_KEYPAIR, "EncryptedPrivateKeyInfo", "AES-256-CBC", pass);
  ASSERT_TRUE(enc2) << "encrypted PKCS#8 encoding;" << take_errors();
  EXPECT_TRUE(starts_with(*enc1, "-----BEGIN ENCRYPTED PRIVATE KEY-----"));
  EXPECT_NE(*enc1, *enc2);
  for (const std::string* enc : {&*enc1, &*enc2}) {
    PkeyPtr dec = decode_pem(*enc, row().name, EVP_PKEY_KEYPAIR, pass);
    ASSERT_TRUE(dec) << "encrypted PKCS#8 decoding;" << take_errors();
    EXPECT_EQ(encode_pem(dec.get(), EVP_PKEY_KEYPAIR, "PrivateKeyInfo"), priv) << take_errors();
  }
}

// Encapsulation to the key and to a public-only copy of it (the sender's
// view), each decapsulated by the key; fresh randomness each time.
TEST_P(IsolatedKem, EncapsulationAndDecapsulationAgree) {
  EVP_PKEY* k = key();
  if (k == nullptr) return;
  const auto pub = octets(k, OSSL_PKEY_PARAM_PUB_KEY);
  ASSERT_TRUE(pub) << take_errors();
  PkeyPtr sender = from_pub(lib(), row().name, kVorn, *pub);
  ASSERT_TRUE(sender) << "public key import;" << take_errors();
  std::vector<Encapsulation> made;
  for (EVP_PKEY* to : {k, sender.get()}) {
    SCOPED_TRACE(to == k ? "to the key pair" : "to the public key");
    const auto e = encapsulate(lib(), to, kVorn);
    ASSERT_TRUE(e) << "encapsulation;" << take_errors();
    EXPECT_EQ(decapsulate(lib(), k, kVorn, e->ct), e->ss) << "decapsulation;" << take_errors();
    made.push_back(*e);
  }
  EXPECT_NE(made[0].ct, made[1].ct);
  EXPECT_NE(made[0].ss, made[1].ss);
}

// Hedged signing, the default: the signature verifies, the same signature
// of another message does not, and a second signature of the message
// differs (for composites, in the ML-DSA half: the classical half of
// PKCS#1 v1.5 is deterministic).
TEST_P(IsolatedSig, HedgedSignaturesVerifyAndDiffer) {
  EVP_PKEY* k = key();
  if (k == nullptr) return;
  const Bytes msg = pattern(100, static_cast<uint8_t>(vorn::prov::row_index(row())));
  const auto sig = sign(lib(), k, kVorn, msg);
  ASSERT_TRUE(sig) << "signing;" << take_errors();
  EXPECT_EQ(verify(lib(), k, kVorn, msg, *sig), 1) << "verification;" << take_errors();
  Bytes other = msg;
  other[0] ^= 1;
  EXPECT_EQ(reporting([&] { return verify(lib(), k, kVorn, other, *sig); }), 0);
  if (is_slow(row())) return;

  const auto again = sign(lib(), k, kVorn, msg);
  ASSERT_TRUE(again) << "second signing;" << take_errors();
  EXPECT_EQ(verify(lib(), k, kVorn, msg, *again), 1) << take_errors();
  if (row().kind == Kind::COMPOSITE) {
    const auto a = split(*sig), b = split(*again);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->rest, b->rest) << "the ML-DSA half is not hedged";
  } else {
    EXPECT_NE(*sig, *again) << "signing is not hedged";
  }
}

// The provider's self-test on the handle loaded into the isolated context.
class IsolatedProvider : public ::testing::Test, protected IsolatedCase {
 protected:
  void SetUp() override { begin(); }
  void TearDown() override { end(); }
};

TEST_F(IsolatedProvider, SelfTestPasses) {
  for (int run = 0; run < 2; run++)
    EXPECT_EQ(OSSL_PROVIDER_self_test(Isolated::env()->vorn()), 1) << "run " << run << ";" << take_errors();
}

std::string row_name(const ::testing::TestParamInfo<const Row*>& p) { return test_name(p.param->name); }

INSTANTIATE_TEST_SUITE_P(Catalogue, IsolatedRows, ::testing::ValuesIn(catalogue_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(Catalogue, IsolatedKem, ::testing::ValuesIn(kem_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(Catalogue, IsolatedSig, ::testing::ValuesIn(sig_rows()), row_name);

}  // namespace
}  // namespace vorn::provtest

int main(int argc, char** argv) {
  // A configuration file could load the default provider into the global
  // context: none is read. Then the null provider, before any fetch, so that
  // the default provider can never come in as a fallback.
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
    std::fprintf(stderr, "OPENSSL_init_crypto failed\n");
    return 1;
  }
  OSSL_PROVIDER* null_provider = OSSL_PROVIDER_load(nullptr, "null");
  if (null_provider == nullptr) {
    std::fprintf(stderr, "the null provider did not load\n");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vorn::provtest::Isolated);
  const int rc = RUN_ALL_TESTS();
  OSSL_PROVIDER_unload(null_provider);
  return rc;
}
