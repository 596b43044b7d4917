/*
 * Lets a test compute one ML-DSA result twice, with an engine build and with OpenSSL, and compare
 * the bytes. A test takes a row from the build table, makes keys from a seed, signs or verifies
 * through the row's function pointers, and gives the same inputs to the ossl_ helpers. Engine key
 * generation and signing record a failure themselves, while verify_pure returns the engine's code
 * for the caller to judge. The OpenSSL helpers report trouble as a null pointer, empty bytes or
 * false. The table is built on first use and stays unchanged, so pointers to its rows remain valid
 * for the rest of the run.
 */
#pragma once
// Shared pieces of the ML-DSA tests: the engine builds as a table (the three
// portable builds, the AVX2 builds where this processor runs them and the
// NEON builds on AArch64), so
// every suite over the table covers every backend;
// the cross-implementation vector file, and OpenSSL 3.5's ML-DSA (EVP) as
// the independent oracle.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>
#include <string>
#include <vector>

#include "common/hex.h"
#include "common/vectors.h"
#include "ossl/holders.h"
#include "mldsa/backend_ref.h"
#include "mldsa/dispatch.h"
#include "mldsa/engine.h"
#include "vorn/platform.h"
#if defined(__x86_64__)
#include "mldsa/x86_64/backend_avx2.h"
#include "mldsa/x86_64/mldsa_avx2.h"
#endif
#if defined(__aarch64__)
#include "mldsa/aarch64/backend_neon.h"
#include "mldsa/aarch64/mldsa_neon.h"
#endif

namespace vorn::test {

using SignCoreFn = int (*)(uint8_t*, size_t*, const uint8_t*, size_t, const uint8_t*, size_t, const uint8_t*,
                           const uint8_t*, int, mldsa::SignStats*, int);

// Turns the compile-time constants of a parameter set into run-time values, so one test body can
// size its buffers for any level. It is a plain copyable struct, which lets googletest carry it as
// a test parameter.
struct MlDsaBuild {
  const char* backend;  // "ref", "avx2", "neon"
  const char* name;     // "ML-DSA-65"
  int level;         // 2, 3, 5
  int k, l, omega;
  int32_t gamma1, beta;
  size_t ctilde_bytes, zpoly_bytes;
  size_t pk_bytes, sk_bytes, sig_bytes;
  int max_attempts;
  // These pointers lead to functions exported under a per-build prefix, while sign_core below
  // comes straight from the Engine template and also reports attempt statistics.
  mldsa::LevelImpl impl;  // the build's exported functions
  SignCoreFn sign_core;   // the signer with its test hook
};

// P supplies the sizes and limits, and B selects the engine whose sign_core is stored. The name,
// level, impl and backend text are passed by hand and have to match P and B: leaving out B for an
// AVX2 row would pair the reference signer with AVX2 functions.
template <class P, class B = mldsa::RefBackend>
MlDsaBuild make_build(const char* name, int level, mldsa::LevelImpl impl, const char* backend = "ref") {
  return MlDsaBuild{backend,
                    name,
                    level,
                    P::K,
                    P::L,
                    P::OMEGA,
                    P::GAMMA1,
                    P::BETA,
                    P::CTILDEBYTES,
                    P::POLYZ_PACKEDBYTES,
                    P::PUBLICKEYBYTES,
                    P::SECRETKEYBYTES,
                    P::SIGNATUREBYTES,
                    P::MAX_ATTEMPTS,
                    impl,
                    &mldsa::Engine<P, B>::sign_core};
}

inline const std::vector<MlDsaBuild>& mldsa_builds() {
  // A function-local static is initialised once, even with several threads, and the lambda lets
  // the finished table be const. That matters because builds_by_name hands out addresses of its
  // rows.
  static const std::vector<MlDsaBuild> builds = [] {
    std::vector<MlDsaBuild> v = {
        make_build<mldsa::MlDsa44>("ML-DSA-44", 2, VORN_MLDSA_LEVEL_IMPL(mldsa_ref44_)),
        make_build<mldsa::MlDsa65>("ML-DSA-65", 3, VORN_MLDSA_LEVEL_IMPL(mldsa_ref65_)),
        make_build<mldsa::MlDsa87>("ML-DSA-87", 5, VORN_MLDSA_LEVEL_IMPL(mldsa_ref87_)),
    };
#if defined(__x86_64__)
    // Decided at run time, since AVX2 instructions would fault on a processor that lacks them. An
    // x86-64 table thus has three rows or six.
    if (VORN_MLDSA_has_avx2()) {
      using mldsa::Avx2Backend;
      v.push_back(make_build<mldsa::MlDsa44, Avx2Backend>("ML-DSA-44", 2, VORN_MLDSA_LEVEL_IMPL(mldsa_avx244_), "avx2"));
      v.push_back(make_build<mldsa::MlDsa65, Avx2Backend>("ML-DSA-65", 3, VORN_MLDSA_LEVEL_IMPL(mldsa_avx265_), "avx2"));
      v.push_back(make_build<mldsa::MlDsa87, Avx2Backend>("ML-DSA-87", 5, VORN_MLDSA_LEVEL_IMPL(mldsa_avx287_), "avx2"));
    }
#endif
#if defined(__aarch64__)
    // The NEON builds are in every AArch64 library, chosen or not.
    using mldsa::NeonBackend;
    v.push_back(make_build<mldsa::MlDsa44, NeonBackend>("ML-DSA-44", 2, VORN_MLDSA_LEVEL_IMPL(mldsa_neon44_), "neon"));
    v.push_back(make_build<mldsa::MlDsa65, NeonBackend>("ML-DSA-65", 3, VORN_MLDSA_LEVEL_IMPL(mldsa_neon65_), "neon"));
    v.push_back(make_build<mldsa::MlDsa87, NeonBackend>("ML-DSA-87", 5, VORN_MLDSA_LEVEL_IMPL(mldsa_neon87_), "neon"));
#endif
    return v;
  }();
  return builds;
}

// Every build (one per backend) of a parameter set.
inline std::vector<const MlDsaBuild*> builds_by_name(const std::string& name) {
  std::vector<const MlDsaBuild*> out;
  for (auto& b : mldsa_builds())
    if (name == b.name) out.push_back(&b);
  // An empty result would let a caller's loop run zero times and pass, so an unknown name such as
  // "ML-DSA-66" throws instead.
  if (out.empty()) throw std::invalid_argument("unknown parameter set " + name);
  return out;
}

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// MlDsaBuild. Without it a failing parameter would be printed as raw bytes.
inline void PrintTo(const MlDsaBuild& b, std::ostream* os) { *os << b.name << " " << b.backend; }

// Googletest accepts only letters, digits and underscores in these names and requires them to be
// unique. "ML-DSA-65" on "avx2" becomes "ML_DSA_65_avx2"; the backend part separates rows of the
// same set.
inline std::string build_param_name(const ::testing::TestParamInfo<MlDsaBuild>& info) {
  std::string s = std::string(info.param.name) + "_" + info.param.backend;
  for (auto& c : s)
    if (c == '-') c = '_';
  return s;
}

struct KeyPair {
  Bytes pk, sk;
};

// A pointer that is never NULL, for interfaces that refuse NULL even with
// a zero length.
inline const uint8_t* nz(const Bytes& b) {
  // Static, so the pointer stays valid after the return. It is always paired with a length of
  // zero.
  static const uint8_t dummy = 0;
  return b.empty() ? &dummy : b.data();
}

// The seed must hold 32 bytes, because its length is not passed to the engine. EXPECT is used
// since googletest's ASSERT macros need a function that returns void.
inline KeyPair keypair_from_seed(const MlDsaBuild& b, const Bytes& seed) {
  KeyPair kp{Bytes(b.pk_bytes), Bytes(b.sk_bytes)};
  EXPECT_EQ(b.impl.keypair_internal(kp.pk.data(), kp.sk.data(), seed.data()), 0);
  return kp;
}

// Deterministic-randomness pure signature through the engine.
inline Bytes sign_pure(const MlDsaBuild& b, const Bytes& sk, const Bytes& msg, const Bytes& ctx, const Bytes& rnd) {
  // The prefix of a pure signature: a zero byte, the context length in one byte, then the context.
  // A 17-byte context gives 0x00, 0x11 and 17 more bytes. The length byte limits a context to 255
  // bytes; 256 would wrap to 0.
  Bytes pre{0x00, static_cast<uint8_t>(ctx.size())};
  pre.insert(pre.end(), ctx.begin(), ctx.end());
  Bytes sig(b.sig_bytes);
  size_t siglen = 0;
  // An rnd of 32 zero bytes gives the deterministic signature; other values give the signature for
  // that randomness.
  EXPECT_EQ(b.impl.signature_internal(sig.data(), &siglen, msg.data(), msg.size(), pre.data(), pre.size(),
                                      rnd.data(), sk.data(), 0),
            0);
  EXPECT_EQ(siglen, b.sig_bytes);
  return sig;
}

// Takes the bare context, not the prefix that sign_pure formats. It records no failure of its own,
// so it also serves tests that expect a refusal.
inline int verify_pure(const MlDsaBuild& b, const Bytes& pk, const Bytes& msg, const Bytes& ctx, const Bytes& sig) {
  return b.impl.verify(sig.data(), sig.size(), msg.data(), msg.size(), ctx.data(), ctx.size(), pk.data());
}

// ---- the cross-implementation vectors (one case per line) ----

using CrossCase = KindSetCase;
inline std::vector<CrossCase> load_cross(const std::string& name) { return load_kind_set(name); }

// ---- OpenSSL oracle ----

using ossl::PkeyCtxPtr;
using ossl::PkeyPtr;
using ossl::SignaturePtr;

inline PkeyPtr ossl_keygen_from_seed(const char* alg, const Bytes& seed) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, alg, nullptr));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1) return nullptr;
  // An OSSL_PARAM keeps a pointer to the seed and no copy, so the seed has to outlive the call
  // below. The seed must be set after keygen_init and before generate, or the key would come from
  // fresh randomness.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_ML_DSA_SEED, const_cast<uint8_t*>(seed.data()), seed.size()),
      OSSL_PARAM_construct_end()};
  if (EVP_PKEY_CTX_set_params(ctx.get(), params) != 1) return nullptr;
  EVP_PKEY* pkey = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &pkey) != 1) return nullptr;
  return PkeyPtr(pkey);
}

// len is the room offered and got is the length OpenSSL wrote. The result is cut to got, so a
// value shorter than expected shows up in the comparison, as does the empty result of a failed
// call.
inline Bytes ossl_get_octets(EVP_PKEY* pkey, const char* name, size_t len) {
  Bytes out(len);
  size_t got = 0;
  if (EVP_PKEY_get_octet_string_param(pkey, name, out.data(), out.size(), &got) != 1) return {};
  out.resize(got);
  return out;
}

// A key from our encodings: private (with its public half) or public only.
inline PkeyPtr ossl_key_from(const char* alg, const Bytes* pk, const Bytes* sk) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, alg, nullptr));
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  // Room for both keys and the end marker. n counts the entries used, so the marker directly
  // follows the last key given.
  OSSL_PARAM params[3];
  int n = 0;
  if (pk)
    params[n++] =
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<uint8_t*>(pk->data()), pk->size());
  if (sk)
    params[n++] =
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, const_cast<uint8_t*>(sk->data()), sk->size());
  params[n] = OSSL_PARAM_construct_end();
  EVP_PKEY* pkey = nullptr;
  // The selection has to match the parameters: a key pair when a secret key is given, otherwise a
  // public key alone.
  if (EVP_PKEY_fromdata(ctx.get(), &pkey, sk ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params) != 1) return nullptr;
  return PkeyPtr(pkey);
}

// How OpenSSL should treat the input: the pure encoding with a context,
// the raw message M' (message-encoding 0), or mu.
enum class OsslMode { Pure, Raw, Mu };

// Holds borrowed pointers, so the Bytes behind ctx and rnd must outlive each call that uses the
// options. With neither rnd nor deterministic set, OpenSSL draws its own randomness.
struct OsslSignOpts {
  OsslMode mode = OsslMode::Pure;
  const Bytes* ctx = nullptr;
  const Bytes* rnd = nullptr;  // test-entropy; nullptr with deterministic = zeros
  bool deterministic = false;
};

// The caller owns one and zero because the parameters store their addresses; locals of this
// function would be gone by the time OpenSSL reads them.
inline std::vector<OSSL_PARAM> ossl_sig_params(const OsslSignOpts& o, int* one, int* zero, bool signing) {
  std::vector<OSSL_PARAM> p;
  // A null ctx sends no context parameter at all, while an empty one is sent with length zero and
  // a non-null pointer.
  if (o.ctx)
    p.push_back(OSSL_PARAM_construct_octet_string(OSSL_SIGNATURE_PARAM_CONTEXT_STRING,
                                                  const_cast<uint8_t*>(nz(*o.ctx)), o.ctx->size()));
  if (o.mode == OsslMode::Raw) p.push_back(OSSL_PARAM_construct_int(OSSL_SIGNATURE_PARAM_MESSAGE_ENCODING, zero));
  if (o.mode == OsslMode::Mu) p.push_back(OSSL_PARAM_construct_int(OSSL_SIGNATURE_PARAM_MU, one));
  // Randomness settings are added only for signing, so a test can use one options object to sign
  // and then to verify.
  if (signing && o.rnd)
    p.push_back(OSSL_PARAM_construct_octet_string(OSSL_SIGNATURE_PARAM_TEST_ENTROPY,
                                                  const_cast<uint8_t*>(o.rnd->data()), o.rnd->size()));
  if (signing && o.deterministic) p.push_back(OSSL_PARAM_construct_int(OSSL_SIGNATURE_PARAM_DETERMINISTIC, one));
  // OpenSSL finds the end of the array by this entry, not by a count, so it must come last.
  p.push_back(OSSL_PARAM_construct_end());
  return p;
}

inline Bytes ossl_sign(EVP_PKEY* key, const char* alg, const Bytes& msg, const OsslSignOpts& o) {
  SignaturePtr sa(EVP_SIGNATURE_fetch(nullptr, alg, nullptr));
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  int one = 1, zero = 0;
  auto params = ossl_sig_params(o, &one, &zero, true);
  if (!sa || !ctx || EVP_PKEY_sign_message_init(ctx.get(), sa.get(), params.data()) != 1) return {};
  size_t len = 0;
  // With a null buffer the call only reports the size needed; the second call signs.
  if (EVP_PKEY_sign(ctx.get(), nullptr, &len, nz(msg), msg.size()) != 1) return {};
  Bytes sig(len);
  if (EVP_PKEY_sign(ctx.get(), sig.data(), &len, nz(msg), msg.size()) != 1) return {};
  sig.resize(len);
  return sig;
}

// False covers a failed setup as well as a refused signature.
inline bool ossl_verify(EVP_PKEY* key, const char* alg, const Bytes& msg, const Bytes& sig, const OsslSignOpts& o) {
  SignaturePtr sa(EVP_SIGNATURE_fetch(nullptr, alg, nullptr));
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  int one = 1, zero = 0;
  auto params = ossl_sig_params(o, &one, &zero, false);
  if (!sa || !ctx || EVP_PKEY_verify_message_init(ctx.get(), sa.get(), params.data()) != 1) return false;
  const bool ok = EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), nz(msg), msg.size()) == 1;
  // A refused signature can leave entries in OpenSSL's error queue for this thread, which would
  // otherwise turn up in later, unrelated error reports.
  ERR_clear_error();
  return ok;
}

// mu = SHAKE256(SHAKE256(pk, 64) | M', 64), computed with OpenSSL.
inline Bytes ossl_mu(const Bytes& pk, const Bytes& mprime) {
  auto shake = [](const Bytes& in) {
    Bytes out(64);
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    EVP_DigestInit_ex(c, EVP_shake256(), nullptr);
    EVP_DigestUpdate(c, in.data(), in.size());
    EVP_DigestFinalXOF(c, out.data(), out.size());
    EVP_MD_CTX_free(c);
    return out;
  };
  // Hashing the public key first ties mu to one key, so the same message under another key gives
  // another mu.
  Bytes in = shake(pk);
  in.insert(in.end(), mprime.begin(), mprime.end());
  return shake(in);
}

// Builds the whole pure input: a 5-byte context and a 123-byte message give 2 + 5 + 123 = 130
// bytes. With an empty message the result is the bare prefix that the internal signers take.
inline Bytes pure_mprime(const Bytes& msg, const Bytes& ctx) {
  Bytes m{0x00, static_cast<uint8_t>(ctx.size())};
  m.insert(m.end(), ctx.begin(), ctx.end());
  m.insert(m.end(), msg.begin(), msg.end());
  return m;
}

}  // namespace vorn::test
