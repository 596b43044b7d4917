/* Signatures with libvorn-pqc: ML-DSA-65 (FIPS 204) and the fast SLH-DSA
 * set SLH-DSA-SHAKE-128f (FIPS 205). Each signs a message with a context
 * string, verifies it, and checks that a changed message is refused.
 *
 *   cc sign_verify.c $(pkg-config --cflags --libs vorn-pqc) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vorn/mldsa.h>
#include <vorn/slhdsa.h>

static const uint8_t msg[] = "pay 10 coins to Bob";
static const uint8_t ctx[] = "examples/sign_verify"; /* binds the signature to its use */

static int mldsa(void) {
  VORN_MLDSA *dsa = VORN_MLDSA_new("ML-DSA-65");
  if (dsa == NULL) return -1;
  uint8_t *pk = malloc(dsa->public_key_size), *sk = malloc(dsa->secret_key_size);
  uint8_t *sig = malloc(dsa->signature_size);
  size_t siglen = dsa->signature_size; /* capacity in, length out */
  int rc = VORN_MLDSA_ERROR_MEMORY;
  if (pk != NULL && sk != NULL && sig != NULL) {
    rc = VORN_MLDSA_keypair(dsa, pk, sk);
    if (rc == 0) rc = VORN_MLDSA_sign_with_context(dsa, sig, &siglen, msg, sizeof msg, ctx, sizeof ctx, sk);
    if (rc == 0) rc = VORN_MLDSA_verify_with_context(dsa, sig, siglen, msg, sizeof msg, ctx, sizeof ctx, pk);
    /* The same signature over one byte less must not verify. */
    if (rc == 0 && VORN_MLDSA_verify_with_context(dsa, sig, siglen, msg, sizeof msg - 1, ctx, sizeof ctx, pk) == 0)
      rc = VORN_MLDSA_ERROR_GENERIC;
  }
  if (rc == 0)
    printf("%s: %zu-byte signature verifies, a changed message does not\n", dsa->name, siglen);
  else
    fprintf(stderr, "ML-DSA-65: %s\n", VORN_MLDSA_get_error_string(rc));
  if (sk != NULL) VORN_MLDSA_secure_zero(sk, dsa->secret_key_size);
  free(pk);
  free(sk);
  free(sig);
  VORN_MLDSA_free(dsa);
  return rc;
}

static int slhdsa(void) {
  /* The 'f' sets sign in milliseconds; the 's' sets give smaller
   * signatures but take far longer to sign. */
  VORN_SLHDSA *slh = VORN_SLHDSA_new("SLH-DSA-SHAKE-128f");
  if (slh == NULL) return -1;
  uint8_t pk[VORN_SLHDSA_MAX_PUBLIC_KEY_BYTES], sk[VORN_SLHDSA_MAX_SECRET_KEY_BYTES];
  uint8_t *sig = malloc(slh->signature_size);
  size_t siglen = slh->signature_size;
  int rc = VORN_SLHDSA_ERROR_MEMORY;
  if (sig != NULL) {
    rc = VORN_SLHDSA_keypair(slh, pk, sk);
    if (rc == 0) rc = VORN_SLHDSA_sign_with_ctx_str(slh, sig, &siglen, msg, sizeof msg, ctx, sizeof ctx, sk);
    /* Unlike ML-DSA's, SLH-DSA's verify takes the message first. */
    if (rc == 0) rc = VORN_SLHDSA_verify_with_ctx_str(slh, msg, sizeof msg, sig, siglen, ctx, sizeof ctx, pk);
    if (rc == 0 && VORN_SLHDSA_verify_with_ctx_str(slh, msg, sizeof msg - 1, sig, siglen, ctx, sizeof ctx, pk) == 0)
      rc = VORN_SLHDSA_ERROR_GENERIC;
  }
  if (rc == 0)
    printf("%s: %zu-byte signature verifies, a changed message does not\n", slh->name, siglen);
  else
    fprintf(stderr, "SLH-DSA-SHAKE-128f: %s\n", VORN_SLHDSA_get_error_string(rc));
  VORN_SLHDSA_secure_zero(sk, sizeof sk);
  free(sig);
  VORN_SLHDSA_free(slh);
  return rc;
}

int main(void) {
  if (VORN_MLDSA_init() != 0 || VORN_SLHDSA_init() != 0) {
    fputs("cannot initialise libvorn-pqc (random source)\n", stderr);
    return 1;
  }
  /* Both run, whatever the first gives. */
  const int mldsa_rc = mldsa(), slhdsa_rc = slhdsa();
  VORN_MLDSA_cleanup();
  VORN_SLHDSA_cleanup();
  return mldsa_rc == 0 && slhdsa_rc == 0 ? 0 : 1;
}
