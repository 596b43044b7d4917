/*
 * Builds OpenSSL dispatch tables at compile time by pasting a function prefix onto a fixed list of
 * operation names. VORN_OP_TABLE picks the list by its `op` word, each list turns into
 * VORN_DISPATCH entries, and an end marker closes the array so that libcrypto knows where to stop
 * reading. Tables made with the same op and prefix hold the same functions, so nothing in a table
 * itself tells its rows apart. A function added to a list must be defined for every prefix used
 * with that list, or those tables stop compiling. An operation left out of a list is simply not
 * offered to libcrypto.
 */
#pragma once
// The one operation dispatch-table generator:
//
//   VORN_OP_TABLE(vorn_mlkem768_kem_functions, KEM, vorn_mlkem)
//
// defines the named table from the functions of prefix P listed by
// VORN_OP_ENTRIES_<op>(P). A table shared by several rows (the hybrid KEM,
// the composite signature) is generated once under its own name; a table
// per row is generated at the bottom of the kind's operation file from the
// kind's own catalogue fragment (core/catalogue/<kind>.def).
#include <openssl/core.h>
#include <openssl/core_dispatch.h>

#include "core/dispatch.h"

// `op` is pasted into a macro name, so it must be exactly KEM, SIGNATURE or SIGNATURE_ONESHOT.
// With KEM and vorn_mlkem, the first entry pairs OSSL_FUNC_KEM_NEWCTX with vorn_mlkem_newctx.
// There is no comma before OSSL_DISPATCH_END because each list ends with its own; a list without
// it would not compile. A const array at namespace scope is normally local to its source file;
// extern "C" gives it external linkage and the unmangled name that other sources refer to. Use the
// macro at namespace scope, after the functions are declared, and without a semicolon, since the
// expansion has one.
#define VORN_OP_TABLE(table, op, P) \
  extern "C" const OSSL_DISPATCH table[] = {VORN_OP_ENTRIES_##op(P) OSSL_DISPATCH_END};

// KEM: P_newctx, P_freectx, P_dupctx, P_encapsulate_init, P_encapsulate,
// P_decapsulate_init, P_decapsulate, P_{get,set}_ctx_params and their lists.
#define VORN_OP_ENTRIES_KEM(P)                                                                                 \
  VORN_DISPATCH(OSSL_FUNC_KEM_NEWCTX, OSSL_FUNC_kem_newctx_fn, P##_newctx),                                    \
      VORN_DISPATCH(OSSL_FUNC_KEM_FREECTX, OSSL_FUNC_kem_freectx_fn, P##_freectx),                             \
      VORN_DISPATCH(OSSL_FUNC_KEM_DUPCTX, OSSL_FUNC_kem_dupctx_fn, P##_dupctx),                                \
      VORN_DISPATCH(OSSL_FUNC_KEM_ENCAPSULATE_INIT, OSSL_FUNC_kem_encapsulate_init_fn, P##_encapsulate_init),  \
      VORN_DISPATCH(OSSL_FUNC_KEM_ENCAPSULATE, OSSL_FUNC_kem_encapsulate_fn, P##_encapsulate),                 \
      VORN_DISPATCH(OSSL_FUNC_KEM_DECAPSULATE_INIT, OSSL_FUNC_kem_decapsulate_init_fn, P##_decapsulate_init),  \
      VORN_DISPATCH(OSSL_FUNC_KEM_DECAPSULATE, OSSL_FUNC_kem_decapsulate_fn, P##_decapsulate),                 \
      VORN_DISPATCH(OSSL_FUNC_KEM_GET_CTX_PARAMS, OSSL_FUNC_kem_get_ctx_params_fn, P##_get_ctx_params),        \
      VORN_DISPATCH(OSSL_FUNC_KEM_GETTABLE_CTX_PARAMS, OSSL_FUNC_kem_gettable_ctx_params_fn,                   \
                    P##_gettable_ctx_params),                                                                  \
      VORN_DISPATCH(OSSL_FUNC_KEM_SET_CTX_PARAMS, OSSL_FUNC_kem_set_ctx_params_fn, P##_set_ctx_params),        \
      VORN_DISPATCH(OSSL_FUNC_KEM_SETTABLE_CTX_PARAMS, OSSL_FUNC_kem_settable_ctx_params_fn,                   \
                    P##_settable_ctx_params),

// Signature: the one-shot, message-oriented and digest-style entries of
// provider-signature(7), streaming included.
#define VORN_OP_ENTRIES_SIGNATURE(P)                                                                           \
  VORN_DISPATCH(OSSL_FUNC_SIGNATURE_NEWCTX, OSSL_FUNC_signature_newctx_fn, P##_newctx),                        \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_FREECTX, OSSL_FUNC_signature_freectx_fn, P##_freectx),                 \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DUPCTX, OSSL_FUNC_signature_dupctx_fn, P##_dupctx),                    \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_SIGN_INIT, OSSL_FUNC_signature_sign_init_fn, P##_sign_init),           \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_SIGN, OSSL_FUNC_signature_sign_fn, P##_sign),                          \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_VERIFY_INIT, OSSL_FUNC_signature_verify_init_fn, P##_verify_init),     \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_VERIFY, OSSL_FUNC_signature_verify_fn, P##_verify),                    \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_SIGN_MESSAGE_INIT, OSSL_FUNC_signature_sign_message_init_fn,           \
                    P##_sign_message_init),                                                                    \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_SIGN_MESSAGE_UPDATE, OSSL_FUNC_signature_sign_message_update_fn,       \
                    P##_sign_message_update),                                                                  \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_SIGN_MESSAGE_FINAL, OSSL_FUNC_signature_sign_message_final_fn,         \
                    P##_sign_message_final),                                                                   \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_VERIFY_MESSAGE_INIT, OSSL_FUNC_signature_verify_message_init_fn,       \
                    P##_verify_message_init),                                                                  \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_VERIFY_MESSAGE_UPDATE, OSSL_FUNC_signature_verify_message_update_fn,   \
                    P##_verify_message_update),                                                                \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_VERIFY_MESSAGE_FINAL, OSSL_FUNC_signature_verify_message_final_fn,     \
                    P##_verify_message_final),                                                                 \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DIGEST_SIGN_INIT, OSSL_FUNC_signature_digest_sign_init_fn,             \
                    P##_digest_sign_init),                                                                     \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DIGEST_SIGN_UPDATE, OSSL_FUNC_signature_digest_sign_update_fn,         \
                    P##_digest_sign_update),                                                                   \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DIGEST_SIGN_FINAL, OSSL_FUNC_signature_digest_sign_final_fn,           \
                    P##_digest_sign_final),                                                                    \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DIGEST_SIGN, OSSL_FUNC_signature_digest_sign_fn, P##_digest_sign),     \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DIGEST_VERIFY_INIT, OSSL_FUNC_signature_digest_verify_init_fn,         \
                    P##_digest_verify_init),                                                                   \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DIGEST_VERIFY_UPDATE, OSSL_FUNC_signature_digest_verify_update_fn,     \
                    P##_digest_verify_update),                                                                 \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DIGEST_VERIFY_FINAL, OSSL_FUNC_signature_digest_verify_final_fn,       \
                    P##_digest_verify_final),                                                                  \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DIGEST_VERIFY, OSSL_FUNC_signature_digest_verify_fn, P##_digest_verify), \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_GET_CTX_PARAMS, OSSL_FUNC_signature_get_ctx_params_fn,                 \
                    P##_get_ctx_params),                                                                       \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_GETTABLE_CTX_PARAMS, OSSL_FUNC_signature_gettable_ctx_params_fn,       \
                    P##_gettable_ctx_params),                                                                  \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_SET_CTX_PARAMS, OSSL_FUNC_signature_set_ctx_params_fn,                 \
                    P##_set_ctx_params),                                                                       \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_SETTABLE_CTX_PARAMS, OSSL_FUNC_signature_settable_ctx_params_fn,       \
                    P##_settable_ctx_params),

// Signature, whole messages only: message inits with one-shot sign and
// verify, and the one-shot digest-style calls. No plain sign/verify init and
// no updates.
#define VORN_OP_ENTRIES_SIGNATURE_ONESHOT(P)                                                                   \
  VORN_DISPATCH(OSSL_FUNC_SIGNATURE_NEWCTX, OSSL_FUNC_signature_newctx_fn, P##_newctx),                        \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_FREECTX, OSSL_FUNC_signature_freectx_fn, P##_freectx),                 \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DUPCTX, OSSL_FUNC_signature_dupctx_fn, P##_dupctx),                    \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_SIGN_MESSAGE_INIT, OSSL_FUNC_signature_sign_message_init_fn,           \
                    P##_sign_message_init),                                                                    \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_SIGN, OSSL_FUNC_signature_sign_fn, P##_sign),                          \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_VERIFY_MESSAGE_INIT, OSSL_FUNC_signature_verify_message_init_fn,       \
                    P##_verify_message_init),                                                                  \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_VERIFY, OSSL_FUNC_signature_verify_fn, P##_verify),                    \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DIGEST_SIGN_INIT, OSSL_FUNC_signature_digest_sign_init_fn,             \
                    P##_digest_sign_init),                                                                     \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DIGEST_SIGN, OSSL_FUNC_signature_digest_sign_fn, P##_digest_sign),     \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DIGEST_VERIFY_INIT, OSSL_FUNC_signature_digest_verify_init_fn,         \
                    P##_digest_verify_init),                                                                   \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_DIGEST_VERIFY, OSSL_FUNC_signature_digest_verify_fn, P##_digest_verify), \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_GET_CTX_PARAMS, OSSL_FUNC_signature_get_ctx_params_fn,                 \
                    P##_get_ctx_params),                                                                       \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_GETTABLE_CTX_PARAMS, OSSL_FUNC_signature_gettable_ctx_params_fn,       \
                    P##_gettable_ctx_params),                                                                  \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_SET_CTX_PARAMS, OSSL_FUNC_signature_set_ctx_params_fn,                 \
                    P##_set_ctx_params),                                                                       \
      VORN_DISPATCH(OSSL_FUNC_SIGNATURE_SETTABLE_CTX_PARAMS, OSSL_FUNC_signature_settable_ctx_params_fn,       \
                    P##_settable_ctx_params),
