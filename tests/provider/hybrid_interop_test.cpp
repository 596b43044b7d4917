// The IETF hybrid groups against OpenSSL's own implementations in one
// process, both ways round, on the roads a TLS 1.3 handshake takes: the
// client generates and sends its encoded public key, the server makes a key
// by parameter generation, sets the share, encapsulates; the client
// decapsulates. And shared keys used from several threads at once.
#include <gtest/gtest.h>

#include <openssl/obj_mac.h>

#include <atomic>
#include <thread>
#include <vector>

#include "hybrid_groups.h"
#include "provider_suite.h"

namespace vorn::provtest {
namespace {

constexpr const char* kIetfGroups[] = {"X25519MLKEM768", "SecP256r1MLKEM768", "SecP384r1MLKEM1024"};

class HybridIetf : public ProviderSuite<::testing::TestWithParam<const char*>, true> {
 protected:
  // OpenSSL's hybrids fetch their ML-KEM half without naming a provider;
  // with the default provider loaded first they run entirely on OpenSSL's
  // own code, which is what this test compares against.
  const HybridGroup& g() const { return hybrid_group(GetParam()); }
};

TEST_P(HybridIetf, TlsRoadCrossesOpenSslsOwnHybridBothWays) {
  ASSERT_TRUE(g().row->ietf);
  for (const auto& [client, server] : {std::pair{kVorn, kDefault}, std::pair{kDefault, kVorn}}) {
    SCOPED_TRACE(client);
    auto client_key = generate(lib(), g().name, client);
    ASSERT_TRUE(client_key);
    const Bytes share = encoded_public(client_key.get());
    ASSERT_EQ(share.size(), g().pub);
    auto server_key = from_share(lib(), g().name, server, share);
    ASSERT_TRUE(server_key);
    for (int i = 0; i < 3; i++) {
      auto enc = encapsulate(lib(), server_key.get(), server);
      ASSERT_TRUE(enc);
      EXPECT_EQ(enc->ct.size(), g().ct);
      EXPECT_EQ(enc->ss.size(), g().ss);
      EXPECT_EQ(decapsulate(lib(), client_key.get(), client, enc->ct), enc->ss);
    }
  }
}

// A key pair moves between the providers through export and import (what
// OpenSSL does when a key of one provider meets an operation of the other)
// and still decapsulates what was made for it.
// OpenSSL 3.5's own EC hybrids can neither export nor import an EC private
// key through parameters, so only the X25519 group moves both ways.
TEST_P(HybridIetf, KeyPairsMoveBetweenProvidersByExportAndImport) {
  if (g().row->classical_nid != NID_X25519) GTEST_SKIP() << "OpenSSL cannot move its EC hybrid private keys";
  for (const auto& [from, to] : {std::pair{kVorn, kDefault}, std::pair{kDefault, kVorn}}) {
    SCOPED_TRACE(from);
    auto key = generate(lib(), g().name, from);
    ASSERT_TRUE(key);
    auto enc = encapsulate(lib(), key.get(), from);
    ASSERT_TRUE(enc);
    OSSL_PARAM* params = nullptr;
    ASSERT_EQ(EVP_PKEY_todata(key.get(), EVP_PKEY_KEYPAIR, &params), 1);
    auto moved = from_params(lib(), g().name, to, EVP_PKEY_KEYPAIR, params);
    OSSL_PARAM_free(params);
    ASSERT_TRUE(moved);
    EXPECT_EQ(encoded_public(moved.get()), encoded_public(key.get()));
    EXPECT_EQ(decapsulate(lib(), moved.get(), to, enc->ct), enc->ss);
  }
}

// Loaded the other way round, OpenSSL's hybrids pick up our ML-KEM for
// their ML-KEM half; they must keep working, with each other and with ours.
TEST_P(HybridIetf, OpenSslsHybridsStillWorkWithVornLoadedFirst) {
  ProviderEnv vorn_first;
  ASSERT_TRUE(vorn_first.ok());
  OSSL_LIB_CTX* l = vorn_first.libctx();
  for (const auto& [client, server] :
       {std::pair{kDefault, kDefault}, std::pair{kVorn, kDefault}, std::pair{kDefault, kVorn}}) {
    SCOPED_TRACE(std::string(client) + " -> " + server);
    auto client_key = generate(l, g().name, client);
    ASSERT_TRUE(client_key);
    auto server_key = from_share(l, g().name, server, encoded_public(client_key.get()));
    ASSERT_TRUE(server_key);
    auto enc = encapsulate(l, server_key.get(), server);
    ASSERT_TRUE(enc);
    EXPECT_EQ(decapsulate(l, client_key.get(), client, enc->ct), enc->ss);
  }
}

INSTANTIATE_TEST_SUITE_P(Ietf, HybridIetf, ::testing::ValuesIn(kIetfGroups),
                         [](const auto& p) { return std::string(p.param); });

// One complete key and one public key (the server's, from the share), each
// used by four threads at once; run under ThreadSanitizer by the `threads`
// label.
class HybridKemThreads : public HybridIetf {};

TEST_P(HybridKemThreads, FourThreadsShareOneKey) {
  auto key = generate(lib(), g().name, kVorn);
  ASSERT_TRUE(key);
  const Bytes share = encoded_public(key.get());
  auto server = from_share(lib(), g().name, kVorn, share);
  ASSERT_TRUE(server);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      for (int i = 0; i < 12; i++) {
        auto enc = encapsulate(lib(), server.get(), kVorn);
        auto ss = enc ? decapsulate(lib(), key.get(), kVorn, enc->ct) : std::nullopt;
        if (!enc || !ss || *ss != enc->ss || encoded_public(key.get()) != share ||
            octets(server.get(), OSSL_PKEY_PARAM_PUB_KEY) != share)
          failures++;
      }
      ERR_clear_error();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ietf, HybridKemThreads, ::testing::ValuesIn(kIetfGroups),
                         [](const auto& p) { return std::string(p.param); });

}  // namespace
}  // namespace vorn::provtest
