// Hybrid KEM key management: import and export through parameters and the
// dispatch tables of the kind's rows, each row data (name, curve, level,
// part order); generation and key parameters are the KEM kinds' shared
// body (kem_key.cpp). "pub" and "encoded-pub-key" carry both public parts
// in the row's order; "pub" may also carry the 4-byte length prefix of the
// composite encoding. "priv" is both private parts in the row's order, as
// export writes it and OpenSSL's own hybrids exchange it; import also takes
// it with the prefix and with the ML-KEM public key appended (the PKCS#8
// payload).
#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/params.h>

#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/holders.h"
#include "core/params.h"
#include "keymgmt/hybrid_keymgmt.h"
#include "keymgmt/keymgmt_table.h"
#include "keymgmt/kem_key.h"
#include "keymgmt/mlkem_keymgmt.h"

using namespace vorn::prov;

namespace {

constexpr size_t kPrefix = 4;

const OSSL_PARAM kKeyParamTypes[] = {
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_PKEY_PARAM_PRIV_KEY, nullptr, 0),
    OSSL_PARAM_END,
};

size_t get_be32(const unsigned char* p) {
  return (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | size_t{p[3]};
}

// Strips a 4-byte prefix that must announce `classical_len` when the input
// is exactly `body_len` + 4 bytes; otherwise the input must be `body_len`.
bool unprefix(const unsigned char** in, size_t* len, size_t body_len, size_t classical_len) {
  if (*len == body_len + kPrefix) {
    if (get_be32(*in) != classical_len) return false;
    *in += kPrefix;
    *len -= kPrefix;
  }
  return *len == body_len;
}

// The halves of a public key, checked; nothing in the key changes.
struct PublicIn {
  const unsigned char* kem_pub = nullptr;
  PkeyPtr classical;
};
// Parsers return 0 or the reason of the refusal.
int parse_public(const VORN_KEY* key, const unsigned char* in, size_t len, bool prefixed_ok, PublicIn* out) {
  const ClassicalInfo& ci = hybrid_classical(key);
  const size_t body = key->pub.size + ci.pub;
  if (in == nullptr || (prefixed_ok ? !unprefix(&in, &len, body, ci.pub) : len != body)) return VORN_R_INVALID_SIZE;
  const Split at = hybrid_split(key, key->pub.size, ci.pub);
  out->classical.reset(classical_public_from_bytes(key->libctx, ci, in + at.classical, ci.pub));
  out->kem_pub = in + at.pq;
  return out->classical ? 0 : VORN_R_INVALID_ENCODING;
}

// The halves of a private key; the ML-KEM public key is the one the
// decapsulation key embeds, and an appended copy must agree with it.
struct PrivateIn {
  const unsigned char* kem_priv = nullptr;
  const unsigned char* kem_pub = nullptr;
  PkeyPtr classical;
};
int parse_private(const VORN_KEY* key, const unsigned char* in, size_t len, PrivateIn* out) {
  const ClassicalInfo& ci = hybrid_classical(key);
  const size_t K = key->pub.size, S = key->priv.size;
  if (in == nullptr) return VORN_R_INVALID_SIZE;
  const size_t with_pub = S + ci.priv + K;
  const bool appended = len == with_pub || len == with_pub + kPrefix;
  if (!unprefix(&in, &len, appended ? with_pub : S + ci.priv, ci.priv)) return VORN_R_INVALID_SIZE;
  const Split at = hybrid_split(key, S, ci.priv);
  out->kem_priv = in + at.pq;
  out->kem_pub = out->kem_priv + (S - K - 64);
  if (appended && std::memcmp(in + S + ci.priv, out->kem_pub, K) != 0) return VORN_R_INVALID_KEY;
  out->classical.reset(classical_private_from_bytes(key->libctx, ci, in + at.classical, ci.priv));
  return out->classical ? 0 : VORN_R_INVALID_ENCODING;
}

// Puts the parts into a fresh key of the row (key_change) and derives the
// rest from them.
bool install(VORN_KEY* key, const unsigned char* kem_pub, const unsigned char* kem_priv, PkeyPtr classical) {
  key->classical.pkey = classical.release();
  key->classical.has_private = kem_priv != nullptr;
  return key->pub.assign(kem_pub) && (kem_priv == nullptr || key->priv.assign(kem_priv)) && key_parts_changed(key);
}

bool same_public(const VORN_KEY* key, const PublicIn& pub, const PrivateIn& priv) {
  return std::memcmp(pub.kem_pub, priv.kem_pub, key->pub.size) == 0 &&
         EVP_PKEY_eq(pub.classical.get(), priv.classical.get()) == 1;
}

}  // namespace

namespace vorn::prov {

bool hybrid_set_public(VORN_KEY* key, const unsigned char* in, size_t len, bool prefixed_ok,
                       const char* func) noexcept {
  PublicIn pub;
  if (const int reason = parse_public(key, in, len, prefixed_ok, &pub); reason != 0) {
    VORN_RAISE(reason, func);
    return false;
  }
  // A peer's share is refused when set, as a pure ML-KEM share is, if its
  // ML-KEM half fails the modulus check.
  if (VORN_KEM_check_public_key(key->kem, pub.kem_pub) != 0) {
    raise_detail(VORN_R_INVALID_KEY, __FILE__, __LINE__, func, "ML-KEM public key has a coefficient of q or more");
    return false;
  }
  if (!install(key, pub.kem_pub, nullptr, std::move(pub.classical))) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, func);
    return false;
  }
  return true;
}

}  // namespace vorn::prov

extern "C" {

int vorn_hybrid_import(void* vkey, int selection, const OSSL_PARAM params[]) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr) {
    VORN_RAISE(VORN_R_INVALID_KEY, "vorn_hybrid_key_import");
    return 0;
  }
  if ((selection & OSSL_KEYMGMT_SELECT_KEYPAIR) == 0 || params == nullptr) return 0;
  // A private key comes with its public key.
  const bool want_priv = (selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0;
  const bool want_pub = want_priv || (selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0;
  OctetsIn enc_in, pub_in, priv_in;
  const Read re = want_pub ? get_octets(params, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, &enc_in) : Read::Absent;
  const Read rb = want_pub ? get_octets(params, OSSL_PKEY_PARAM_PUB_KEY, &pub_in) : Read::Absent;
  const Read rp = want_priv ? get_octets(params, OSSL_PKEY_PARAM_PRIV_KEY, &priv_in) : Read::Absent;
  if (re == Read::Malformed || rb == Read::Malformed || rp == Read::Malformed) return 0;

  constexpr const char* kFunc = "vorn_hybrid_key_import";
  auto refuse = [&](int reason) {
    VORN_RAISE(reason, kFunc);
    return 0;
  };
  // Everything is parsed and checked before the key changes.
  PublicIn enc, pub;
  int reason = 0;
  if (re == Read::Ok && (reason = parse_public(key, enc_in.data, enc_in.len, false, &enc)) != 0) return refuse(reason);
  if (rb == Read::Ok && (reason = parse_public(key, pub_in.data, pub_in.len, true, &pub)) != 0) return refuse(reason);
  if (re == Read::Ok && rb == Read::Ok &&
      (std::memcmp(enc.kem_pub, pub.kem_pub, key->pub.size) != 0 ||
       EVP_PKEY_eq(enc.classical.get(), pub.classical.get()) != 1))
    return refuse(VORN_R_INVALID_KEY);
  const bool have_pub = re == Read::Ok || rb == Read::Ok;
  PublicIn& given = re == Read::Ok ? enc : pub;

  if (rp == Read::Ok) {
    PrivateIn priv;
    if ((reason = parse_private(key, priv_in.data, priv_in.len, &priv)) != 0) return refuse(reason);
    // A public key given beside the private one must be its own.
    if (have_pub && !same_public(key, given, priv)) return refuse(VORN_R_INVALID_KEY);
    // The ML-KEM half is held to what a pure ML-KEM key is: a secret vector
    // or embedded key that does not belong would decapsulate to another
    // secret without an error.
    if (!mlkem_pair_valid(key->libctx, key->kem, priv.kem_pub, priv.kem_priv)) return refuse(VORN_R_INVALID_KEY);
    return key_change(key, kFunc,
                      [&](VORN_KEY* fresh) {
                        return install(fresh, priv.kem_pub, priv.kem_priv, std::move(priv.classical));
                      })
               ? 1
               : refuse(VORN_R_MALLOC_FAILURE);
  }
  if (!have_pub) return 0;
  return key_change(key, kFunc,
                    [&](VORN_KEY* fresh) { return install(fresh, given.kem_pub, nullptr, std::move(given.classical)); })
             ? 1
             : refuse(VORN_R_MALLOC_FAILURE);
}

const OSSL_PARAM* vorn_hybrid_import_types(int) { return kKeyParamTypes; }
const OSSL_PARAM* vorn_hybrid_export_types(int) { return kKeyParamTypes; }

int vorn_hybrid_export(void* vkey, int selection, OSSL_CALLBACK* cb, void* cbarg) {
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (key == nullptr || cb == nullptr) return 0;
  OSSL_PARAM params[3];
  size_t n = 0;
  if ((selection & OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 0) {
    if (!key->comp_pub.set) return 0;
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY,
                                                    const_cast<unsigned char*>(hybrid_public_data(key)),
                                                    hybrid_public_size(key));
  }
  if ((selection & OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 0 && key->comp_priv.set)
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PRIV_KEY,
                                                    const_cast<unsigned char*>(hybrid_private_data(key)),
                                                    hybrid_private_size(key));
  params[n] = OSSL_PARAM_construct_end();
  if (n == 0 && (selection & OSSL_KEYMGMT_SELECT_KEYPAIR) != 0) return 0;
  // The receiver may refuse the key with reasons of its own: OpenSSL 3.5's
  // own hybrids refuse every EC private key, when OpenSSL offers them a key
  // of ours for their KEM. OpenSSL then runs this provider's KEM instead, and
  // stale reasons left on the queue would make its TLS stack fail the
  // handshake; the refusal is reported by the result alone.
  ERR_set_mark();
  const int ok = cb(params, cbarg);
  if (ok)
    ERR_clear_last_mark();
  else
    ERR_pop_to_mark();
  return ok;
}

}  // extern "C"

// Creation, generation and key parameters: the KEM kinds' shared body.
VORN_KEMKEY_ENTRIES(vorn_hybrid)

// One key-management table per row of the kind.
#define VORN_KEYTYPE(kind, name, tag, ...) VORN_KEYMGMT_TABLE(tag, vorn_hybrid)
#include "core/catalogue/hybrid_kem.def"
#undef VORN_KEYTYPE
