/* A program using the installed libvorn-pqc, as the README shows: an
 * ML-KEM-768 exchange and an ML-DSA-65 signature. Built against the
 * installed copy through pkg-config and through find_package(vorn-pqc). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vorn/kem.h>
#include <vorn/mldsa.h>

int main(void) {
  const int level = 3; /* ML-KEM-768 */
  uint8_t *pk = malloc(VORN_KEM_get_public_key_size(level));
  uint8_t *sk = malloc(VORN_KEM_get_secret_key_size(level));
  uint8_t *ct = malloc(VORN_KEM_get_ciphertext_size(level));
  uint8_t ss1[32], ss2[32];
  /* The chain stops at the first failure, so each call runs only after the ones it depends on. The
     shared secrets are compared last, once both sides have filled them in. */
  if (!pk || !sk || !ct || VORN_KEM_init() != 0 || VORN_KEM_keypair_generate(level, pk, sk) != 0 ||
      VORN_KEM_encapsulate(level, ct, ss1, pk) != 0 || VORN_KEM_decapsulate(level, ss2, ct, sk) != 0 ||
      memcmp(ss1, ss2, sizeof ss1) != 0) {
    fprintf(stderr, "app: ML-KEM-768 exchange failed\n");
    return 1;
  }

  /* sizeof msg counts the terminating zero, so 35 bytes are signed for 34 visible characters.
     Signing and verifying must both use that same length. */
  static const uint8_t msg[] = "signed by an installed libvorn-pqc";
  VORN_MLDSA *dsa = VORN_MLDSA_new("ML-DSA-65");
  if (!dsa || VORN_MLDSA_init() != 0) return 1;
  /* Kept in a local variable because dsa is freed before the secret key is wiped, and its size
     field can no longer be read then. */
  const size_t dsk_len = dsa->secret_key_size;
  uint8_t *dpk = malloc(dsa->public_key_size), *dsk = malloc(dsk_len);
  uint8_t *sig = malloc(dsa->signature_size);
  size_t siglen = dsa->signature_size; /* capacity in, length out */
  int ok = dpk && dsk && sig && VORN_MLDSA_keypair(dsa, dpk, dsk) == 0 &&
           VORN_MLDSA_sign_with_context(dsa, sig, &siglen, msg, sizeof msg, NULL, 0, dsk) == 0 &&
           VORN_MLDSA_verify_with_context(dsa, sig, siglen, msg, sizeof msg, NULL, 0, dpk) == 0;
  sig[0] ^= 1;
  ok = ok && VORN_MLDSA_verify_with_context(dsa, sig, siglen, msg, sizeof msg, NULL, 0, dpk) != 0;
  VORN_MLDSA_free(dsa);
  if (!ok) {
    fprintf(stderr, "app: ML-DSA-65 signature failed\n");
    return 1;
  }
  printf("app: ML-KEM-768 and ML-DSA-65 OK with libvorn-pqc %s\n", VORN_KEM_get_version());
  /* Wiping has to come before free, while the memory still belongs to the program. Keys,
     ciphertext and signature that are public are released as they are. */
  VORN_KEM_secure_zero(sk, VORN_KEM_get_secret_key_size(level));
  VORN_KEM_secure_zero(ss1, sizeof ss1);
  VORN_KEM_secure_zero(ss2, sizeof ss2);
  VORN_MLDSA_secure_zero(dsk, dsk_len);
  free(pk), free(sk), free(ct), free(dpk), free(dsk), free(sig);
  return 0;
}
