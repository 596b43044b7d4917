// The named signature dispatch tables, one per catalogue row of ML-DSA
// (every entry, streaming included) and of SLH-DSA (whole messages only).
// The rows of a kind are alike: the key bound at init decides the set.
#include <openssl/core.h>

#include "core/catalogue.h"
#include "core/catalogue_select.h"
#include "core/kinds.h"
#include "core/op_table.h"

// Declares the functions that VORN_SIG_ENTRIES defines, so the tables can take their addresses
// without including the context header. The two lists are kept in step by hand. With C linkage a
// function's name does not carry its parameter types, so a changed parameter in one list still
// links and goes wrong only when the function is called. Change both macros together, and declare
// an entry here before a table refers to it.
#define VORN_SIG_DECLARE(P)                                                                                      \
  extern "C" {                                                                                                   \
  void* P##_newctx(void*, const char*);                                                                          \
  void P##_freectx(void*);                                                                                       \
  void* P##_dupctx(void*);                                                                                       \
  int P##_sign_init(void*, void*, const OSSL_PARAM[]);                                                           \
  int P##_verify_init(void*, void*, const OSSL_PARAM[]);                                                         \
  int P##_sign(void*, unsigned char*, size_t*, size_t, const unsigned char*, size_t);                            \
  int P##_verify(void*, const unsigned char*, size_t, const unsigned char*, size_t);                             \
  int P##_sign_message_init(void*, void*, const OSSL_PARAM[]);                                                   \
  int P##_sign_message_update(void*, const unsigned char*, size_t);                                              \
  int P##_sign_message_final(void*, unsigned char*, size_t*, size_t);                                            \
  int P##_verify_message_init(void*, void*, const OSSL_PARAM[]);                                                 \
  int P##_verify_message_update(void*, const unsigned char*, size_t);                                            \
  int P##_verify_message_final(void*);                                                                           \
  int P##_digest_sign_init(void*, const char*, void*, const OSSL_PARAM[]);                                       \
  int P##_digest_sign_update(void*, const unsigned char*, size_t);                                               \
  int P##_digest_sign_final(void*, unsigned char*, size_t*, size_t);                                             \
  int P##_digest_sign(void*, unsigned char*, size_t*, size_t, const unsigned char*, size_t);                     \
  int P##_digest_verify_init(void*, const char*, void*, const OSSL_PARAM[]);                                     \
  int P##_digest_verify_update(void*, const unsigned char*, size_t);                                             \
  int P##_digest_verify_final(void*, const unsigned char*, size_t);                                              \
  int P##_digest_verify(void*, const unsigned char*, size_t, const unsigned char*, size_t);                      \
  int P##_get_ctx_params(void*, OSSL_PARAM[]);                                                                   \
  const OSSL_PARAM* P##_gettable_ctx_params(void*, void*);                                                       \
  int P##_set_ctx_params(void*, const OSSL_PARAM[]);                                                             \
  const OSSL_PARAM* P##_settable_ctx_params(void*, void*);                                                       \
  }
// One set of functions per kind, not per row. Each catalogue row brings its kind and tag, and the
// tag goes only into the table name: a row with tag abc names vorn_abc_signature_functions, while
// its entries still come from the prefix of the kind. Both prefixes declare the full set, although
// the SLH-DSA tables use the one-shot selection; an unused declaration needs no definition. A new
// kind needs a declaration here and its own VORN_ONLY line below.
VORN_SIG_DECLARE(vorn_mldsa_sig)
VORN_SIG_DECLARE(vorn_slhdsa_sig)

#define VORN_KEYTYPE(kind, name, tag, ...)                                                        \
  VORN_ONLY(kind, MLDSA, VORN_OP_TABLE(vorn_##tag##_signature_functions, SIGNATURE, vorn_mldsa_sig)) \
  VORN_ONLY(kind, SLHDSA, VORN_OP_TABLE(vorn_##tag##_signature_functions, SIGNATURE_ONESHOT, vorn_slhdsa_sig))
#include "core/catalogue.def"
