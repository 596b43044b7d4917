// Composite signatures on the shared signature context: the classical
// signature by OpenSSL's default provider and the ML-DSA signature by the
// library, each over the application's message exactly as given, laid out
// as be32(L) || classical signature (L bytes) || ML-DSA signature. The
// format is the product's own (no domain separation, no composite
// pre-hash); streamed messages are buffered and signed whole.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rsa.h>

#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/holders.h"
#include "core/kinds.h"  // the table's exported declaration
#include "core/op_table.h"
#include "keymgmt/classical.h"
#include "keymgmt/composite_keymgmt.h"
#include "keymgmt/sig_keymgmt.h"
#include "signature/sig_ctx.h"
#include "signature/sig_entries.h"
#include "vorn/mldsa.h"

namespace vorn::prov {
namespace {

using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, FreeWith<EVP_MD_CTX_free>>;

size_t classical_max(const VORN_KEY* key) {
  const int n = EVP_PKEY_get_size(key->classical.pkey);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

size_t sig_size(const VORN_KEY* key) { return 4 + classical_max(key) + key->mldsa->signature_size; }

// The row's classical scheme on a fresh digest context: RSA-PSS with the
// largest salt when signing (salt length read from the signature when
// verifying) and MGF1 over the same digest, PKCS#1 v1.5, or ECDSA.
MdCtxPtr classical_ctx(const VORN_KEY* key, bool signing) {
  MdCtxPtr md(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pctx = nullptr;
  if (!md) return nullptr;
  const char* digest = composite_digest(key);
  const int rc = signing ? EVP_DigestSignInit_ex(md.get(), &pctx, digest, key->libctx, kClassicalProps,
                                                 key->classical.pkey, nullptr)
                         : EVP_DigestVerifyInit_ex(md.get(), &pctx, digest, key->libctx, kClassicalProps,
                                                   key->classical.pkey, nullptr);
  if (rc != 1) return nullptr;
  if (composite_is_rsa(*key->row)) {
    // A padding that did not take would sign in another scheme: check it.
    const bool pss = key->row->rsa_padding == RSA_PKCS1_PSS_PADDING;
    if (EVP_PKEY_CTX_set_rsa_padding(pctx, pss ? RSA_PKCS1_PSS_PADDING : RSA_PKCS1_PADDING) != 1) return nullptr;
    if (pss && EVP_PKEY_CTX_set_rsa_pss_saltlen(pctx, RSA_PSS_SALTLEN_AUTO) != 1) return nullptr;
  }
  return md;
}

// No context string can be bound into this format: refuse one rather than
// sign as if it were.
bool context_refused(const SigMessage& m) { return m.context_len != 0; }

int sign(const VORN_KEY* key, const SigMessage& m, const unsigned char* rnd, unsigned char* sig, size_t* siglen) {
  if (context_refused(m)) return VORN_R_UNSUPPORTED;
  const size_t cmax = classical_max(key);
  const size_t dsa = key->mldsa->signature_size;
  if (cmax == 0 || *siglen < 4 + cmax + dsa) return VORN_R_BUFFER_TOO_SMALL;
  MdCtxPtr md = classical_ctx(key, true);
  size_t clen = cmax;
  if (!md || EVP_DigestSign(md.get(), sig + 4, &clen, m.data, m.len) != 1 || clen == 0 || clen > cmax)
    return VORN_R_SIGNING_FAILED;
  size_t dlen = dsa;
  // Pure ML-DSA with an empty context, hedged with the context's randomness
  // (none: the deterministic variant).
  if (mldsa_sign_no_context(key->mldsa_x, sig + 4 + clen, &dlen, m.data, m.len, rnd) != 0 || dlen != dsa)
    return VORN_R_SIGNING_FAILED;
  sig[0] = static_cast<unsigned char>(clen >> 24);
  sig[1] = static_cast<unsigned char>(clen >> 16);
  sig[2] = static_cast<unsigned char>(clen >> 8);
  sig[3] = static_cast<unsigned char>(clen);
  *siglen = 4 + clen + dsa;
  return 0;
}

int verify(const VORN_KEY* key, const SigMessage& m, const unsigned char* sig, size_t siglen) {
  if (context_refused(m)) return VORN_R_UNSUPPORTED;
  const unsigned char *classical, *dsa;
  size_t clen, dlen;
  // The length field must leave exactly one ML-DSA signature after the
  // classical one; nothing outside `sig` is read.
  if (!composite_split(sig, siglen, &classical, &clen, &dsa, &dlen) || clen == 0 ||
      dlen != key->mldsa->signature_size)
    return VORN_R_INVALID_ENCODING;
  MdCtxPtr md = classical_ctx(key, false);
  if (!md || EVP_DigestVerify(md.get(), classical, clen, m.data, m.len) != 1) return VORN_R_VERIFY_FAILED;
  if (!key->pub.set) return VORN_R_VERIFY_FAILED;
  return VORN_MLDSA_verify_expanded(key->mldsa_x, dsa, dlen, m.data, m.len, nullptr, 0) == 0 ? 0
                                                                                              : VORN_R_VERIFY_FAILED;
}

// Streamed messages are kept whole (no incremental state); the context
// body signs its buffer.
bool stream_finish(VORN_SIG_CTX*, unsigned char[64], SigMessage*) { return false; }

bool accepts(const VORN_KEY* key) { return key->row->kind == Kind::COMPOSITE; }

// The ML-DSA half's randomness: "test-entropy", "deterministic" or fresh
// bytes from the key's library context, as for a pure ML-DSA key.
size_t entropy_len(const VORN_KEY*) { return VORN_MLDSA_RND_BYTES; }

const OSSL_PARAM kSettable[] = {
    OSSL_PARAM_octet_string(OSSL_SIGNATURE_PARAM_CONTEXT_STRING, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_SIGNATURE_PARAM_SIGNATURE, nullptr, 0),
    OSSL_PARAM_END,
};

const OSSL_PARAM kGettable[] = {
    OSSL_PARAM_octet_string(OSSL_SIGNATURE_PARAM_ALGORITHM_ID, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_SIGNATURE_PARAM_CONTEXT_STRING, nullptr, 0),
    OSSL_PARAM_utf8_string(OSSL_SIGNATURE_PARAM_DIGEST, nullptr, 0),
    OSSL_PARAM_END,
};

}  // namespace

const Signer kCompositeSigner = {
    .sig_size = sig_size,
    .sign = sign,
    .verify = verify,
    .stream_start = nullptr,
    .stream_finish = stream_finish,
};

const SigFamily kCompositeFamily = {
    .accepts = accepts,
    .entropy_len = entropy_len,
    .refuse_digest = true,
    .has_mu = false,
    .settable = kSettable,
    .gettable = kGettable,
    // The function names errors report, as callers have always seen them.
    .names = {"vorn_mldsa_sig_newctx", "vorn_mldsa_sig_dupctx", "vorn_mldsa_sig_sign_init",
              "vorn_mldsa_sig_verify_init", "vorn_hyb_mldsa_sig_sign", "vorn_hyb_mldsa_sig_verify",
              "vorn_mldsa_sig_set_ctx_params", "vorn_mldsa_sig_get_ctx_params", "vorn_hyb_mldsa_sig_sign",
              "vorn_hyb_mldsa_sig_verify"},
};

}  // namespace vorn::prov

VORN_SIG_ENTRIES(vorn_composite_sig, ::vorn::prov::kCompositeFamily)
VORN_OP_TABLE(vorn_hybrid_signature_functions, SIGNATURE, vorn_composite_sig)
