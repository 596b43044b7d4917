// Real TLS 1.3 handshakes on libssl with the groups and signature
// algorithms vornprovider announces. Every case whose group or algorithm the
// provider does not announce yet is skipped with the reason, so the tables
// turn on by themselves as key types are added.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>

#include "tls_harness.h"

namespace vorn::provtest {
namespace {

// Keep this table complete: AnnouncesExactlyWhatItRegisters compares the number of names found
// here with the number the provider announces, so a group announced but missing here fails that
// test. Each name serves as the EVP fetch name, the libssl group list entry and, after test_name,
// the test's suffix.
constexpr const char* kGroups[] = {
    "ML-KEM-512",      "ML-KEM-768",     "ML-KEM-1024",        "p256_mlkem512",     "x25519_mlkem512",
    "bp256_mlkem512",  "p384_mlkem768",  "x25519_mlkem768",    "x448_mlkem768",     "bp384_mlkem768",
    "X25519MLKEM768",  "SecP256r1MLKEM768", "p521_mlkem1024",  "bp512_mlkem1024",   "SecP384r1MLKEM1024",
    "x448_mlkem1024",
};
// Complete for the same reason as kGroups. Each entry is also a key type: make_credentials
// generates keys under the same name that goes into the client's signature algorithm list.
constexpr const char* kSigalgs[] = {
    "ML-DSA-44",         "ML-DSA-65",         "ML-DSA-87",          "p256_mldsa44",       "rsa3072_mldsa65",
    "p384_mldsa65",      "p521_mldsa87",      "rsa2048_mldsa44",    "rsa2048_pkcs15_mldsa44", "rsa4096_mldsa65",
    "bp256_mldsa65",     "bp384_mldsa87",     "SLH-DSA-SHA2-128s",  "SLH-DSA-SHA2-128f",  "SLH-DSA-SHA2-192s",
    "SLH-DSA-SHA2-192f", "SLH-DSA-SHA2-256s", "SLH-DSA-SHA2-256f",  "SLH-DSA-SHAKE-128s", "SLH-DSA-SHAKE-128f",
    "SLH-DSA-SHAKE-192s", "SLH-DSA-SHAKE-192f", "SLH-DSA-SHAKE-256s", "SLH-DSA-SHAKE-256f",
};
// Groups and algorithms whose names or code points OpenSSL's default
// provider registers too.
constexpr const char* kSharedGroups[] = {"X25519MLKEM768", "SecP256r1MLKEM768", "SecP384r1MLKEM1024"};
// Every entry needs a line in default_sigalg_name: the interop test hands that function's result
// to a client that has only the default provider, and a null there is no usable list.
constexpr const char* kSharedSigalgs[] = {"ML-DSA-44", "ML-DSA-65", "ML-DSA-87"};

// TLS alert descriptions, compared with the numbers the harness keeps in Alerts. The level byte is
// already masked off there, so a fatal handshake_failure is plain 40.
constexpr int kHandshakeFailure = 40;
constexpr int kBadRecordMac = 20;
constexpr int kIllegalParameter = 47;
constexpr int kDecryptError = 51;

// gtest accepts only letters, digits and underscores in a parameter name, so "ML-KEM-512" becomes
// "ML_KEM_512". Two names differing only in '-' against '_' would collide, and gtest refuses
// duplicate test names within a suite.
std::string test_name(const char* s) {
  std::string out = s;
  for (char& c : out)
    if (c == '-') c = '_';
  return out;
}

// A null on either side is a mismatch, not an error. Callers rely on that when they pass
// default_sigalg_name's result straight in, which is null for a name such as "p256_mldsa44".
bool same_name(const char* a, const char* b) { return a != nullptr && b != nullptr && OPENSSL_strcasecmp(a, b) == 0; }

// The default provider's name for one of the shared ML-DSA code points.
const char* default_sigalg_name(const std::string& name) {
  if (name == "ML-DSA-44") return "mldsa44";
  if (name == "ML-DSA-65") return "mldsa65";
  if (name == "ML-DSA-87") return "mldsa87";
  return nullptr;
}

// Holds two endpoints, each with its own library context: vorn_ with both providers, and plain_ as
// the peer that knows only OpenSSL's default one. Derived fixtures share these static pointers,
// which works because suites run one after another and each sets them up and tears them down
// again.
class Tls : public ::testing::Test {
 protected:
  // Runs once for each suite built on this fixture, so providers are loaded per suite and not per
  // test. A failed load is not reported here; SetUp checks ok() before each test body.
  static void SetUpTestSuite() {
    vorn_ = new Endpoint(Load::VornThenDefault, kPreferVorn);
    plain_ = new Endpoint(Load::DefaultOnly, nullptr);
  }
  static void TearDownTestSuite() {
    delete vorn_;
    delete plain_;
    // Cleared so that no stale pointer survives between suites; the next suite's SetUpTestSuite
    // fills both in again.
    vorn_ = plain_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(vorn_->ok());
    ASSERT_TRUE(plain_->ok());
    // SSL_get_error looks at the thread's error queue as well as at the return code. An error left
    // by earlier work would make an ordinary "want read" look like a fatal failure in the
    // handshake loop, so each test starts with an empty queue.
    ERR_clear_error();
  }
  void TearDown() override { ERR_clear_error(); }

  // A server of `e` with a classical certificate and the given groups.
  static SslCtxPtr group_server(const Endpoint& e, const char* groups) {
    SslCtxPtr ctx = e.server_ctx();
    // The credentials may go out of scope on return, because the SSL_CTX takes its own references
    // to the key and the certificate. An EC certificate keeps the signature side independent of
    // vornprovider's algorithms, so a failure points at the group.
    Credentials c;
    if (!ctx || !make_ec_credentials(e, c) || !use_credentials(ctx.get(), c.key.get(), c.cert.get()) ||
        SSL_CTX_set1_groups_list(ctx.get(), groups) != 1)
      return nullptr;
    return ctx;
  }
  // No trust() call here: the client keeps libssl's default of not verifying the peer, so the
  // server's test CA need not be known and only the key exchange decides the outcome.
  static SslCtxPtr group_client(const Endpoint& e, const char* groups) {
    SslCtxPtr ctx = e.client_ctx();
    if (!ctx || SSL_CTX_set1_groups_list(ctx.get(), groups) != 1) return nullptr;
    return ctx;
  }

  static Endpoint* vorn_;
  static Endpoint* plain_;
};
Endpoint* Tls::vorn_ = nullptr;
Endpoint* Tls::plain_ = nullptr;

// What the provider announces is what it registers: a row for every group
// whose key management and KEM it has, none for any other, and libssl takes
// each announced name.
TEST_F(Tls, AnnouncesExactlyWhatItRegisters) {
  const std::vector<std::string> groups = vorn_->vorn_groups();
  const std::vector<std::string> sigalgs = vorn_->vorn_sigalgs();
  // An empty list would let the per-name comparisons pass if the fetches failed as well, so it is
  // ruled out first.
  ASSERT_FALSE(groups.empty()) << "the ML-KEM groups are always there";
  size_t expect_groups = 0, expect_sigalgs = 0;
  SslCtxPtr ctx = vorn_->client_ctx();
  ASSERT_TRUE(ctx);
  for (const char* g : kGroups) {
    SCOPED_TRACE(g);
    // Both halves are needed for a key exchange: key management makes and imports the shares, the
    // KEM encapsulates and decapsulates. The default provider lives in the same library context,
    // so the kVorn query is what keeps its versions of the shared names from being counted.
    EVP_KEYMGMT* km = EVP_KEYMGMT_fetch(vorn_->lib(), g, kVorn);
    EVP_KEM* kem = EVP_KEM_fetch(vorn_->lib(), g, kVorn);
    const bool registered = km != nullptr && kem != nullptr;
    EVP_KEYMGMT_free(km);
    EVP_KEM_free(kem);
    // Compared in both directions: an announced group that cannot be fetched fails here, and so
    // does a registered one that is not announced.
    EXPECT_EQ(vorn_->vorn_offers_group(g), registered);
    if (registered) {
      expect_groups++;
      EXPECT_EQ(SSL_CTX_set1_groups_list(ctx.get(), g), 1);
    }
  }
  for (const char* s : kSigalgs) {
    SCOPED_TRACE(s);
    // The same check for signatures: libssl needs key management to load the key and the signature
    // implementation to use it.
    EVP_KEYMGMT* km = EVP_KEYMGMT_fetch(vorn_->lib(), s, kVorn);
    EVP_SIGNATURE* sig = EVP_SIGNATURE_fetch(vorn_->lib(), s, kVorn);
    const bool registered = km != nullptr && sig != nullptr;
    EVP_KEYMGMT_free(km);
    EVP_SIGNATURE_free(sig);
    EXPECT_EQ(vorn_->vorn_offers_sigalg(s), registered);
    if (registered) {
      expect_sigalgs++;
      EXPECT_EQ(SSL_CTX_set1_sigalgs_list(ctx.get(), s), 1);
    }
  }
  // The loops see only names in the tables. Equal totals close the gap: a name announced outside
  // the tables, or announced twice, makes the announced list longer than the count.
  EXPECT_EQ(groups.size(), expect_groups);
  EXPECT_EQ(sigalgs.size(), expect_sigalgs);
  ERR_clear_error();
}

// ---- every group, both ends preferring vornprovider ----

class TlsGroup : public Tls, public ::testing::WithParamInterface<const char*> {};

TEST_P(TlsGroup, HandshakeAndApplicationData) {
  const char* g = GetParam();
  if (!vorn_->vorn_offers_group(g)) GTEST_SKIP() << "vornprovider does not offer the group " << g << " yet";
  // Each end is given g as its only group, so a handshake that completes cannot have fallen back
  // to another one.
  SslCtxPtr server = group_server(*vorn_, g);
  SslCtxPtr client = group_client(*vorn_, g);
  ASSERT_TRUE(server && client);
  Connection conn(server.get(), client.get());
  ASSERT_TRUE(conn.handshake()) << "client alert " << conn.client_alerts().received << "/"
                                << conn.client_alerts().sent;
  // Compared without regard to case, as libssl's name for the group need not be spelled like the
  // table entry.
  EXPECT_TRUE(same_name(conn.group().c_str(), g)) << conn.group();
  EXPECT_EQ(conn.exchange(std::string("ping over ") + g), std::string("ping over ") + g);

  // The client's key share and the server's copy of it are vornprovider keys,
  // so its key generation, encapsulation and decapsulation ran.
  EVP_PKEY* own = nullptr;
  EVP_PKEY* peer = nullptr;
  ASSERT_EQ(SSL_get_tmp_key(conn.client(), &own), 1);
  ASSERT_EQ(SSL_get_peer_tmp_key(conn.server(), &peer), 1);
  // Both getters hand out a new reference, which these holders release at the end of the test.
  PkeyPtr own_h(own), peer_h(peer);
  EXPECT_EQ(provider_of(own), "vornprovider");
  EXPECT_EQ(provider_of(peer), "vornprovider");
  // The provider check alone would accept any vornprovider key; this one ties the client's share
  // to the group's own key type.
  EXPECT_TRUE(EVP_PKEY_is_a(own, g));
}

INSTANTIATE_TEST_SUITE_P(Groups, TlsGroup, ::testing::ValuesIn(kGroups),
                         [](const auto& p) { return test_name(p.param); });

// ---- every signature algorithm: certificate chain and CertificateVerify ----

class TlsSigalg : public Tls, public ::testing::WithParamInterface<const char*> {};

// make_credentials uses s for the CA as well as for the leaf. One handshake therefore exercises
// the algorithm twice: the CA's signature on the leaf is checked in the chain, and the leaf's key
// signs CertificateVerify.
TEST_P(TlsSigalg, CertificateAndHandshakeSignature) {
  const char* s = GetParam();
  if (!vorn_->vorn_offers_sigalg(s)) GTEST_SKIP() << "vornprovider does not offer the signature algorithm " << s << " yet";
  Credentials c;
  std::string skip;
  if (!make_credentials(*vorn_, s, c, skip)) GTEST_SKIP() << skip;
  SslCtxPtr server = vorn_->server_ctx();
  SslCtxPtr client = vorn_->client_ctx();
  ASSERT_TRUE(server && client);
  ASSERT_TRUE(use_credentials(server.get(), c.key.get(), c.cert.get()));
  ASSERT_TRUE(trust(client.get(), c.ca.get()));
  // The client accepts nothing but s. One entry is enough because the certificate signature and
  // the handshake signature are made by the same algorithm.
  ASSERT_EQ(SSL_CTX_set1_sigalgs_list(client.get(), s), 1);
  Connection conn(server.get(), client.get());
  ASSERT_TRUE(conn.handshake()) << "client alert " << conn.client_alerts().received << "/"
                                << conn.client_alerts().sent;
  // This result also covers the host name: Connection makes the client expect "localhost", which
  // is the leaf's subject alternative name.
  EXPECT_EQ(SSL_get_verify_result(conn.client()), X509_V_OK);
  const char* used = nullptr;
  ASSERT_EQ(SSL_get0_peer_signature_name(conn.client(), &used), 1);
  // For the three shared code points libssl may report the name from either provider's entry, so
  // ML-DSA-44 may come back as "mldsa44". For other algorithms default_sigalg_name gives null and
  // only s itself matches.
  EXPECT_TRUE(same_name(used, s) || same_name(used, default_sigalg_name(s))) << used;
  EXPECT_EQ(provider_of(SSL_get_privatekey(conn.server())), "vornprovider");
  EXPECT_EQ(conn.exchange("signed by " + std::string(s)), "signed by " + std::string(s));
}

INSTANTIATE_TEST_SUITE_P(Sigalgs, TlsSigalg, ::testing::ValuesIn(kSigalgs),
                         [](const auto& p) { return test_name(p.param); });

// ---- interoperability with OpenSSL's own TLS stack and algorithms ----

struct Direction {
  // Becomes the end of the test name, so it must keep to letters, digits and underscores.
  const char* label;
  // Says which end runs on vorn_; the opposite end runs on plain_.
  bool vorn_is_server;
};
constexpr Direction kDirections[] = {{"VornServer", true}, {"VornClient", false}};

// Three shared groups times two directions give six tests. Only shared groups make sense here,
// because the default-only peer must know the group too.
class TlsInteropGroup : public Tls, public ::testing::WithParamInterface<std::tuple<const char*, Direction>> {};

TEST_P(TlsInteropGroup, HandshakeWithDefaultOnlyPeer) {
  const auto& [g, dir] = GetParam();
  if (!vorn_->vorn_offers_group(g)) GTEST_SKIP() << "vornprovider does not offer the group " << g << " yet";
  // The choice of endpoint is the only difference between the two directions; everything below
  // follows from it.
  const Endpoint& server_end = dir.vorn_is_server ? *vorn_ : *plain_;
  const Endpoint& client_end = dir.vorn_is_server ? *plain_ : *vorn_;
  SslCtxPtr server = group_server(server_end, g);
  SslCtxPtr client = group_client(client_end, g);
  ASSERT_TRUE(server && client);
  Connection conn(server.get(), client.get());
  ASSERT_TRUE(conn.handshake()) << "client alert " << conn.client_alerts().received << "/"
                                << conn.client_alerts().sent;
  EXPECT_TRUE(same_name(conn.group().c_str(), g)) << conn.group();
  EXPECT_EQ(conn.exchange("interop"), "interop");
  // The vornprovider side used its own keys: the client its key share (key
  // generation and decapsulation), the server the client's share
  // (encapsulation); the other side used the default provider's.
  EVP_PKEY* key = nullptr;
  if (dir.vorn_is_server) {
    ASSERT_EQ(SSL_get_peer_tmp_key(conn.server(), &key), 1);
  } else {
    ASSERT_EQ(SSL_get_tmp_key(conn.client(), &key), 1);
  }
  PkeyPtr held(key);
  EXPECT_EQ(provider_of(key), "vornprovider");
  EVP_PKEY* other = nullptr;
  // Looking at the other end as well proves that two separate implementations met. With one
  // implementation on both sides, a mistake made the same way twice would go unnoticed.
  if (dir.vorn_is_server) {
    ASSERT_EQ(SSL_get_tmp_key(conn.client(), &other), 1);
  } else {
    ASSERT_EQ(SSL_get_peer_tmp_key(conn.server(), &other), 1);
  }
  PkeyPtr other_held(other);
  EXPECT_EQ(provider_of(other), "default");
}

INSTANTIATE_TEST_SUITE_P(Shared, TlsInteropGroup,
                         ::testing::Combine(::testing::ValuesIn(kSharedGroups), ::testing::ValuesIn(kDirections)),
                         [](const auto& p) {
                           return test_name(std::get<0>(p.param)) + "_" + std::get<1>(p.param).label;
                         });

class TlsInteropSigalg : public Tls, public ::testing::WithParamInterface<std::tuple<const char*, Direction>> {};

// vornprovider makes all keys and signs both certificates in either direction. With a vornprovider
// server, the default-only client checks its signatures; with a vornprovider client, the
// default-only server signs the handshake with a key that vornprovider generated.
TEST_P(TlsInteropSigalg, VornGeneratedKeyWithDefaultOnlyPeer) {
  const auto& [s, dir] = GetParam();
  if (!vorn_->vorn_offers_sigalg(s)) GTEST_SKIP() << "vornprovider does not offer the signature algorithm " << s << " yet";
  Credentials c;  // keys made by vornprovider in either direction
  std::string skip;
  if (!make_credentials(*vorn_, s, c, skip)) GTEST_SKIP() << skip;
  const Endpoint& server_end = dir.vorn_is_server ? *vorn_ : *plain_;
  const Endpoint& client_end = dir.vorn_is_server ? *plain_ : *vorn_;
  // The default-only server needs the private key in its own library context, so the whole pair is
  // exported and imported there. A vornprovider server uses c.key directly, and this pointer stays
  // null.
  PkeyPtr key = dir.vorn_is_server ? PkeyPtr(nullptr) : move_key(c.key.get(), *plain_);
  // Each certificate is decoded again in the library context of the end that uses it, so its
  // public key is handled by that end's providers and not by the maker's.
  X509Ptr cert = move_cert(c.cert.get(), server_end);
  X509Ptr ca = move_cert(c.ca.get(), client_end);
  ASSERT_TRUE(cert && ca);
  SslCtxPtr server = server_end.server_ctx();
  SslCtxPtr client = client_end.client_ctx();
  ASSERT_TRUE(server && client);
  ASSERT_TRUE(use_credentials(server.get(), dir.vorn_is_server ? c.key.get() : key.get(), cert.get()));
  ASSERT_TRUE(trust(client.get(), ca.get()));
  // A client that has only the default provider does not know vornprovider's spelling and needs,
  // for example, "mldsa44" for "ML-DSA-44".
  ASSERT_EQ(SSL_CTX_set1_sigalgs_list(client.get(), dir.vorn_is_server ? default_sigalg_name(s) : s), 1);
  Connection conn(server.get(), client.get());
  ASSERT_TRUE(conn.handshake()) << "client alert " << conn.client_alerts().received << "/"
                                << conn.client_alerts().sent;
  EXPECT_EQ(SSL_get_verify_result(conn.client()), X509_V_OK);
  EXPECT_EQ(conn.exchange("interop"), "interop");
  if (dir.vorn_is_server) {
    // vornprovider signed the handshake with its own key.
    EXPECT_EQ(provider_of(SSL_get_privatekey(conn.server())), "vornprovider");
  } else {
    // vornprovider verified with its own copy of the server's key, which it
    // decodes from the certificate.
    const std::string holder = provider_of(X509_get0_pubkey(SSL_get0_peer_certificate(conn.client())));
    if (holder != "vornprovider")
      GTEST_SKIP() << "the handshake passed; vornprovider cannot decode " << s
                   << " certificates yet, so the verifying key was the " << holder << " provider's";
  }
}

INSTANTIATE_TEST_SUITE_P(Shared, TlsInteropSigalg,
                         ::testing::Combine(::testing::ValuesIn(kSharedSigalgs), ::testing::ValuesIn(kDirections)),
                         [](const auto& p) {
                           // Gives names such as "ML_DSA_44_VornClient".
                           return test_name(std::get<0>(p.param)) + "_" + std::get<1>(p.param).label;
                         });

// Both providers register these names or code points. Whichever is loaded
// first, and whether or not vornprovider offers the name yet, two ends
// loading both still agree: loading vornprovider must not break OpenSSL's
// own implementations either.
class TlsLoadOrder : public ::testing::TestWithParam<std::tuple<const char*, Load>> {};

// Not built on Tls: the load order is a parameter, so each test loads its own endpoint. It is
// given no property query, which leaves the choice between the two providers to OpenSSL's own
// lookup.
TEST_P(TlsLoadOrder, NegotiatesWithBothProvidersLoaded) {
  const auto& [name, load] = GetParam();
  Endpoint e(load, nullptr);
  ASSERT_TRUE(e.ok());
  // Separates the two kinds of parameter by spelling: the hybrid group names contain "MLKEM"
  // without hyphens, the signature names do not. A pure group such as "ML-KEM-768" would be taken
  // for a signature algorithm here, so adding one needs a different test.
  const bool is_group = std::string(name).find("MLKEM") != std::string::npos;
  SslCtxPtr server = e.server_ctx();
  SslCtxPtr client = e.client_ctx();
  ASSERT_TRUE(server && client);
  Credentials c;
  std::string skip;
  if (is_group) {
    // Only the signature branch may skip. EC credentials come from the default provider, which
    // both load orders include, so failing to make them is a real failure.
    ASSERT_TRUE(make_ec_credentials(e, c));
    ASSERT_EQ(SSL_CTX_set1_groups_list(server.get(), name), 1);
    ASSERT_EQ(SSL_CTX_set1_groups_list(client.get(), name), 1);
  } else if (!make_credentials(e, name, c, skip)) {
    GTEST_SKIP() << skip;
  }
  ASSERT_TRUE(use_credentials(server.get(), c.key.get(), c.cert.get()));
  // Unlike the group_client tests, this one verifies the chain even for groups, so the EC
  // certificate signatures are also checked with both providers loaded.
  ASSERT_TRUE(trust(client.get(), c.ca.get()));
  Connection conn(server.get(), client.get());
  ASSERT_TRUE(conn.handshake()) << "client alert " << conn.client_alerts().received << "/"
                                << conn.client_alerts().sent;
  EXPECT_EQ(SSL_get_verify_result(conn.client()), X509_V_OK);
  if (is_group) {
    EXPECT_TRUE(same_name(conn.group().c_str(), name)) << conn.group();
  } else {
    const char* used = nullptr;
    ASSERT_EQ(SSL_get0_peer_signature_name(conn.client(), &used), 1);
    // Either spelling is accepted, since the load order may decide whose entry libssl reports.
    EXPECT_TRUE(same_name(used, name) || same_name(used, default_sigalg_name(name))) << used;
  }
  EXPECT_EQ(conn.exchange("either order"), "either order");
}

// Six names times two load orders give twelve tests.
INSTANTIATE_TEST_SUITE_P(
    Shared, TlsLoadOrder,
    ::testing::Combine(::testing::Values("X25519MLKEM768", "SecP256r1MLKEM768", "SecP384r1MLKEM1024", "ML-DSA-44",
                                         "ML-DSA-65", "ML-DSA-87"),
                       ::testing::Values(Load::VornThenDefault, Load::DefaultThenVorn)),
    [](const auto& p) {
      return test_name(std::get<0>(p.param)) +
             (std::get<1>(p.param) == Load::VornThenDefault ? "_VornFirst" : "_DefaultFirst");
    });

// The road OpenSSL's own hybrid groups take to vornprovider's ML-KEM key
// management when it is found first: the ML-KEM half of a peer's share is
// imported with a private-key selection that carries only the public key.
TEST_F(Tls, MlKemPublicKeyImportsUnderAPrivateKeySelection) {
  // Made in the default-only library context, so both halves of the key come from the other
  // implementation and the import below has to understand its encoding.
  PkeyPtr peer = generate(plain_->lib(), "ML-KEM-768", nullptr);
  ASSERT_TRUE(peer);
  const Bytes pub = *octets(peer.get(), OSSL_PKEY_PARAM_PUB_KEY);
  const Bytes priv = *octets(peer.get(), OSSL_PKEY_PARAM_PRIV_KEY);
  OSSL_PARAM only_pub[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(pub.data()), pub.size()),
      OSSL_PARAM_construct_end()};
  // The selection asks for a private key while the parameters hold only the public one. The import
  // has to succeed with what is there; insisting on the private key would break the hybrid groups'
  // path described above.
  PkeyPtr key = from_params(vorn_->lib(), "ML-KEM-768", kVorn,
                            OSSL_KEYMGMT_SELECT_PRIVATE_KEY | OSSL_KEYMGMT_SELECT_DOMAIN_PARAMETERS, only_pub);
  ASSERT_TRUE(key);
  EXPECT_EQ(*octets(key.get(), OSSL_PKEY_PARAM_PUB_KEY), pub);
  // The imported key must not pretend to be complete: asking for its private part has to come back
  // empty.
  EXPECT_FALSE(octets(key.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  // A public-key selection still never takes a private key.
  OSSL_PARAM both[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(pub.data()), pub.size()),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, const_cast<uint8_t*>(priv.data()), priv.size()),
      OSSL_PARAM_construct_end()};
  // The reverse case: a private key is supplied, but the selection covers only the public part, so
  // the private one must be left out of the result.
  PkeyPtr pub_only = from_params(vorn_->lib(), "ML-KEM-768", kVorn, EVP_PKEY_PUBLIC_KEY, both);
  ASSERT_TRUE(pub_only);
  EXPECT_FALSE(octets(pub_only.get(), OSSL_PKEY_PARAM_PRIV_KEY));
  ERR_clear_error();
}

// ---- refusals ----

// Groups the two ends do not share: the server ends the handshake with
// handshake_failure and the client reads it.
struct Mismatch {
  // Used as the whole test name, so it must be unique in the table and free of hyphens.
  const char* label;
  const char* client_groups;
  // Picks the client's endpoint only; the server always runs on vorn_.
  bool client_vorn;
  const char* server_groups;
  const char* needs;  // the vornprovider group the case needs
};
// The two lists of a row must have no group in common, or the server could ask the client to retry
// with the shared one and the handshake would succeed. X25519MLKEM768 against ML-KEM-768 counts as
// disjoint: a hybrid is a group of its own, although it contains that level.
constexpr Mismatch kMismatches[] = {
    {"VornLevels", "ML-KEM-768", true, "ML-KEM-512", "ML-KEM-512"},
    {"ClassicalClient", "X25519", false, "ML-KEM-768", "ML-KEM-768"},
    {"VornOnlyGroupClient", "ML-KEM-1024", true, "X25519:P-256", "ML-KEM-1024"},
    {"HybridVsItsLevel", "X25519MLKEM768", true, "ML-KEM-768", "ML-KEM-768"},
};

class TlsGroupMismatch : public Tls, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(TlsGroupMismatch, FailsWithHandshakeFailure) {
  const Mismatch& m = GetParam();
  if (!vorn_->vorn_offers_group(m.needs)) GTEST_SKIP() << "vornprovider does not offer the group " << m.needs << " yet";
  SslCtxPtr server = group_server(*vorn_, m.server_groups);
  SslCtxPtr client = group_client(m.client_vorn ? *vorn_ : *plain_, m.client_groups);
  ASSERT_TRUE(server && client);
  Connection conn(server.get(), client.get());
  EXPECT_FALSE(conn.handshake());
  // The alert is checked at both ends: that the server raised it, and that it crossed the
  // connection so the client learned the reason.
  EXPECT_EQ(conn.server_alerts().sent, kHandshakeFailure);
  EXPECT_EQ(conn.client_alerts().received, kHandshakeFailure);
}

INSTANTIATE_TEST_SUITE_P(Groups, TlsGroupMismatch, ::testing::ValuesIn(kMismatches),
                         [](const auto& p) { return std::string(p.param.label); });

// The server holds only an ML-DSA-44 key and the client accepts only ML-DSA-65, so the server has
// no signature it may use. Both algorithms must be offered by the provider, otherwise the failure
// could have another cause.
TEST_F(Tls, SignatureAlgorithmNotOfferedByClientFails) {
  for (const char* s : {"ML-DSA-44", "ML-DSA-65"})
    if (!vorn_->vorn_offers_sigalg(s)) GTEST_SKIP() << "vornprovider does not offer " << s << " yet";
  Credentials c;
  std::string skip;
  if (!make_credentials(*vorn_, "ML-DSA-44", c, skip)) GTEST_SKIP() << skip;
  SslCtxPtr server = vorn_->server_ctx();
  SslCtxPtr client = vorn_->client_ctx();
  ASSERT_TRUE(server && client);
  ASSERT_TRUE(use_credentials(server.get(), c.key.get(), c.cert.get()));
  ASSERT_TRUE(trust(client.get(), c.ca.get()));
  ASSERT_EQ(SSL_CTX_set1_sigalgs_list(client.get(), "ML-DSA-65"), 1);
  Connection conn(server.get(), client.get());
  EXPECT_FALSE(conn.handshake());
  EXPECT_EQ(conn.server_alerts().sent, kHandshakeFailure);
  EXPECT_EQ(conn.client_alerts().received, kHandshakeFailure);
}

// A key share altered on the way. The server checks the client's ML-KEM
// encapsulation key and refuses one with a coefficient of q or more; an
// altered ciphertext decapsulates (implicitly rejected) to another secret,
// so the client cannot read the server's first encrypted record.
class TlsTamper : public Tls, public ::testing::WithParamInterface<const char*> {};

TEST_P(TlsTamper, ClientShareWithCoefficientOutOfRangeIsRefused) {
  const char* g = GetParam();
  if (!vorn_->vorn_offers_group(g)) GTEST_SKIP() << "vornprovider does not offer the group " << g << " yet";
  SslCtxPtr server = group_server(*vorn_, g);
  SslCtxPtr client = group_client(*vorn_, g);
  ASSERT_TRUE(server && client);
  Connection conn(server.get(), client.get());
  bool altered = false;
  // The callback changes only the first flight towards the server, the one with the ClientHello,
  // and hands every other flight on untouched.
  EXPECT_FALSE(conn.handshake([&](bool to_server, int flight, Bytes& data) {
    size_t off = 0, len = 0;
    if (!to_server || flight != 0 || !find_key_share(data, true, off, len) || len < 2) return;
    // ML-KEM packs two 12-bit coefficients into three bytes, low bits first: the first is byte 0
    // plus the low four bits of byte 1 times 256, here 255 + 15 * 256 = 4095, above q = 3329. The
    // OR leaves the upper half of byte 1, which belongs to the second coefficient, as it was.
    data[off] = 0xFF;  // first coefficient := 0xFFF = 4095
    data[off + 1] |= 0x0F;
    altered = true;
  }));
  // Guards against a false pass: had the key share not been found, the handshake would have failed
  // for some other reason or not at all.
  EXPECT_TRUE(altered);
  EXPECT_EQ(conn.server_alerts().sent, kIllegalParameter);
  EXPECT_EQ(conn.client_alerts().received, kIllegalParameter);
  EXPECT_FALSE(SSL_is_init_finished(conn.client()));
}

TEST_P(TlsTamper, AlteredCiphertextIsRefused) {
  const char* g = GetParam();
  if (!vorn_->vorn_offers_group(g)) GTEST_SKIP() << "vornprovider does not offer the group " << g << " yet";
  SslCtxPtr server = group_server(*vorn_, g);
  SslCtxPtr client = group_client(*vorn_, g);
  ASSERT_TRUE(server && client);
  Connection conn(server.get(), client.get());
  bool altered = false;
  EXPECT_FALSE(conn.handshake([&](bool to_server, int flight, Bytes& data) {
    size_t off = 0, len = 0;
    // The first flight towards the client begins with the ServerHello, whose key share is the
    // ciphertext in these groups.
    if (to_server || flight != 0 || !find_key_share(data, false, off, len)) return;
    // One bit in the middle is flipped, for ML-KEM-768 in byte 544 of 1088. The length stays
    // right, so the message still parses and the change shows only in the shared secret.
    data[off + len / 2] ^= 0x01;
    altered = true;
  }));
  EXPECT_TRUE(altered);
  // Decapsulation reports no error of its own, so the first sign is a record that fails to
  // decrypt. That is why the alert is bad_record_mac and comes from the client.
  EXPECT_EQ(conn.client_alerts().sent, kBadRecordMac);
  EXPECT_EQ(conn.server_alerts().received, kBadRecordMac);
}

// Pure ML-KEM groups only: their client share starts with the encapsulation key. A hybrid share
// may start with the classical half, as SecP256r1MLKEM768's does, and the altered bytes would then
// hit the wrong part.
INSTANTIATE_TEST_SUITE_P(MlKem, TlsTamper, ::testing::Values("ML-KEM-512", "ML-KEM-768", "ML-KEM-1024"),
                         [](const auto& p) { return test_name(p.param); });

// A server certificate whose signature was made by another key of the same
// type: the client's chain check fails and it ends the handshake with
// decrypt_error.
class TlsForgedCert : public Tls, public ::testing::WithParamInterface<const char*> {};

TEST_P(TlsForgedCert, CertificateSignedByAnotherKeyIsRefused) {
  const char* s = GetParam();
  if (!vorn_->vorn_offers_sigalg(s)) GTEST_SKIP() << "vornprovider does not offer the signature algorithm " << s << " yet";
  Credentials c;
  std::string skip;
  if (!make_credentials(*vorn_, s, c, skip)) GTEST_SKIP() << skip;
  PkeyPtr other = generate(vorn_->lib(), s, vorn_->propq());
  ASSERT_TRUE(other);
  // Only the signature differs from the good certificate. Names, serial number, extensions and
  // public key stay the same, so no other chain check can be the one that fails.
  X509Ptr forged = resign(*vorn_, c, other.get());
  ASSERT_TRUE(forged);
  SslCtxPtr server = vorn_->server_ctx();
  SslCtxPtr client = vorn_->client_ctx();
  ASSERT_TRUE(server && client);
  // Loading still works, because the forged certificate carries c.key's public half and the
  // private key check compares only those two.
  ASSERT_TRUE(use_credentials(server.get(), c.key.get(), forged.get()));
  ASSERT_TRUE(trust(client.get(), c.ca.get()));
  Connection conn(server.get(), client.get());
  EXPECT_FALSE(conn.handshake());
  // Pins the cause: the issuer was found and its key did not verify the signature. An unknown
  // issuer or a wrong host name would give a different code.
  EXPECT_EQ(SSL_get_verify_result(conn.client()), X509_V_ERR_CERT_SIGNATURE_FAILURE);
  EXPECT_EQ(conn.client_alerts().sent, kDecryptError);
  EXPECT_EQ(conn.server_alerts().received, kDecryptError);
}

// One pure ML-DSA, one composite name and one SLH-DSA algorithm, each taking its own signature
// check through the chain.
INSTANTIATE_TEST_SUITE_P(OnePerFamily, TlsForgedCert,
                         ::testing::Values("ML-DSA-65", "p256_mldsa44", "SLH-DSA-SHAKE-128f"),
                         [](const auto& p) { return test_name(p.param); });

}  // namespace
}  // namespace vorn::provtest
