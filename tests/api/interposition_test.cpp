// A program that defines names the library also exports (randombytes, the
// SHA-2/SHA-3 functions, the Keccak permutation, engine entry points) must not
// change what the library computes: the library binds its own calls to its
// own definitions. This binary links the shared library and defines those
// names as a constant "random" source and as hash functions that do nothing;
// every result is then checked against OpenSSL.
#include <openssl/evp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "ossl/holders.h"
#include "vorn/kem.h"
#include "vorn/mldsa.h"
#include "vorn/platform.h"
#include "vorn/sha2.h"
#include "vorn/sha3.h"
#include "vorn/slhdsa.h"

namespace {
std::atomic<int> g_foreign_calls{0};
void called() { g_foreign_calls.fetch_add(1); }
}  // namespace

// The interposers. randombytes is the known-answer generator's constant
// source; the others would corrupt every hash the library computes.
extern "C" {
int randombytes(uint8_t* buf, size_t len) {
  called();
  std::memset(buf, 0, len);
  return 0;
}
int VORN_KEM_randombytes(uint8_t* buf, size_t len) { return randombytes(buf, len); }
int VORN_MLDSA_randombytes(uint8_t* buf, size_t len) { return randombytes(buf, len); }
int VORN_SLHDSA_randombytes(uint8_t* buf, size_t len) { return randombytes(buf, len); }
void sha3_init(sha3_ctx*, size_t) { called(); }
void sha3_update(sha3_ctx*, const uint8_t*, size_t) { called(); }
void sha3_final(sha3_ctx*, uint8_t*) { called(); }
void shake_out(sha3_ctx*, uint8_t*, size_t) { called(); }
void keccak_f1600(void*) { called(); }
void sha2_256_init(sha2_256_ctx*) { called(); }
void sha2_256_update(sha2_256_ctx*, const uint8_t*, size_t) { called(); }
void sha2_256_compress(sha2_256_ctx*) { called(); }
void sha2_256(uint8_t*, const uint8_t*, size_t) { called(); }
void sha2_512_init(sha2_512_ctx*) { called(); }
void sha2_512_update(sha2_512_ctx*, const uint8_t*, size_t) { called(); }
void sha2_512_compress(sha2_512_ctx*) { called(); }
void sha2_512(uint8_t*, const uint8_t*, size_t) { called(); }
size_t slh_sign(uint8_t*, const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*, const uint8_t*,
                const slh_param*) {
  called();
  return 0;
}
int slh_verify(const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*,
               const slh_param*) {
  called();
  return 1;
}
// Engine entry points of the portable builds and their Keccak layer.
void mlkem_ref_sha3_256(uint8_t*, const uint8_t*, size_t) { called(); }
int mlkem_ref768_keypair(uint8_t*, uint8_t*) {
  called();
  return 0;
}
void mldsa_ref_shake256(uint8_t*, size_t, const uint8_t*, size_t) { called(); }
int mldsa_ref65_signature(uint8_t*, size_t* siglen, const uint8_t*, size_t, const uint8_t*, size_t,
                          const uint8_t*) {
  called();
  *siglen = VORN_MLDSA_65_SIGNATURE_BYTES;
  return 0;
}
}

namespace {

using Bytes = std::vector<uint8_t>;
using vorn::ossl::MdCtxPtr;
using vorn::ossl::PkeyCtxPtr;
using vorn::ossl::PkeyPtr;

PkeyPtr public_key(const char* alg, const Bytes& pk) {
  return PkeyPtr(EVP_PKEY_new_raw_public_key_ex(nullptr, alg, nullptr, pk.data(), pk.size()));
}

// OpenSSL's verdict on a pure signature with an empty context.
bool openssl_verifies(const char* alg, const Bytes& pk, const Bytes& sig, const Bytes& msg) {
  PkeyPtr key = public_key(alg, pk);
  MdCtxPtr md(EVP_MD_CTX_new());
  if (!key || !md || EVP_DigestVerifyInit_ex(md.get(), nullptr, nullptr, nullptr, nullptr, key.get(), nullptr) != 1)
    return false;
  return EVP_DigestVerify(md.get(), sig.data(), sig.size(), msg.data(), msg.size()) == 1;
}

class Interposition : public ::testing::Test {
 protected:
  void SetUp() override { g_foreign_calls = 0; }
  void TearDown() override { EXPECT_EQ(g_foreign_calls.load(), 0) << "the library called a foreign definition"; }
  const Bytes msg_ = Bytes(100, 0x5a);
};

TEST_F(Interposition, MlKemKeysAndSecretsComeFromTheLibrary) {
  const size_t pklen = VORN_KEM_get_public_key_size(3), sklen = VORN_KEM_get_secret_key_size(3);
  Bytes pk1(pklen), sk1(sklen), pk2(pklen), sk2(sklen);
  ASSERT_EQ(VORN_KEM_keypair_generate(3, pk1.data(), sk1.data()), 0);
  ASSERT_EQ(VORN_KEM_keypair_generate(3, pk2.data(), sk2.data()), 0);
  EXPECT_NE(sk1, sk2);

  // OpenSSL encapsulates to our key; we must decapsulate the same secret.
  PkeyPtr key = public_key("ML-KEM-768", pk1);
  ASSERT_TRUE(key);
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  ASSERT_TRUE(ctx && EVP_PKEY_encapsulate_init(ctx.get(), nullptr) == 1);
  Bytes ct(VORN_KEM_get_ciphertext_size(3)), theirs(32), ours(32);
  size_t ctlen = ct.size(), sslen = theirs.size();
  ASSERT_EQ(EVP_PKEY_encapsulate(ctx.get(), ct.data(), &ctlen, theirs.data(), &sslen), 1);
  ASSERT_EQ(VORN_KEM_decapsulate(3, ours.data(), ct.data(), sk1.data()), 0);
  EXPECT_EQ(ours, theirs);

  // Two encapsulations of ours to the same key differ.
  Bytes ct1(ct.size()), ct2(ct.size()), ss1(32), ss2(32);
  ASSERT_EQ(VORN_KEM_encapsulate(3, ct1.data(), ss1.data(), pk1.data()), 0);
  ASSERT_EQ(VORN_KEM_encapsulate(3, ct2.data(), ss2.data(), pk1.data()), 0);
  EXPECT_NE(ss1, ss2);
}

TEST_F(Interposition, MlDsaKeysAndSignaturesComeFromTheLibrary) {
  Bytes pk1(VORN_MLDSA_65_PUBLIC_KEY_BYTES), sk1(VORN_MLDSA_65_SECRET_KEY_BYTES);
  Bytes pk2(pk1.size()), sk2(sk1.size());
  ASSERT_EQ(VORN_MLDSA_ML_DSA_65_keypair(pk1.data(), sk1.data()), 0);
  ASSERT_EQ(VORN_MLDSA_ML_DSA_65_keypair(pk2.data(), sk2.data()), 0);
  EXPECT_NE(sk1, sk2);
  Bytes sig(VORN_MLDSA_65_SIGNATURE_BYTES);
  size_t siglen = sig.size();
  ASSERT_EQ(VORN_MLDSA_ML_DSA_65_sign(sig.data(), &siglen, msg_.data(), msg_.size(), sk1.data()), 0);
  sig.resize(siglen);
  EXPECT_TRUE(openssl_verifies("ML-DSA-65", pk1, sig, msg_));
}

TEST_F(Interposition, SlhDsaKeysAndSignaturesComeFromTheLibrary) {
  VORN_SLHDSA* obj = VORN_SLHDSA_new("SLH-DSA-SHA2-128f");
  ASSERT_NE(obj, nullptr);
  Bytes pk1(obj->public_key_size), sk1(obj->secret_key_size), pk2(pk1.size()), sk2(sk1.size());
  ASSERT_EQ(VORN_SLHDSA_keypair(obj, pk1.data(), sk1.data()), 0);
  ASSERT_EQ(VORN_SLHDSA_keypair(obj, pk2.data(), sk2.data()), 0);
  EXPECT_NE(sk1, sk2);
  Bytes sig(obj->signature_size);
  size_t siglen = sig.size();
  ASSERT_EQ(VORN_SLHDSA_sign(obj, sig.data(), &siglen, msg_.data(), msg_.size(), sk1.data()), 0);
  sig.resize(siglen);
  EXPECT_TRUE(openssl_verifies("SLH-DSA-SHA2-128f", pk1, sig, msg_));
  VORN_SLHDSA_free(obj);

  // The SHAKE sets go through the stand-alone SHA-3.
  obj = VORN_SLHDSA_new("SLH-DSA-SHAKE-128f");
  ASSERT_NE(obj, nullptr);
  Bytes pk3(obj->public_key_size), sk3(obj->secret_key_size), sig3(obj->signature_size);
  ASSERT_EQ(VORN_SLHDSA_keypair(obj, pk3.data(), sk3.data()), 0);
  siglen = sig3.size();
  ASSERT_EQ(VORN_SLHDSA_sign(obj, sig3.data(), &siglen, msg_.data(), msg_.size(), sk3.data()), 0);
  EXPECT_TRUE(openssl_verifies("SLH-DSA-SHAKE-128f", pk3, sig3, msg_));
  VORN_SLHDSA_free(obj);
}

}  // namespace
