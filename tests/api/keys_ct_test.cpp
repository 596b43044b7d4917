// Private keys through the containers under valgrind memcheck: the secret
// bytes (seed, expanded key, and their base64 text) are marked undefined,
// so any branch or table index on them is reported. Outside valgrind these
// are plain round trips.
#include <gtest/gtest.h>

#include <string>

#include "api/keys_fixtures.h"
#include "platform/ct_check.h"
#include "vorn/keys.h"

namespace {

using vorn::test::Bytes;
using vorn::test::cat;

TEST(KeysConstantTime, MldsaSeedAndKeyThroughDerAndPem) {
  auto f = vorn::test::mldsa_fixtures()[0];
  Bytes seed_sk = cat(f.seed, f.sk);

  Bytes der(8192);
  size_t len = der.size();
  vorn::ct::poison(seed_sk.data(), seed_sk.size());
  ASSERT_EQ(VORN_MLDSA_export_private_key_der_format(seed_sk.data(), seed_sk.size(), der.data(), &len, 1), 0);
  der.resize(len);

  std::string pem(12000, '\0');
  size_t plen = pem.size();
  ASSERT_EQ(VORN_MLDSA_export_private_key_pem_format(seed_sk.data(), seed_sk.size(), pem.data(), &plen, 1), 0);
  pem.resize(plen);
  vorn::ct::declassify(der.data(), der.size());
  vorn::ct::declassify(pem.data(), pem.size());
  vorn::ct::declassify(seed_sk.data(), seed_sk.size());

  // Import: only the key material inside the container is secret.
  const size_t key_at = der.size() - f.sk.size() - 4 - f.seed.size();
  vorn::ct::poison(der.data() + key_at, der.size() - key_at);
  Bytes key(8192), pub(4096);
  size_t klen = key.size(), publen = pub.size();
  ASSERT_EQ(VORN_MLDSA_import_private_key_der_format(der.data(), der.size(), key.data(), &klen, pub.data(), &publen),
            0);
  vorn::ct::declassify(key.data(), key.size());
  vorn::ct::declassify(pub.data(), pub.size());
  EXPECT_EQ(Bytes(key.begin(), key.begin() + klen), f.sk);
  EXPECT_EQ(Bytes(pub.begin(), pub.begin() + publen), f.pk);

  // PEM import: the whole base64 body is secret.
  const size_t body = std::string("-----BEGIN PRIVATE KEY-----\n").size();
  const size_t tail = std::string("-----END PRIVATE KEY-----\n").size();
  vorn::ct::poison(pem.data() + body, pem.size() - body - tail);
  klen = key.size();
  ASSERT_EQ(VORN_MLDSA_import_private_key_pem(pem.c_str(), key.data(), &klen), 0);
  vorn::ct::declassify(key.data(), key.size());
  vorn::ct::declassify(pem.data(), pem.size());
  EXPECT_EQ(Bytes(key.begin(), key.begin() + klen), f.sk);
}

TEST(KeysConstantTime, SlhdsaKeyThroughPem) {
  auto f = vorn::test::slhdsa_fixtures()[11];
  Bytes sk = f.sk;
  std::string pem(1000, '\0');
  size_t plen = pem.size();
  vorn::ct::poison(sk.data(), sk.size());
  ASSERT_EQ(VORN_SLHDSA_export_private_key_pem(f.id, sk.data(), sk.size(), pem.data(), &plen), 0);
  pem.resize(plen);
  vorn::ct::declassify(pem.data(), pem.size());

  const size_t body = std::string("-----BEGIN PRIVATE KEY-----\n").size();
  const size_t tail = std::string("-----END PRIVATE KEY-----\n").size();
  vorn::ct::poison(pem.data() + body, pem.size() - body - tail);
  Bytes key(128);
  size_t klen = key.size();
  int set = 0;
  ASSERT_EQ(VORN_SLHDSA_import_private_key_pem(&set, pem.c_str(), key.data(), &klen), 0);
  vorn::ct::declassify(key.data(), key.size());
  EXPECT_EQ(key, f.sk);
  EXPECT_EQ(set, f.id);
}

}  // namespace
