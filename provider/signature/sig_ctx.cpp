// The shared signature-context body: everything but the library calls of a
// key kind (see sig_ctx.h).
#include "signature/sig_ctx.h"

#include <openssl/asn1.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/objects.h>
#include <openssl/params.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/errors.h"
#include "core/params.h"
#include "core/prov_ctx.h"
#include "core/random.h"

namespace vorn::prov {
namespace {

VORN_SIG_CTX* as_ctx(void* p) { return static_cast<VORN_SIG_CTX*>(p); }

// Returns 0, the failure value of the int entry points, so a caller can record the error and leave
// in one return statement. Bool helpers compare the result with 0 to turn it into false.
int raise0(int reason, const char* func) {
  VORN_RAISE(reason, func);
  return 0;
}

// Libraries refuse a NULL message even when it is empty.
const unsigned char* message_ptr(const unsigned char* p) {
  // Static storage keeps this byte valid after the return, since the SigMessage that carries the
  // pointer outlives this call.
  static const unsigned char kEmpty[1] = {0};
  return p != nullptr ? p : kEmpty;
}

// Ends any stream and readies the context for the next one. The buffer is wiped over its used
// length but stays allocated with its capacity, so a later append can reuse it. A null hash also
// tells later calls that no hashed stream is running.
void reset_stream(VORN_SIG_CTX* ctx) {
  EVP_MD_CTX_free(ctx->hash);
  ctx->hash = nullptr;
  if (ctx->buf != nullptr) OPENSSL_cleanse(ctx->buf, ctx->buf_len);
  ctx->buf_len = 0;
  ctx->streaming = false;
}

// Describes a complete message without copying it: the result points at the caller's data and at
// the context string inside ctx, so both must stay unchanged until the signer returns. The mu flag
// counts only for families that have mu.
SigMessage whole(const VORN_SIG_CTX* ctx, const unsigned char* data, size_t len) {
  return {message_ptr(data), len, ctx->family->has_mu && ctx->mu != 0, ctx->message_encoding != 0, ctx->context,
          ctx->context_len};
}

// The per-signature randomness: the test entropy, none for the
// deterministic variant, or fresh bytes.
bool pick_rnd(const VORN_SIG_CTX* ctx, unsigned char out[64], const unsigned char** rnd) {
  // The output buffer holds 64 bytes, so a family asking for more is refused before anything is
  // written.
  const size_t n = ctx->family->entropy_len(ctx->key);
  if (n == 0 || n > 64) return false;
  // Test entropy is looked at first and so wins even when the deterministic flag is set too.
  if (ctx->test_entropy_len != 0) {
    if (ctx->test_entropy_len != n) return false;  // set for a key of another size
    std::memcpy(out, ctx->test_entropy, n);
    *rnd = out;
  } else if (ctx->deterministic != 0) {
    *rnd = nullptr;
  } else {
    // Failure here must fail the signature: a null rnd would mean the deterministic variant, which
    // the caller did not ask for.
    if (!random_secret(ctx->libctx, out, n)) return false;
    *rnd = out;
  }
  return true;
}

// Starts the stream on the first update or on the final call, and does nothing once it is running.
// The choice between hashing and buffering is made here once. An ML-DSA hash absorbs the context
// string and the encoding flag at this point, so both have to be set before the first update.
bool start_stream(VORN_SIG_CTX* ctx) {
  if (ctx->streaming) return true;
  // A signer without stream_finish cannot stream at all. The composite signer fills that slot with
  // a function that returns false just to pass this test, and its null stream_start then selects
  // buffering.
  if (ctx->signer->stream_finish == nullptr) return false;
  // A streamed mu, or a kind that signs whole messages only, is buffered.
  const bool buffered = (ctx->family->has_mu && ctx->mu != 0) || ctx->signer->stream_start == nullptr;
  if (!buffered && !ctx->signer->stream_start(ctx)) return false;
  ctx->streaming = true;
  return true;
}

// Adds bytes to the buffered message, growing it by doubling. From an empty buffer, 10000 bytes
// take the capacity from 4096 through 8192 to 16384. On failure the old buffer and its length are
// unchanged.
bool append(VORN_SIG_CTX* ctx, const unsigned char* data, size_t len) {
  // Checked before the addition, because a wrapped sum would look small enough to fit and the copy
  // would run past the buffer.
  if (len > SIZE_MAX - ctx->buf_len) return false;
  const size_t need = ctx->buf_len + len;
  if (need > ctx->buf_cap) {
    size_t cap = ctx->buf_cap == 0 ? 4096 : ctx->buf_cap;
    while (cap < need) cap = cap > SIZE_MAX / 2 ? need : cap * 2;
    // A fresh buffer, so the old bytes are wiped rather than left behind.
    auto* fresh = static_cast<unsigned char*>(OPENSSL_malloc(cap));
    if (fresh == nullptr) return false;
    if (ctx->buf_len > 0) std::memcpy(fresh, ctx->buf, ctx->buf_len);
    // Freed only after the copy above, and wiped over the full capacity. On the first growth the
    // pointer is null, which OpenSSL accepts.
    OPENSSL_clear_free(ctx->buf, ctx->buf_cap);
    ctx->buf = fresh;
    ctx->buf_cap = cap;
  }
  std::memcpy(ctx->buf + ctx->buf_len, data, len);
  ctx->buf_len = need;
  return true;
}

// The message a streamed operation ends with.
bool stream_message(VORN_SIG_CTX* ctx, unsigned char out[64], SigMessage* m) {
  // A final call with no update before it starts the stream here, so it signs or verifies the
  // empty message.
  if (!start_stream(ctx)) return false;
  // With a hash running, the signer finishes it into out and m points there. Otherwise m points
  // into ctx->buf. Either way m must be used before reset_stream wipes or reuses that memory.
  if (ctx->hash != nullptr) return ctx->signer->stream_finish(ctx, out, m);
  *m = whole(ctx, ctx->buf, ctx->buf_len);
  return true;
}

// Gate for the one-shot and final operations: a key and its signer must be bound, and the key must
// hold the part the operation uses. It raises the error itself, so callers just return 0.
bool key_ready(const VORN_SIG_CTX* ctx, SigOp op, const char* func) {
  if (ctx->key == nullptr || ctx->signer == nullptr) return raise0(VORN_R_INVALID_KEY, func) != 0;
  // Only a part that was really set counts.
  if (op == SigOp::Sign && vorn_key_has(ctx->key, OSSL_KEYMGMT_SELECT_PRIVATE_KEY) != 1)
    return raise0(VORN_R_NO_PRIVATE_KEY, func) != 0;
  if (op == SigOp::Verify && vorn_key_has(ctx->key, OSSL_KEYMGMT_SELECT_PUBLIC_KEY) != 1)
    return raise0(VORN_R_NO_PUBLIC_KEY, func) != 0;
  return true;
}

// Common end of one-shot and streamed signing. It expects sign_prologue to have accepted the
// buffer, draws the randomness, calls the signer and wipes the randomness whatever the outcome.
int sign_message(VORN_SIG_CTX* ctx, unsigned char* sig, size_t* siglen, size_t sigsize, const SigMessage& m,
                 const char* func) {
  // A mu stands in for the message as a 64-byte digest, so another length cannot be one.
  if (m.is_mu && m.len != 64) return raise0(VORN_R_INVALID_PARAMETER, func);
  const size_t size = ctx->signer->sig_size(ctx->key);
  unsigned char rbuf[64];
  const unsigned char* rnd = nullptr;
  const bool have_rnd = pick_rnd(ctx, rbuf, &rnd);
  // In and out: the signer reads the room available from it and writes back the real length, which
  // for a composite signature can be below the reported size.
  size_t len = sigsize;
  const int reason = have_rnd ? ctx->signer->sign(ctx->key, m, rnd, sig, &len) : VORN_R_SIGNING_FAILED;
  OPENSSL_cleanse(rbuf, sizeof rbuf);
  if (reason != 0) {
    // Nothing left behind that could pass for a signature.
    OPENSSL_cleanse(sig, std::min(sigsize, size));
    *siglen = 0;
    return raise0(reason, func);
  }
  *siglen = len;
  return 1;
}

// Checks shared by every signing entry, then the size query.
int sign_prologue(VORN_SIG_CTX* ctx, unsigned char* sig, size_t* siglen, size_t sigsize, const char* func) {
  // Returns 0 on failure, 1 to go on and sign, and 2 when the size query has been answered.
  // Callers must map 2 to success without signing.
  if (ctx == nullptr || siglen == nullptr) return 0;
  if (!key_ready(ctx, SigOp::Sign, func)) return 0;
  const size_t size = ctx->signer->sig_size(ctx->key);
  // The size is the largest a signature can take. A query leaves a running stream alone, so the
  // caller can ask for the size and then call the final again with a buffer.
  if (sig == nullptr) {
    *siglen = size;
    return 2;
  }
  // Refused before any message is consumed, so a streamed signature can be retried with a larger
  // buffer.
  if (sigsize < size) return raise0(VORN_R_BUFFER_TOO_SMALL, func);
  return 1;
}

// Common end of one-shot and streamed verification. Signers return 0 for a good signature and a
// reason code otherwise; this turns that into 1, or 0 with the error raised.
int verify_message(VORN_SIG_CTX* ctx, const unsigned char* sig, size_t siglen, const SigMessage& m,
                   const char* func) {
  if (sig == nullptr) return raise0(VORN_R_INVALID_ENCODING, func);
  if (m.is_mu && m.len != 64) return raise0(VORN_R_INVALID_PARAMETER, func);
  const int reason = ctx->signer->verify(ctx->key, m, sig, siglen);
  return reason == 0 ? 1 : raise0(reason, func);
}

// Writes the DER AlgorithmIdentifier of the key's algorithm. The caller supplies at least 127
// bytes: the limit of 125 on the encoded object identifier plus two header bytes. An 11-byte
// identifier gives 0x30, 0x0b and those 11 bytes, 13 in all.
bool algorithm_id_der(const VORN_KEY* key, unsigned char* out, size_t* outlen) {
  // The registered name is tried first. Only if OpenSSL does not know it is an object built from
  // the dotted identifier, and that one must be freed below.
  const int nid = OBJ_txt2nid(key->row->name);
  ASN1_OBJECT* owned = nid == NID_undef ? OBJ_txt2obj(key->row->oid, 1) : nullptr;
  const ASN1_OBJECT* obj = nid != NID_undef ? OBJ_nid2obj(nid) : owned;
  bool ok = false;
  const int n = obj != nullptr ? i2d_ASN1_OBJECT(obj, nullptr) : 0;
  // SEQUENCE { OBJECT IDENTIFIER } with the parameters absent.
  if (n > 0 && n < 126) {
    // i2d_ASN1_OBJECT moves the pointer it is given past what it wrote, so it gets a copy and out
    // still marks the start.
    unsigned char* p = out + 2;
    out[0] = 0x30;
    out[1] = static_cast<unsigned char>(n);
    ok = i2d_ASN1_OBJECT(obj, &p) == n;
    *outlen = static_cast<size_t>(n) + 2;
  }
  ASN1_OBJECT_free(owned);
  return ok;
}

}  // namespace

// Chooses the library calls by the key's kind. Null means the kind has no signer here, and
// sig_init turns that into an invalid key error.
const Signer* signer_for(const VORN_KEY* key) noexcept {
  if (key == nullptr) return nullptr;
  switch (key->row->kind) {
    case Kind::MLDSA: return &kMldsaSigner;
    case Kind::SLHDSA: return &kSlhdsaSigner;
    case Kind::COMPOSITE: return &kCompositeSigner;
    default: return nullptr;
  }
}

// Creates a context with no key; sig_init must bind one before it can sign or verify. The family
// is kept by address, so it must outlive the context.
void* sig_newctx(const SigFamily& family, void* provctx, const char* propq) noexcept {
  auto* ctx = static_cast<VORN_SIG_CTX*>(OPENSSL_zalloc(sizeof(VORN_SIG_CTX)));
  if (ctx == nullptr || (propq != nullptr && (ctx->propq = OPENSSL_strdup(propq)) == nullptr)) {
    OPENSSL_free(ctx);
    VORN_RAISE(VORN_R_MALLOC_FAILURE, family.names.newctx);
    return nullptr;
  }
  ctx->libctx = libctx_of(provctx);
  ctx->family = &family;
  // Zeroed memory is the right default for the other settings, such as fresh randomness and no mu,
  // but message encoding is on unless a parameter turns it off.
  ctx->message_encoding = 1;
  return ctx;
}

// Releases what the context owns, including a half-built copy from sig_dupctx. The key is not
// freed here.
void sig_freectx(void* vctx) noexcept {
  VORN_SIG_CTX* ctx = as_ctx(vctx);
  if (ctx == nullptr) return;
  EVP_MD_CTX_free(ctx->hash);
  OPENSSL_clear_free(ctx->buf, ctx->buf_cap);
  OPENSSL_free(ctx->signature);
  OPENSSL_free(ctx->propq);
  // The test entropy and the context string go with the record.
  OPENSSL_clear_free(ctx, sizeof *ctx);
}

// Copies a context in the middle of an operation, so both can go on from the same point
// independently. The record is copied whole, then each owned pointer is replaced by its own
// duplicate, while the key pointer is shared.
void* sig_dupctx(void* vctx) noexcept {
  const VORN_SIG_CTX* src = as_ctx(vctx);
  if (src == nullptr) return nullptr;
  auto* dst = static_cast<VORN_SIG_CTX*>(OPENSSL_malloc(sizeof(VORN_SIG_CTX)));
  if (dst == nullptr) {
    VORN_RAISE(VORN_R_MALLOC_FAILURE, src->family->names.dupctx);
    return nullptr;
  }
  *dst = *src;
  // Every owned pointer is cleared before the first duplication. If one fails, sig_freectx then
  // frees just what the copy has acquired and not the source's memory.
  dst->propq = nullptr;
  dst->hash = nullptr;
  dst->buf = nullptr;
  dst->buf_len = dst->buf_cap = 0;
  dst->signature = nullptr;
  dst->signature_len = 0;
  bool ok = true;
  if (src->propq != nullptr) ok = (dst->propq = OPENSSL_strdup(src->propq)) != nullptr;
  if (ok && src->hash != nullptr) ok = (dst->hash = EVP_MD_CTX_dup(src->hash)) != nullptr;
  // The length and capacity were zeroed above, so append allocates a new buffer and sets both
  // again.
  if (ok && src->buf_len > 0) ok = append(dst, src->buf, src->buf_len);
  if (ok && src->signature != nullptr) {
    ok = (dst->signature = static_cast<unsigned char*>(OPENSSL_memdup(src->signature, src->signature_len))) !=
         nullptr;
    dst->signature_len = ok ? src->signature_len : 0;
  }
  if (!ok) {
    sig_freectx(dst);
    return nullptr;
  }
  return dst;
}

// Binds a key for signing or verifying and drops any unfinished stream. Each family takes only its
// own kind of key.
int sig_init(void* vctx, void* vkey, const OSSL_PARAM params[], SigOp op) noexcept {
  VORN_SIG_CTX* ctx = as_ctx(vctx);
  auto* key = static_cast<VORN_KEY*>(vkey);
  if (ctx == nullptr) return 0;
  const char* func = op == SigOp::Sign ? ctx->family->names.sign_init : ctx->family->names.verify_init;
  if (key == nullptr || !ctx->family->accepts(key) || signer_for(key) == nullptr)
    return raise0(VORN_R_INVALID_KEY, func);
  ctx->key = key;
  ctx->signer = signer_for(key);
  ctx->op = op;
  reset_stream(ctx);
  // A key lacking the needed part is unbound again, so later calls fail on the missing key instead
  // of using it.
  if (!key_ready(ctx, op, func)) {
    ctx->key = nullptr;
    ctx->signer = nullptr;
    return 0;
  }
  // Parameters come last because the accepted test entropy length depends on the key just bound.
  return sig_set_ctx_params(ctx, params);
}

// Init for the digest-sign and digest-verify entries. A null or empty digest name means none was
// asked for and goes on to the ordinary init.
int sig_digest_init(void* vctx, const char* mdname, void* vkey, const OSSL_PARAM params[], SigOp op) noexcept {
  VORN_SIG_CTX* ctx = as_ctx(vctx);
  if (ctx == nullptr) return 0;
  // A digest named here asks for a pre-hash signature; signing the message
  // in another scheme instead would report success for what was not done.
  if (mdname != nullptr && mdname[0] != '\0' && ctx->family->refuse_digest) {
    raise_detail(VORN_R_UNSUPPORTED, __FILE__, __LINE__,
                 op == SigOp::Sign ? ctx->family->names.sign_init : ctx->family->names.verify_init,
                 "explicit digest not supported: %s", mdname);
    return 0;
  }
  return sig_init(ctx, vkey, params, op);
}

int sig_sign(void* vctx, unsigned char* sig, size_t* siglen, size_t sigsize, const unsigned char* tbs,
             size_t tbslen) noexcept {
  VORN_SIG_CTX* ctx = as_ctx(vctx);
  const char* func = ctx != nullptr ? ctx->family->names.sign : "";
  const int pro = sign_prologue(ctx, sig, siglen, sigsize, func);
  if (pro != 1) return pro == 2 ? 1 : 0;
  return sign_message(ctx, sig, siglen, sigsize, whole(ctx, tbs, tbslen), func);
}

int sig_verify(void* vctx, const unsigned char* sig, size_t siglen, const unsigned char* tbs,
               size_t tbslen) noexcept {
  VORN_SIG_CTX* ctx = as_ctx(vctx);
  if (ctx == nullptr || !key_ready(ctx, SigOp::Verify, ctx->family->names.verify)) return 0;
  return verify_message(ctx, sig, siglen, whole(ctx, tbs, tbslen), ctx->family->names.verify);
}

// Feeds the running hash or the buffer, whichever start_stream chose. A null pointer is accepted
// only with length 0.
int sig_update(void* vctx, const unsigned char* data, size_t len) noexcept {
  VORN_SIG_CTX* ctx = as_ctx(vctx);
  if (ctx == nullptr || ctx->key == nullptr || ctx->signer == nullptr || (data == nullptr && len > 0)) return 0;
  // Runs before the empty-length return, so an empty update still starts the stream.
  if (!start_stream(ctx)) return 0;
  if (len == 0) return 1;
  if (ctx->hash != nullptr) return EVP_DigestUpdate(ctx->hash, data, len) == 1 ? 1 : 0;
  return append(ctx, data, len) ? 1 : 0;
}

// Signs the streamed message. Once the prologue has passed, the stream is spent even if signing
// fails; a size query or a buffer that is too small leaves it intact.
int sig_sign_final(void* vctx, unsigned char* sig, size_t* siglen, size_t sigsize) noexcept {
  VORN_SIG_CTX* ctx = as_ctx(vctx);
  const char* func = ctx != nullptr ? ctx->family->names.sign_final : "";
  const int pro = sign_prologue(ctx, sig, siglen, sigsize, func);
  if (pro != 1) return pro == 2 ? 1 : 0;
  unsigned char mu[64];
  SigMessage m{};
  int ok = stream_message(ctx, mu, &m) ? sign_message(ctx, sig, siglen, sigsize, m, func)
                                       : raise0(VORN_R_SIGNING_FAILED, func);
  OPENSSL_cleanse(mu, sizeof mu);
  reset_stream(ctx);  // the message is spent
  return ok;
}

// Verifies the streamed message. The stream is reset for a good and a bad signature alike, so a
// second try has to feed the message again.
int sig_verify_final(void* vctx, const unsigned char* sig, size_t siglen) noexcept {
  VORN_SIG_CTX* ctx = as_ctx(vctx);
  if (ctx == nullptr) return 0;
  const char* func = ctx->family->names.verify_final;
  if (!key_ready(ctx, SigOp::Verify, func)) return 0;
  unsigned char mu[64];
  SigMessage m{};
  const int ok = stream_message(ctx, mu, &m) ? verify_message(ctx, sig, siglen, m, func)
                                             : raise0(VORN_R_VERIFY_FAILED, func);
  OPENSSL_cleanse(mu, sizeof mu);
  reset_stream(ctx);
  return ok;
}

// For callers that gave the signature as a parameter beforehand and pass none here.
int sig_verify_message_final(void* vctx) noexcept {
  VORN_SIG_CTX* ctx = as_ctx(vctx);
  if (ctx == nullptr) return 0;
  if (ctx->signature == nullptr) return raise0(VORN_R_INVALID_ENCODING, ctx->family->names.verify_final);
  return sig_verify_final(ctx, ctx->signature, ctx->signature_len);
}

// Applies the parameters one at a time, so those handled before a refused one stay in effect. Null
// params succeed and change nothing.
int sig_set_ctx_params(void* vctx, const OSSL_PARAM params[]) noexcept {
  VORN_SIG_CTX* ctx = as_ctx(vctx);
  if (ctx == nullptr) return 0;
  if (params == nullptr) return 1;
  const SigFamily& fam = *ctx->family;
  const char* func = fam.names.set_params;
  OctetsIn o;
  switch (get_octets(params, OSSL_SIGNATURE_PARAM_CONTEXT_STRING, &o)) {
    case Read::Absent: break;
    case Read::Malformed: return raise0(VORN_R_INVALID_PARAMETER, func);
    case Read::Ok:
      if (o.len > sizeof ctx->context) return raise0(VORN_R_INVALID_PARAMETER, func);
      if (o.len > 0) std::memcpy(ctx->context, o.data, o.len);
      ctx->context_len = o.len;
      break;
  }
  switch (get_octets(params, OSSL_SIGNATURE_PARAM_SIGNATURE, &o)) {
    case Read::Absent: break;
    case Read::Malformed: return raise0(VORN_R_INVALID_PARAMETER, func);
    case Read::Ok: {
      // At least one byte is allocated so that an empty signature still has a non-null pointer,
      // which is how sig_verify_message_final knows that one was set.
      auto* copy = static_cast<unsigned char*>(OPENSSL_malloc(o.len > 0 ? o.len : 1));
      if (copy == nullptr) return raise0(VORN_R_MALLOC_FAILURE, func);
      if (o.len > 0) std::memcpy(copy, o.data, o.len);
      // The old signature is released only once the new copy exists, so a failed allocation leaves
      // it in place.
      OPENSSL_free(ctx->signature);
      ctx->signature = copy;
      ctx->signature_len = o.len;
      break;
    }
  }
  const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, OSSL_SIGNATURE_PARAM_DETERMINISTIC);
  if (p != nullptr && !OSSL_PARAM_get_int(p, &ctx->deterministic)) return raise0(VORN_R_INVALID_PARAMETER, func);
  const Read entropy = get_octets(params, OSSL_SIGNATURE_PARAM_TEST_ENTROPY, &o);
  if (entropy != Read::Absent) {
    // A refused value also forgets the one before it.
    OPENSSL_cleanse(ctx->test_entropy, sizeof ctx->test_entropy);
    ctx->test_entropy_len = 0;
    // The length must match what the bound key's family draws per signature. After a refusal the
    // stored length is 0, so pick_rnd falls back to the deterministic flag or fresh bytes.
    if (entropy == Read::Malformed || o.len != fam.entropy_len(ctx->key) || o.len > sizeof ctx->test_entropy)
      return raise0(VORN_R_INVALID_PARAMETER, func);
    if (o.len > 0) std::memcpy(ctx->test_entropy, o.data, o.len);
    ctx->test_entropy_len = o.len;
  }
  p = OSSL_PARAM_locate_const(params, OSSL_SIGNATURE_PARAM_MESSAGE_ENCODING);
  if (p != nullptr && !OSSL_PARAM_get_int(p, &ctx->message_encoding)) return raise0(VORN_R_INVALID_PARAMETER, func);
  if (fam.has_mu) {
    p = OSSL_PARAM_locate_const(params, OSSL_SIGNATURE_PARAM_MU);
    if (p != nullptr && !OSSL_PARAM_get_int(p, &ctx->mu)) return raise0(VORN_R_INVALID_PARAMETER, func);
  }
  if (fam.refuse_digest) {
    const char* md = nullptr;
    switch (get_utf8(params, OSSL_SIGNATURE_PARAM_DIGEST, &md)) {
      case Read::Absent: break;
      case Read::Malformed: return raise0(VORN_R_INVALID_PARAMETER, func);
      case Read::Ok:
        // An empty name is accepted, matching the empty digest name that sig_get_ctx_params
        // reports.
        if (md != nullptr && md[0] != '\0') return raise0(VORN_R_UNSUPPORTED, func);
        break;
    }
  }
  return 1;
}

int sig_get_ctx_params(void* vctx, OSSL_PARAM params[]) noexcept {
  VORN_SIG_CTX* ctx = as_ctx(vctx);
  if (ctx == nullptr) return 0;
  OSSL_PARAM* p = OSSL_PARAM_locate(params, OSSL_SIGNATURE_PARAM_ALGORITHM_ID);
  if (p != nullptr) {
    unsigned char der[128];
    size_t len = 0;
    // The identifier comes from the key's row, so there is none to give before init.
    if (ctx->key == nullptr) return 0;
    if (!algorithm_id_der(ctx->key, der, &len)) return raise0(VORN_R_MISSING_OID, ctx->family->names.get_params);
    if (!OSSL_PARAM_set_octet_string(p, der, len)) return 0;
  }
  if (!set_octets_if(params, OSSL_SIGNATURE_PARAM_CONTEXT_STRING, ctx->context, ctx->context_len, true)) return 0;
  if (ctx->family->refuse_digest) {
    // No pre-hash digest is ever in use.
    p = OSSL_PARAM_locate(params, OSSL_SIGNATURE_PARAM_DIGEST);
    if (p != nullptr && !OSSL_PARAM_set_utf8_string(p, "")) return 0;
  }
  return 1;
}

}  // namespace vorn::prov
