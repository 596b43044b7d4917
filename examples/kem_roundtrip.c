/* ML-KEM round trip with libvorn-pqc: Bob makes a key pair, Alice
 * encapsulates a fresh secret to Bob's public key, Bob decapsulates the
 * ciphertext, and both hold the same 32 bytes. Run for each level.
 *
 *   cc kem_roundtrip.c $(pkg-config --cflags --libs vorn-pqc) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vorn/kem.h>

static int round_trip(const char *name) {
  VORN_KEM *kem = VORN_KEM_new(name); /* sizes and level of the set */
  if (kem == NULL) return -1;
  uint8_t *pk = malloc(kem->public_key_size);
  uint8_t *sk = malloc(kem->secret_key_size);
  uint8_t *ct = malloc(kem->ciphertext_size);
  uint8_t alice[VORN_KEM_SHARED_SECRET_BYTES], bob[VORN_KEM_SHARED_SECRET_BYTES];
  int rc = VORN_KEM_ERROR_MEMORY;
  if (pk != NULL && sk != NULL && ct != NULL) {
    rc = VORN_KEM_keypair(kem, pk, sk);                    /* Bob */
    if (rc == 0) rc = VORN_KEM_encaps(kem, ct, alice, pk); /* Alice: ct goes to Bob */
    if (rc == 0) rc = VORN_KEM_decaps(kem, bob, ct, sk);   /* Bob */
    if (rc == 0 && memcmp(alice, bob, sizeof alice) != 0) rc = VORN_KEM_ERROR_GENERAL;
  }
  if (rc == 0)
    printf("%s: public key %zu bytes, ciphertext %zu bytes, shared secret agrees\n", kem->name,
           kem->public_key_size, kem->ciphertext_size);
  else
    fprintf(stderr, "%s: %s\n", name, VORN_KEM_get_error_string(rc));
  /* The secret key and the shared secrets are secrets: wipe them. */
  if (sk != NULL) VORN_KEM_secure_zero(sk, kem->secret_key_size);
  VORN_KEM_secure_zero(alice, sizeof alice);
  VORN_KEM_secure_zero(bob, sizeof bob);
  free(pk);
  free(sk);
  free(ct);
  VORN_KEM_free(kem);
  return rc;
}

int main(void) {
  if (VORN_KEM_init() != 0) {
    fputs("cannot initialise libvorn-pqc (random source)\n", stderr);
    return 1;
  }
  int failed = 0;
  const char *const names[] = {"ML-KEM-512", "ML-KEM-768", "ML-KEM-1024"};
  for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) failed |= round_trip(names[i]) != 0;
  VORN_KEM_cleanup();
  return failed ? 1 : 0;
}
