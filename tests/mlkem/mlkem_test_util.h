#pragma once
// Shared pieces of the ML-KEM tests: the engine builds as a table (every
// build the library carries that this processor runs: portable, and AVX2 or
// NEON), so every suite over the table covers every backend; and OpenSSL
// 3.5's ML-KEM (EVP) as the independent oracle.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>
#include <string>
#include <vector>

#include "api/kem_engine.h"
#include "mlkem/mlkem.h"
#include "common/hex.h"
#include "ossl/holders.h"
#include "platform/services.h"

namespace vorn::test {

struct MlKemBuild {
  const char* backend;  // "ref", "avx2", "neon"
  const char* name;     // "ML-KEM-768"
  int level;            // 1, 3, 5
  int k;
  size_t pk_bytes, sk_bytes, ct_bytes;
  int (*keypair_derand)(uint8_t*, uint8_t*, const uint8_t*);
  int (*keypair)(uint8_t*, uint8_t*);
  int (*enc_derand)(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*);
  int (*enc)(uint8_t*, uint8_t*, const uint8_t*);
  int (*dec)(uint8_t*, const uint8_t*, const uint8_t*);
  int (*check_pk)(const uint8_t*);
  int (*check_sk)(const uint8_t*);
  // Expanded keys: expanded_bytes() bytes, 32-byte aligned.
  size_t (*expanded_bytes)();
  // Writes the form into storage the caller provides, which must hold expanded_bytes() bytes at
  // the stated alignment.
  int (*expand_sk)(void*, const uint8_t*);
  int (*keypair_expanded_derand)(uint8_t*, uint8_t*, const uint8_t*, void*);
};

// The library's own table of builds, less those this processor cannot run.
inline const std::vector<MlKemBuild>& mlkem_builds() {
  static const std::vector<MlKemBuild> builds = [] {
    std::vector<MlKemBuild> v;
    const auto label = [](platform::Backend b) {
      return b == platform::Backend::kPortable ? "ref" : b == platform::Backend::kAvx2 ? "avx2" : "neon";
    };
    for (const api::KemBuild& b : api::kem_builds()) {
      if (b.backend != platform::Backend::kPortable && b.backend != platform::cpu_backend()) continue;
      for (int i = 0; i < 3; i++) {
        const api::KemLevel& l = api::kKemLevels[i];
        const api::KemEngine& e = b.level[i];
        v.push_back(MlKemBuild{label(b.backend), l.name, l.level, l.k, l.pk_bytes, l.sk_bytes,
                               l.ct_bytes, e.keypair_derand, e.keypair, e.enc_derand, e.enc, e.dec, e.check_pk,
                               e.check_sk, e.expanded_bytes, e.expand_sk, e.keypair_expanded_derand});
      }
    }
    return v;
  }();
  return builds;
}

// Every build (one per backend) of a parameter set.
inline std::vector<const MlKemBuild*> builds_by_name(const std::string& name) {
  std::vector<const MlKemBuild*> out;
  for (auto& b : mlkem_builds())
    if (name == b.name) out.push_back(&b);
  // Throws on a name that matches nothing, because an empty list would let a caller's loop pass
  // without testing anything.
  if (out.empty()) throw std::invalid_argument("unknown parameter set " + name);
  return out;
}

// Parameterised suites name their instances after the set and backend.
inline std::string build_param_name(const ::testing::TestParamInfo<MlKemBuild>& info) {
  // gtest allows no hyphen in instance names, so ML-KEM-768 on ref becomes ML_KEM_768_ref. The
  // backend suffix keeps names unique when a set has two builds.
  std::string s = std::string(info.param.name) + "_" + info.param.backend;
  for (auto& c : s)
    if (c == '-') c = '_';
  return s;
}

struct KeyPair {
  Bytes pk, sk;
};

// The seed's length is not checked here, and the engine receives just a pointer, so callers must
// pass 64 bytes.
inline KeyPair keypair_from_seed(const MlKemBuild& b, const Bytes& seed) {
  KeyPair kp{Bytes(b.pk_bytes), Bytes(b.sk_bytes)};
  EXPECT_EQ(b.keypair_derand(kp.pk.data(), kp.sk.data(), seed.data()), 0);
  return kp;
}

// ---- OpenSSL oracle ----

using ossl::PkeyCtxPtr;
using ossl::PkeyPtr;

// Key pair from the 64-byte seed d || z.
inline PkeyPtr ossl_keygen(const char* alg, const Bytes& seed) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, alg, nullptr));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1) return nullptr;
  // OSSL_PARAM has no const form for input data, hence the cast. The seed has to be set after
  // keygen_init and before generate, otherwise OpenSSL would pick a random one.
  OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_ML_KEM_SEED,
                                                           const_cast<uint8_t*>(seed.data()), seed.size()),
                         OSSL_PARAM_construct_end()};
  if (EVP_PKEY_CTX_set_params(ctx.get(), params) != 1) return nullptr;
  EVP_PKEY* pkey = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &pkey) != 1) return nullptr;
  return PkeyPtr(pkey);
}

inline Bytes ossl_key_bytes(EVP_PKEY* pkey, const char* param) {
  size_t len = 0;
  // The first call, with no buffer, asks for the length; the second fills the buffer. An empty
  // result means that either call failed.
  if (EVP_PKEY_get_octet_string_param(pkey, param, nullptr, 0, &len) != 1) return {};
  Bytes out(len);
  if (EVP_PKEY_get_octet_string_param(pkey, param, out.data(), out.size(), &len) != 1) return {};
  out.resize(len);
  return out;
}

// Imports a raw encapsulation ("pub") or decapsulation ("priv") key.
inline PkeyPtr ossl_import(const char* alg, const char* param, const Bytes& key) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, alg, nullptr));
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(param, const_cast<uint8_t*>(key.data()), key.size()),
      OSSL_PARAM_construct_end()};
  EVP_PKEY* pkey = nullptr;
  // Compares the text of the parameter name, not the pointer. A private key is imported as a key
  // pair because ML-KEM's decapsulation key includes the public part, so the result can
  // encapsulate as well.
  const int selection = std::string(param) == OSSL_PKEY_PARAM_PRIV_KEY ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
  if (EVP_PKEY_fromdata(ctx.get(), &pkey, selection, params) != 1) return nullptr;
  return PkeyPtr(pkey);
}

// Encapsulation with fixed coins m ("ikme"); false when OpenSSL refuses.
inline bool ossl_encaps(EVP_PKEY* pkey, const Bytes& m, Bytes& ct, Bytes& ss) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_KEM_PARAM_IKME, const_cast<uint8_t*>(m.data()), m.size()),
      OSSL_PARAM_construct_end()};
  if (!ctx || EVP_PKEY_encapsulate_init(ctx.get(), params) != 1) return false;
  size_t ctlen = 0, sslen = 0;
  // The call without buffers reports the sizes. The real call then reads them as capacities and
  // overwrites them with the lengths written, which is why the vectors are resized twice.
  if (EVP_PKEY_encapsulate(ctx.get(), nullptr, &ctlen, nullptr, &sslen) != 1) return false;
  ct.resize(ctlen);
  ss.resize(sslen);
  if (EVP_PKEY_encapsulate(ctx.get(), ct.data(), &ctlen, ss.data(), &sslen) != 1) return false;
  ct.resize(ctlen);
  ss.resize(sslen);
  return true;
}

// A corrupted ciphertext of the right length still returns true, with the implicit-rejection key
// in ss. False means that OpenSSL refused the operation.
inline bool ossl_decaps(EVP_PKEY* pkey, const Bytes& ct, Bytes& ss) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
  if (!ctx || EVP_PKEY_decapsulate_init(ctx.get(), nullptr) != 1) return false;
  size_t sslen = 0;
  if (EVP_PKEY_decapsulate(ctx.get(), nullptr, &sslen, ct.data(), ct.size()) != 1) return false;
  ss.resize(sslen);
  if (EVP_PKEY_decapsulate(ctx.get(), ss.data(), &sslen, ct.data(), ct.size()) != 1) return false;
  ss.resize(sslen);
  return true;
}

// SHAKE256 / SHAKE128 through OpenSSL, for the rejection key and samplers.
inline Bytes ossl_shake(const char* alg, const Bytes& in, size_t outlen) {
  Bytes out(outlen);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_MD* md = EVP_MD_fetch(nullptr, alg, nullptr);
  // The chain stops at the first failure, and both objects are then freed on the one path below,
  // where OpenSSL accepts null.
  bool ok = ctx && md && EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
            EVP_DigestUpdate(ctx, in.data(), in.size()) == 1 && EVP_DigestFinalXOF(ctx, out.data(), outlen) == 1;
  EVP_MD_free(md);
  EVP_MD_CTX_free(ctx);
  // The function returns a value, so it records a test failure and still hands back a buffer of
  // the requested length.
  if (!ok) ADD_FAILURE() << "OpenSSL " << alg << " failed";
  return out;
}

// Joins seed halves that are stored separately, such as d and z, in the order given.
inline Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes r = a;
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

}  // namespace vorn::test
