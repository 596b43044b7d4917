// SLH-DSA signing with a provider key, and the SLH-DSA signature family.
// Whole messages only: pure SLH-DSA with the context string, or the message
// signed raw with "message-encoding" 0.
#include <openssl/core_names.h>
#include <openssl/params.h>

#include <cstring>

#include "core/errors.h"
#include "core/kinds.h"
#include "core/op_table.h"
#include "keymgmt/sig_keymgmt.h"
#include "signature/sig_ctx.h"
#include "signature/sig_entries.h"
#include "vorn/slhdsa.h"

namespace vorn::prov {
namespace {

// The engine's parameter set of a key, for the raw (internal) calls.
const slh_param* param_set(const VORN_KEY* key) {
  // The order of this table does not matter. A set is found by comparing slh_alg_id with the key's
  // own algorithm name, and strcmp makes that match exact, case included. A set left out of the
  // table could still sign and verify encoded messages, but raw calls for it would fail.
  static const slh_param* const kSets[] = {
      &slh_dsa_sha2_128s,  &slh_dsa_sha2_128f,  &slh_dsa_sha2_192s,  &slh_dsa_sha2_192f,
      &slh_dsa_sha2_256s,  &slh_dsa_sha2_256f,  &slh_dsa_shake_128s, &slh_dsa_shake_128f,
      &slh_dsa_shake_192s, &slh_dsa_shake_192f, &slh_dsa_shake_256s, &slh_dsa_shake_256f,
  };
  for (const slh_param* p : kSets)
    if (std::strcmp(slh_alg_id(p), key->slhdsa->name) == 0) return p;
  // Both callers turn null into an ordinary failure code instead of passing it to the engine.
  return nullptr;
}

size_t sig_size(const VORN_KEY* key) { return key->slhdsa->signature_size; }

// On entry *siglen is the room in sig, on success the length written. The result is 0 or a VORN_R_
// reason.
int sign(const VORN_KEY* key, const SigMessage& m, const unsigned char* rnd, unsigned char* sig, size_t* siglen) {
  // The private key holds four n-byte parts, with PK.seed third. With n = 16 it starts at byte 32,
  // which is the 2 * n offset used below.
  const unsigned char* sk = key->priv.data;
  // The deterministic variant takes PK.seed as its randomness.
  const unsigned char* opt_rand = rnd != nullptr ? rnd : sk + 2 * slhdsa_n(key);
  // This has to come before both branches, because slh_sign_internal is given no buffer size and
  // could not stop at the end of sig.
  if (*siglen < sig_size(key)) return VORN_R_BUFFER_TOO_SMALL;
  if (m.encode)
    return VORN_SLHDSA_sign_ex(key->slhdsa, sig, siglen, m.data, m.len, m.context_len > 0 ? m.context : nullptr,
                               m.context_len, opt_rand, sk) == 0
               ? 0
               : VORN_R_SIGNING_FAILED;
  const slh_param* prm = param_set(key);
  // A missing parameter set and an engine failure both end as length 0, so one test covers them.
  const size_t len = prm != nullptr ? slh_sign_internal(sig, m.data, m.len, sk, opt_rand, prm) : 0;
  if (len == 0) return VORN_R_SIGNING_FAILED;
  *siglen = len;
  return 0;
}

int verify(const VORN_KEY* key, const SigMessage& m, const unsigned char* sig, size_t siglen) {
  // The length must match exactly here, while signing accepts a larger buffer.
  if (siglen != sig_size(key)) return VORN_R_INVALID_ENCODING;
  bool ok;
  if (m.encode) {
    // The two engine calls report success differently, 0 here and 1 from slh_verify_internal, so
    // the comparisons must not be swapped or merged.
    ok = VORN_SLHDSA_verify_with_ctx_str(key->slhdsa, m.data, m.len, sig, siglen,
                                         m.context_len > 0 ? m.context : nullptr, m.context_len,
                                         key->pub.data) == 0;
  } else {
    const slh_param* prm = param_set(key);
    ok = prm != nullptr && slh_verify_internal(m.data, m.len, sig, siglen, key->pub.data, prm) == 1;
  }
  return ok ? 0 : VORN_R_VERIFY_FAILED;
}

bool accepts(const VORN_KEY* key) { return key->row->kind == Kind::SLHDSA; }

// n bytes of the bound key's set; nothing can be checked before a key is bound.
size_t entropy_len(const VORN_KEY* key) { return key != nullptr ? slhdsa_n(key) : 0; }

const OSSL_PARAM kSettable[] = {
    OSSL_PARAM_octet_string(OSSL_SIGNATURE_PARAM_CONTEXT_STRING, nullptr, 0),
    OSSL_PARAM_octet_string(OSSL_SIGNATURE_PARAM_TEST_ENTROPY, nullptr, 0),
    OSSL_PARAM_int(OSSL_SIGNATURE_PARAM_DETERMINISTIC, nullptr),
    OSSL_PARAM_int(OSSL_SIGNATURE_PARAM_MESSAGE_ENCODING, nullptr),
    OSSL_PARAM_END,
};

const OSSL_PARAM kGettable[] = {
    OSSL_PARAM_octet_string(OSSL_SIGNATURE_PARAM_ALGORITHM_ID, nullptr, 0),
    OSSL_PARAM_END,
};

}  // namespace

const Signer kSlhdsaSigner = {
    .sig_size = sig_size,
    .sign = sign,
    .verify = verify,
    .stream_start = nullptr,
    .stream_finish = nullptr,
};

const SigFamily kSlhdsaFamily = {
    .accepts = accepts,
    .entropy_len = entropy_len,
    .refuse_digest = true,
    .has_mu = false,
    .settable = kSettable,
    .gettable = kGettable,
    .names = {"vorn_slhdsa_sig_newctx", "vorn_slhdsa_sig_dupctx", "vorn_slhdsa_sig_sign_init",
              "vorn_slhdsa_sig_verify_init", "vorn_slhdsa_sig_sign", "vorn_slhdsa_sig_verify",
              "vorn_slhdsa_sig_set_ctx_params", "vorn_slhdsa_sig_get_ctx_params", "vorn_slhdsa_sig_sign",
              "vorn_slhdsa_sig_verify"},
};

}  // namespace vorn::prov

VORN_SIG_ENTRIES(vorn_slhdsa_sig, ::vorn::prov::kSlhdsaFamily)

// One table per row of the kind (whole messages only); the key bound at
// init decides the set.
#define VORN_KEYTYPE(kind, name, tag, ...) \
  VORN_OP_TABLE(vorn_##tag##_signature_functions, SIGNATURE_ONESHOT, vorn_slhdsa_sig)
#include "core/catalogue/slhdsa.def"
#undef VORN_KEYTYPE
