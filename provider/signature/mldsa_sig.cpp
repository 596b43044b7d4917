// ML-DSA signing with a provider key, and the ML-DSA signature family.
// Whole messages are signed by the library with the FIPS 204 prefix (or raw
// with "message-encoding" 0); streamed messages are hashed into mu as they
// come and mu is signed.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstring>

#include "core/errors.h"
#include "core/kinds.h"
#include "core/op_table.h"
#include "keymgmt/sig_keymgmt.h"
#include "signature/sig_ctx.h"
#include "signature/sig_entries.h"
#include "vorn/mldsa.h"

namespace vorn::prov {
namespace {

// The library wants a pointer even for an empty prefix.
const unsigned char kNoPrefix[1] = {0};

size_t sig_size(const VORN_KEY* key) { return key->mldsa->signature_size; }

// M' = 0x00 || len(ctx) || ctx || message when encoding, else the message.
size_t prefix(const SigMessage& m, unsigned char pre[257]) {
  if (!m.encode) return 0;
  pre[0] = 0x00;
  pre[1] = static_cast<unsigned char>(m.context_len);
  if (m.context_len > 0) std::memcpy(pre + 2, m.context, m.context_len);
  return m.context_len + 2;
}

int sign(const VORN_KEY* key, const SigMessage& m, const unsigned char* rnd, unsigned char* sig, size_t* siglen) {
  static const unsigned char kZeros[VORN_MLDSA_RND_BYTES] = {};  // the deterministic variant
  unsigned char pre[257];
  const size_t prelen = m.is_mu ? 0 : prefix(m, pre);
  const int rc = VORN_MLDSA_sign_expanded_internal(key->mldsa_x, sig, siglen, m.data, m.len,
                                                   prelen > 0 ? pre : kNoPrefix, prelen, rnd != nullptr ? rnd : kZeros,
                                                   m.is_mu ? 1 : 0);
  return rc == 0 ? 0 : VORN_R_SIGNING_FAILED;
}

int verify(const VORN_KEY* key, const SigMessage& m, const unsigned char* sig, size_t siglen) {
  if (siglen != key->mldsa->signature_size) return VORN_R_INVALID_ENCODING;
  // A key verifies only with its public part, as with the bytes.
  if (!key->pub.set) return VORN_R_VERIFY_FAILED;
  unsigned char pre[257];
  const size_t prelen = m.is_mu ? 0 : prefix(m, pre);
  const int rc = VORN_MLDSA_verify_expanded_internal(key->mldsa_x, sig, siglen, m.data, m.len,
                                                     prelen > 0 ? pre : kNoPrefix, prelen, m.is_mu ? 1 : 0);
  return rc == 0 ? 0 : VORN_R_VERIFY_FAILED;
}

// mu = SHAKE256(tr || M', 64), absorbed as the message streams in. tr is
// kept in the private key; a verifier hashes the public key for it.
bool stream_start(VORN_SIG_CTX* ctx) {
  const VORN_KEY* key = ctx->key;
  unsigned char tr[kMldsaTrBytes];
  if (key->priv.set)
    std::memcpy(tr, key->priv.data + kMldsaTrOffset, sizeof tr);
  else if (key->pub.set)
    mldsa_public_tr(key->pub.data, key->pub.size, tr);
  else
    return false;
  // The digest comes from whichever provider offers it, never from ours.
  EVP_MD* md = EVP_MD_fetch(ctx->libctx, "SHAKE256", nullptr);
  EVP_MD_CTX* h = EVP_MD_CTX_new();
  bool ok = md != nullptr && h != nullptr && EVP_DigestInit_ex2(h, md, nullptr) == 1 &&
            EVP_DigestUpdate(h, tr, sizeof tr) == 1;
  if (ok && ctx->message_encoding != 0) {
    const unsigned char head[2] = {0x00, static_cast<unsigned char>(ctx->context_len)};
    ok = EVP_DigestUpdate(h, head, sizeof head) == 1 &&
         (ctx->context_len == 0 || EVP_DigestUpdate(h, ctx->context, ctx->context_len) == 1);
  }
  OPENSSL_cleanse(tr, sizeof tr);
  EVP_MD_free(md);
  if (!ok) {
    EVP_MD_CTX_free(h);
    return false;
  }
  ctx->hash = h;
  return true;
}

bool stream_finish(VORN_SIG_CTX* ctx, unsigned char out[64], SigMessage* m) {
  if (EVP_DigestFinalXOF(ctx->hash, out, VORN_MLDSA_MU_BYTES) != 1) return false;
  *m = {out, VORN_MLDSA_MU_BYTES, true, ctx->message_encoding != 0, ctx->context, ctx->context_len};
  return true;
}

bool accepts(const VORN_KEY* key) { return key->row->kind == Kind::MLDSA; }

size_t entropy_len(const VORN_KEY*) { return VORN_MLDSA_RND_BYTES; }

const OSSL_PARAM kSettable[] = {
    OSSL_PARAM_octet_string(OSSL_SIGNATURE_PARAM_CONTEXT_STRING, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_SIGNATURE_PARAM_SIGNATURE, nullptr, 0),
    OSSL_PARAM_int(OSSL_SIGNATURE_PARAM_DETERMINISTIC, nullptr),
    OSSL_PARAM_octet_string(OSSL_SIGNATURE_PARAM_TEST_ENTROPY, nullptr, 0),
    OSSL_PARAM_int(OSSL_SIGNATURE_PARAM_MESSAGE_ENCODING, nullptr),
    OSSL_PARAM_int(OSSL_SIGNATURE_PARAM_MU, nullptr),
    OSSL_PARAM_END,
};

const OSSL_PARAM kGettable[] = {
    OSSL_PARAM_octet_string(OSSL_SIGNATURE_PARAM_ALGORITHM_ID, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_SIGNATURE_PARAM_CONTEXT_STRING, nullptr, 0),
    OSSL_PARAM_utf8_string(OSSL_SIGNATURE_PARAM_DIGEST, nullptr, 0),
    OSSL_PARAM_END,
};

}  // namespace

const Signer kMldsaSigner = {
    .sig_size = sig_size,
    .sign = sign,
    .verify = verify,
    .stream_start = stream_start,
    .stream_finish = stream_finish,
};

const SigFamily kMldsaFamily = {
    .accepts = accepts,
    .entropy_len = entropy_len,
    .refuse_digest = true,
    .has_mu = true,
    .settable = kSettable,
    .gettable = kGettable,
    .names = {"vorn_mldsa_sig_newctx", "vorn_mldsa_sig_dupctx", "vorn_mldsa_sig_sign_init",
              "vorn_mldsa_sig_verify_init", "vorn_mldsa_sig_sign", "vorn_mldsa_sig_verify",
              "vorn_mldsa_sig_set_ctx_params", "vorn_mldsa_sig_get_ctx_params", "vorn_mldsa_digest_sign_final",
              "vorn_mldsa_digest_verify_final"},
};

}  // namespace vorn::prov

VORN_SIG_ENTRIES(vorn_mldsa_sig, ::vorn::prov::kMldsaFamily)

// One table per row of the kind (every entry, streaming included); the key
// bound at init decides the set.
#define VORN_KEYTYPE(kind, name, tag, ...) \
  VORN_OP_TABLE(vorn_##tag##_signature_functions, SIGNATURE, vorn_mldsa_sig)
#include "core/catalogue/mldsa.def"
#undef VORN_KEYTYPE
