/*
 * Holds the table of composite rows, a cache of generated keys and the helpers that check each
 * half of an encoding apart from the composite code. split cuts an encoding at its length prefix
 * and join builds one. The first part goes to classical_public and classical_verifies, which use
 * OpenSSL, and the rest to mldsa_verifies, which calls the ML-DSA library directly.
 */
#include "composite_util.h"

#include <openssl/core_names.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "vorn/mldsa.h"

namespace vorn::provtest {

// An rsa_bits of 0 marks an elliptic-curve row, which names a curve instead. The last three
// numbers are the ML-DSA public key, private key and signature sizes.
const std::vector<CompositeCase>& composite_cases() {
  // ML-DSA-44 is category 2, so its composites sign with SHA-384 too.
  static const std::vector<CompositeCase> cases = {
      {"rsa2048_mldsa44", "ML-DSA-44", "SHA384", 2048, true, nullptr, 1312, 2560, 2420},
      {"rsa2048_pkcs15_mldsa44", "ML-DSA-44", "SHA384", 2048, false, nullptr, 1312, 2560, 2420},
      {"rsa3072_mldsa65", "ML-DSA-65", "SHA384", 3072, true, nullptr, 1952, 4032, 3309},
      {"rsa4096_mldsa65", "ML-DSA-65", "SHA384", 4096, true, nullptr, 1952, 4032, 3309},
      {"p256_mldsa44", "ML-DSA-44", "SHA384", 0, false, "prime256v1", 1312, 2560, 2420},
      {"p384_mldsa65", "ML-DSA-65", "SHA384", 0, false, "secp384r1", 1952, 4032, 3309},
      {"p521_mldsa87", "ML-DSA-87", "SHA512", 0, false, "secp521r1", 2592, 4896, 4627},
      {"bp256_mldsa65", "ML-DSA-65", "SHA384", 0, false, "brainpoolP256r1", 1952, 4032, 3309},
      {"bp384_mldsa87", "ML-DSA-87", "SHA512", 0, false, "brainpoolP384r1", 2592, 4896, 4627},
  };
  return cases;
}

const CompositeCase& composite_case(const std::string& name) {
  for (const auto& c : composite_cases())
    if (name == c.name) return c;
  // An unknown name yields the first row, so the reference is always valid.
  return composite_cases().front();
}

// The cache owns the key, so callers must not free it. The lock is held through generation, so
// concurrent callers share one key; a failed generation returns null and is retried on the next
// call.
EVP_PKEY* composite_key(OSSL_LIB_CTX* lib, const char* name) {
  static std::mutex m;
  static std::map<std::pair<OSSL_LIB_CTX*, std::string>, PkeyPtr> keys;
  std::lock_guard<std::mutex> lock(m);
  auto& slot = keys[{lib, name}];
  if (!slot) slot = generate(lib, name, kVorn);
  return slot.get();
}

std::optional<Split> split(const Bytes& b) {
  if (b.size() < 4) return std::nullopt;
  const size_t n = (size_t{b[0]} << 24) | (size_t{b[1]} << 16) | (size_t{b[2]} << 8) | b[3];
  // Subtracting on this side avoids overflow, and the check above keeps it from wrapping. A
  // 1381-byte p256_mldsa44 public key with prefix 00 00 00 41 gives n = 65 and leaves 1312 bytes
  // for rest.
  if (n > b.size() - 4) return std::nullopt;
  return Split{Bytes(b.begin() + 4, b.begin() + 4 + static_cast<long>(n)),
               Bytes(b.begin() + 4 + static_cast<long>(n), b.end())};
}

Bytes join(const Bytes& first, const Bytes& rest) {
  const size_t n = first.size();
  Bytes out(4 + n + rest.size());
  out[0] = static_cast<uint8_t>(n >> 24);
  out[1] = static_cast<uint8_t>(n >> 16);
  out[2] = static_cast<uint8_t>(n >> 8);
  out[3] = static_cast<uint8_t>(n);
  std::copy(first.begin(), first.end(), out.begin() + 4);
  std::copy(rest.begin(), rest.end(), out.begin() + 4 + static_cast<long>(n));
  return out;
}

PkeyPtr classical_public(OSSL_LIB_CTX* lib, const CompositeCase& c, const Bytes& classical) {
  if (c.rsa_bits > 0) {
    const unsigned char* p = classical.data();
    PkeyPtr k(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(classical.size())));
    // Decoding moves p past the DER it consumed, so stopping short of the end means trailing
    // bytes.
    if (p != classical.data() + classical.size()) return nullptr;
    return k;
  }
  Bytes point = classical;
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(c.curve), 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
      OSSL_PARAM_construct_end(),
  };
  return from_params(lib, "EC", kDefault, EVP_PKEY_PUBLIC_KEY, params);
}

bool classical_verifies(OSSL_LIB_CTX* lib, const CompositeCase& c, EVP_PKEY* classical, const Bytes& msg,
                        const Bytes& sig, const char* digest, int padding, int saltlen) {
  std::unique_ptr<EVP_MD_CTX, FreeWith<EVP_MD_CTX_free>> md(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  if (EVP_DigestVerifyInit_ex(md.get(), &pctx, digest != nullptr ? digest : c.digest, lib, kDefault, classical,
                              nullptr) != 1)
    return false;
  if (c.rsa_bits > 0) {
    if (padding < 0) padding = c.pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING;
    if (EVP_PKEY_CTX_set_rsa_padding(pctx, padding) != 1) return false;
    // A salt length applies to PSS alone, so the padding has to be set first.
    if (padding == RSA_PKCS1_PSS_PADDING && EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, saltlen) != 1) return false;
  }
  const bool ok = EVP_DigestVerify(md.get(), sig.data(), sig.size(), msg.data(), msg.size()) == 1;
  ERR_clear_error();
  return ok;
}

bool mldsa_verifies(const CompositeCase& c, const Bytes& pub, const Bytes& msg, const Bytes& sig) {
  VORN_MLDSA* obj = VORN_MLDSA_new(c.mldsa);
  if (obj == nullptr) return false;
  // An empty vector's data() may be null, so an empty message gets a real pointer with length 0.
  static const uint8_t kEmpty[1] = {0};
  const int rc =
      VORN_MLDSA_verify(obj, sig.data(), sig.size(), msg.empty() ? kEmpty : msg.data(), msg.size(), pub.data());
  VORN_MLDSA_free(obj);
  // The library reports success as 0, unlike OpenSSL's 1. It gets no length for pub, which must
  // already have the row's size.
  return rc == 0;
}

}  // namespace vorn::provtest
