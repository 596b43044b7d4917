#pragma once
// The one signature context of the provider. Its body is shared by every
// signature table: key binding, the parameters ("context-string",
// "deterministic", "test-entropy", "message-encoding", "mu", "signature"),
// the per-signature randomness, message accumulation for streamed calls,
// output handling and "algorithm-id". What differs is
//
//  - the family of a table (SigFamily): which key kinds it signs with, the
//    length of its test entropy, whether a digest name is refused;
//  - the signer of a key kind (Signer): the library sign and verify calls
//    and how a streamed message is accumulated. A new key kind (the
//    composite signatures) is a new Signer, not a new context.
#include <openssl/core.h>
#include <openssl/evp.h>
#include <openssl/types.h>

#include <cstddef>

#include "keymgmt/key.h"

namespace vorn::prov {

struct VORN_SIG_CTX;

// A message as the signer receives it.
struct SigMessage {
  const unsigned char* data;
  size_t len;
  bool is_mu;                      // data is the ML-DSA mu of the message, not the message
  bool encode;                     // "message-encoding" 1: 0x00 || len(ctx) || ctx || message
  const unsigned char* context;    // the context string (encode only)
  size_t context_len;
};

struct Signer {
  size_t (*sig_size)(const VORN_KEY* key);
  // *siglen is the capacity of sig on entry, the length on return. rnd is
  // the per-signature randomness of the family's length, or NULL for the
  // deterministic variant. Returns 0 or a provider reason code.
  int (*sign)(const VORN_KEY* key, const SigMessage& m, const unsigned char* rnd, unsigned char* sig,
              size_t* siglen);
  int (*verify)(const VORN_KEY* key, const SigMessage& m, const unsigned char* sig, size_t siglen);
  // Streamed messages: starts the incremental state (ctx->hash) when the
  // kind hashes as it goes; NULL or false from it means the message is
  // buffered whole. `finish` turns the state into the message to sign
  // (into `out`, at most 64 bytes). NULL when the kind cannot stream.
  bool (*stream_start)(VORN_SIG_CTX* ctx);
  bool (*stream_finish)(VORN_SIG_CTX* ctx, unsigned char out[64], SigMessage* m);
};

// Error function names of a family, as raised.
struct SigNames {
  const char* newctx;
  const char* dupctx;
  const char* sign_init;
  const char* verify_init;
  const char* sign;
  const char* verify;
  const char* set_params;
  const char* get_params;
  const char* sign_final;
  const char* verify_final;
};

struct SigFamily {
  bool (*accepts)(const VORN_KEY* key);
  // Length of "test-entropy" for a bound key (NULL: none bound yet); 0
  // means only an empty value is accepted.
  size_t (*entropy_len)(const VORN_KEY* key);
  // A digest name at digest-sign/verify init would ask for a pre-hash
  // variant this table does not report in "algorithm-id": refuse it. When
  // false the name is ignored and the signature is the pure one.
  bool refuse_digest;
  bool has_mu;
  const OSSL_PARAM* settable;
  const OSSL_PARAM* gettable;
  SigNames names;
};

enum class SigOp { None, Sign, Verify };

struct VORN_SIG_CTX {
  OSSL_LIB_CTX* libctx;
  const SigFamily* family;
  char* propq;
  VORN_KEY* key;  // borrowed
  const Signer* signer;
  SigOp op;

  unsigned char context[255];
  size_t context_len;
  unsigned char test_entropy[64];
  size_t test_entropy_len;
  int deterministic;
  int message_encoding;
  int mu;

  // Streaming: the incremental hash of the kind, or the whole message.
  bool streaming;
  EVP_MD_CTX* hash;
  unsigned char* buf;
  size_t buf_len, buf_cap;
  // "signature", for verify-message-final.
  unsigned char* signature;
  size_t signature_len;
};

// The signer of a key kind, or NULL.
const Signer* signer_for(const VORN_KEY* key) noexcept;
extern const Signer kMldsaSigner;
extern const Signer kSlhdsaSigner;
extern const SigFamily kMldsaFamily;
extern const SigFamily kSlhdsaFamily;

// The shared body (sig_ctx.cpp), in OpenSSL's shapes.
void* sig_newctx(const SigFamily& family, void* provctx, const char* propq) noexcept;
void sig_freectx(void* ctx) noexcept;
void* sig_dupctx(void* ctx) noexcept;
int sig_init(void* ctx, void* key, const OSSL_PARAM params[], SigOp op) noexcept;
int sig_digest_init(void* ctx, const char* mdname, void* key, const OSSL_PARAM params[], SigOp op) noexcept;
int sig_sign(void* ctx, unsigned char* sig, size_t* siglen, size_t sigsize, const unsigned char* tbs,
             size_t tbslen) noexcept;
int sig_verify(void* ctx, const unsigned char* sig, size_t siglen, const unsigned char* tbs, size_t tbslen) noexcept;
int sig_update(void* ctx, const unsigned char* data, size_t len) noexcept;
int sig_sign_final(void* ctx, unsigned char* sig, size_t* siglen, size_t sigsize) noexcept;
int sig_verify_final(void* ctx, const unsigned char* sig, size_t siglen) noexcept;
int sig_verify_message_final(void* ctx) noexcept;
int sig_set_ctx_params(void* ctx, const OSSL_PARAM params[]) noexcept;
int sig_get_ctx_params(void* ctx, OSSL_PARAM params[]) noexcept;

}  // namespace vorn::prov
