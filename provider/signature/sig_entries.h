/*
 * Generates the C functions that OpenSSL calls for a signature algorithm; no logic of its own
 * lives here. One-shot calls go straight to sig_sign or sig_verify, while streamed ones run init,
 * any number of updates and a final on the same context. The message and digest variants meet in
 * the same shared update function, so they differ only in how they start and, for verifying, in
 * where the signature comes from. Signing finals share one function, whereas verify_message_final
 * uses the signature stored in the context and digest_verify_final takes it as an argument.
 */
#pragma once
// VORN_SIG_ENTRIES(P, family) defines the signature entry points under the
// prefix P that the operation table generator names (core/op_table.h), each
// a call into the shared context body with the family fixed at newctx.
#include <openssl/core.h>

#include "signature/sig_ctx.h"

// Expand it once per prefix, at file scope of a source file: these are external definitions, so a
// second expansion in the program would clash at link time. FAMILY is used only by newctx and the
// two parameter lists, and must be a name visible at global scope. newctx stores its address in
// the context, so the object has to outlive every context. All other entries find the family
// through the context. The two list functions ignore their arguments and so give the same list for
// every key. The names have C linkage, matching the declarations in sig_tables.cpp.
#define VORN_SIG_ENTRIES(P, FAMILY)                                                                              \
  extern "C" {                                                                                                   \
  void* P##_newctx(void* provctx, const char* propq) { return ::vorn::prov::sig_newctx(FAMILY, provctx, propq); } \
  void P##_freectx(void* ctx) { ::vorn::prov::sig_freectx(ctx); }                                                \
  void* P##_dupctx(void* ctx) { return ::vorn::prov::sig_dupctx(ctx); }                                         \
  int P##_sign_init(void* ctx, void* key, const OSSL_PARAM params[]) {                                           \
    return ::vorn::prov::sig_init(ctx, key, params, ::vorn::prov::SigOp::Sign);                                 \
  }                                                                                                              \
  int P##_verify_init(void* ctx, void* key, const OSSL_PARAM params[]) {                                         \
    return ::vorn::prov::sig_init(ctx, key, params, ::vorn::prov::SigOp::Verify);                               \
  }                                                                                                              \
  int P##_sign(void* ctx, unsigned char* sig, size_t* siglen, size_t sigsize, const unsigned char* tbs,          \
               size_t tbslen) {                                                                                  \
    return ::vorn::prov::sig_sign(ctx, sig, siglen, sigsize, tbs, tbslen);                                       \
  }                                                                                                              \
  int P##_verify(void* ctx, const unsigned char* sig, size_t siglen, const unsigned char* tbs, size_t tbslen) {   \
    return ::vorn::prov::sig_verify(ctx, sig, siglen, tbs, tbslen);                                              \
  }                                                                                                              \
  int P##_sign_message_init(void* ctx, void* key, const OSSL_PARAM params[]) {                                   \
    return P##_sign_init(ctx, key, params);                                                                      \
  }                                                                                                              \
  int P##_sign_message_update(void* ctx, const unsigned char* in, size_t inlen) {                                \
    return ::vorn::prov::sig_update(ctx, in, inlen);                                                             \
  }                                                                                                              \
  int P##_sign_message_final(void* ctx, unsigned char* sig, size_t* siglen, size_t sigsize) {                    \
    return ::vorn::prov::sig_sign_final(ctx, sig, siglen, sigsize);                                              \
  }                                                                                                              \
  int P##_verify_message_init(void* ctx, void* key, const OSSL_PARAM params[]) {                                 \
    return P##_verify_init(ctx, key, params);                                                                    \
  }                                                                                                              \
  int P##_verify_message_update(void* ctx, const unsigned char* in, size_t inlen) {                              \
    return ::vorn::prov::sig_update(ctx, in, inlen);                                                             \
  }                                                                                                              \
  int P##_verify_message_final(void* ctx) { return ::vorn::prov::sig_verify_message_final(ctx); }                \
  int P##_digest_sign_init(void* ctx, const char* mdname, void* key, const OSSL_PARAM params[]) {                \
    return ::vorn::prov::sig_digest_init(ctx, mdname, key, params, ::vorn::prov::SigOp::Sign);                  \
  }                                                                                                              \
  int P##_digest_sign_update(void* ctx, const unsigned char* data, size_t len) {                                 \
    return ::vorn::prov::sig_update(ctx, data, len);                                                             \
  }                                                                                                              \
  int P##_digest_sign_final(void* ctx, unsigned char* sig, size_t* siglen, size_t sigsize) {                     \
    return ::vorn::prov::sig_sign_final(ctx, sig, siglen, sigsize);                                              \
  }                                                                                                              \
  int P##_digest_sign(void* ctx, unsigned char* sig, size_t* siglen, size_t sigsize, const unsigned char* tbs,   \
                      size_t tbslen) {                                                                           \
    return ::vorn::prov::sig_sign(ctx, sig, siglen, sigsize, tbs, tbslen);                                       \
  }                                                                                                              \
  int P##_digest_verify_init(void* ctx, const char* mdname, void* key, const OSSL_PARAM params[]) {              \
    return ::vorn::prov::sig_digest_init(ctx, mdname, key, params, ::vorn::prov::SigOp::Verify);                \
  }                                                                                                              \
  int P##_digest_verify_update(void* ctx, const unsigned char* data, size_t len) {                               \
    return ::vorn::prov::sig_update(ctx, data, len);                                                             \
  }                                                                                                              \
  int P##_digest_verify_final(void* ctx, const unsigned char* sig, size_t siglen) {                              \
    return ::vorn::prov::sig_verify_final(ctx, sig, siglen);                                                     \
  }                                                                                                              \
  int P##_digest_verify(void* ctx, const unsigned char* sig, size_t siglen, const unsigned char* tbs,            \
                        size_t tbslen) {                                                                         \
    return ::vorn::prov::sig_verify(ctx, sig, siglen, tbs, tbslen);                                              \
  }                                                                                                              \
  int P##_get_ctx_params(void* ctx, OSSL_PARAM params[]) { return ::vorn::prov::sig_get_ctx_params(ctx, params); } \
  const OSSL_PARAM* P##_gettable_ctx_params(void*, void*) { return (FAMILY).gettable; }                          \
  int P##_set_ctx_params(void* ctx, const OSSL_PARAM params[]) {                                                 \
    return ::vorn::prov::sig_set_ctx_params(ctx, params);                                                        \
  }                                                                                                              \
  const OSSL_PARAM* P##_settable_ctx_params(void*, void*) { return (FAMILY).settable; }                          \
  }
