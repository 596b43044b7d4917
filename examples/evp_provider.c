/* vornprovider through OpenSSL's EVP interface, in a library context of the
 * program's own (the default provider beside it for everything else):
 *  - an X25519MLKEM768 key pair; the sender encapsulates to the public key
 *    it received as SubjectPublicKeyInfo DER, the owner decapsulates;
 *  - an ML-DSA-65 key pair; sign, verify, and a PEM round trip of the key.
 *
 *   evp_provider [module-dir]     (the directory holding vornprovider.so;
 *                                  default: OpenSSL's own or $OPENSSL_MODULES)
 *   cc evp_provider.c -lcrypto */
#include <stdio.h>
#include <string.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

/* Every fetch asks for vornprovider: nothing silently falls back to the
 * default provider's ML-KEM or ML-DSA. */
static const char *const propq = "provider=vornprovider";

static int fail(const char *what) {
  fprintf(stderr, "evp_provider: %s failed\n", what);
  ERR_print_errors_fp(stderr);
  return 0;
}

static EVP_PKEY *generate(OSSL_LIB_CTX *lib, const char *type) {
  EVP_PKEY *key = NULL;
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(lib, type, propq);
  if (ctx == NULL || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_generate(ctx, &key) <= 0) fail(type);
  EVP_PKEY_CTX_free(ctx);
  if (key != NULL)
    printf("%s key from %s\n", EVP_PKEY_get0_type_name(key), OSSL_PROVIDER_get0_name(EVP_PKEY_get0_provider(key)));
  return key;
}

static int kem(OSSL_LIB_CTX *lib) {
  EVP_PKEY *owner = generate(lib, "X25519MLKEM768"), *received = NULL;
  EVP_PKEY_CTX *enc = NULL, *dec = NULL;
  unsigned char *spki = NULL, *ct = NULL, ss1[64], ss2[64];
  size_t ctlen = 0, len1 = sizeof ss1, len2 = sizeof ss2;
  int ok = 0;
  if (owner == NULL) goto done;
  /* What travels to the sender: the public key alone. */
  const int spkilen = i2d_PUBKEY(owner, &spki);
  const unsigned char *p = spki;
  if (spkilen <= 0 || (received = d2i_PUBKEY_ex(NULL, &p, spkilen, lib, propq)) == NULL) {
    fail("public key transfer");
    goto done;
  }
  /* The sender: a ciphertext and its shared secret (the first call sizes). */
  enc = EVP_PKEY_CTX_new_from_pkey(lib, received, propq);
  if (enc == NULL || EVP_PKEY_encapsulate_init(enc, NULL) <= 0 ||
      EVP_PKEY_encapsulate(enc, NULL, &ctlen, NULL, &len1) <= 0 || (ct = OPENSSL_malloc(ctlen)) == NULL ||
      EVP_PKEY_encapsulate(enc, ct, &ctlen, ss1, &len1) <= 0) {
    fail("encapsulation");
    goto done;
  }
  /* The owner: the same shared secret from the ciphertext. */
  dec = EVP_PKEY_CTX_new_from_pkey(lib, owner, propq);
  if (dec == NULL || EVP_PKEY_decapsulate_init(dec, NULL) <= 0 || EVP_PKEY_decapsulate(dec, ss2, &len2, ct, ctlen) <= 0) {
    fail("decapsulation");
    goto done;
  }
  ok = len1 == len2 && CRYPTO_memcmp(ss1, ss2, len1) == 0;
  printf("X25519MLKEM768: %d-byte SubjectPublicKeyInfo, %zu-byte ciphertext, %zu-byte shared secret %s\n", spkilen, ctlen,
         len1, ok ? "agrees" : "DIFFERS");
done:
  OPENSSL_cleanse(ss1, sizeof ss1);
  OPENSSL_cleanse(ss2, sizeof ss2);
  OPENSSL_free(ct);
  OPENSSL_free(spki);
  EVP_PKEY_CTX_free(enc);
  EVP_PKEY_CTX_free(dec);
  EVP_PKEY_free(received);
  EVP_PKEY_free(owner);
  return ok;
}

static int sign_verify(OSSL_LIB_CTX *lib, EVP_PKEY *key, const unsigned char *msg, size_t len) {
  unsigned char sig[4096]; /* ML-DSA-65 signatures are 3309 bytes */
  size_t siglen = sizeof sig;
  EVP_MD_CTX *s = EVP_MD_CTX_new(), *v = EVP_MD_CTX_new();
  /* No digest: ML-DSA signs the message itself. */
  const int ok = s != NULL && v != NULL && EVP_DigestSignInit_ex(s, NULL, NULL, lib, propq, key, NULL) == 1 &&
                 EVP_DigestSign(s, sig, &siglen, msg, len) == 1 &&
                 EVP_DigestVerifyInit_ex(v, NULL, NULL, lib, propq, key, NULL) == 1 &&
                 EVP_DigestVerify(v, sig, siglen, msg, len) == 1;
  EVP_MD_CTX_free(s);
  EVP_MD_CTX_free(v);
  return ok ? (int)siglen : 0;
}

static int dsa(OSSL_LIB_CTX *lib) {
  static const unsigned char msg[] = "signed through EVP by vornprovider";
  EVP_PKEY *key = generate(lib, "ML-DSA-65"), *reread = NULL;
  BIO *pem = BIO_new(BIO_s_mem());
  int ok = 0, siglen;
  if (key == NULL || pem == NULL) goto done;
  if ((siglen = sign_verify(lib, key, msg, sizeof msg)) == 0) {
    fail("ML-DSA-65 signature");
    goto done;
  }
  printf("ML-DSA-65: %d-byte signature verifies\n", siglen);
  /* The private key as PKCS#8 PEM (what `openssl pkey` reads), read back
   * and used again; the public key goes to standard output. */
  char *text = NULL;
  long textlen = 0;
  if (PEM_write_bio_PrivateKey_ex(pem, key, NULL, NULL, 0, NULL, NULL, lib, propq) == 1)
    textlen = BIO_get_mem_data(pem, &text);
  BIO *in = textlen > 0 ? BIO_new_mem_buf(text, (int)textlen) : NULL;
  if (in != NULL) reread = PEM_read_bio_PrivateKey_ex(in, NULL, NULL, NULL, lib, propq);
  BIO_free(in);
  if (textlen > 0) OPENSSL_cleanse(text, (size_t)textlen); /* the PEM text is the private key */
  if (reread == NULL || EVP_PKEY_eq(key, reread) != 1 || sign_verify(lib, reread, msg, sizeof msg) == 0 ||
      !PEM_write_PUBKEY_ex(stdout, key, lib, propq)) {
    fail("ML-DSA-65 PEM round trip");
    goto done;
  }
  ok = 1;
done:
  BIO_free(pem);
  EVP_PKEY_free(reread);
  EVP_PKEY_free(key);
  return ok;
}

int main(int argc, char **argv) {
  OSSL_LIB_CTX *lib = OSSL_LIB_CTX_new();
  OSSL_PROVIDER *vorn = NULL, *dflt = NULL;
  int ok = 0;
  if (lib == NULL || (argc > 1 && !OSSL_PROVIDER_set_default_search_path(lib, argv[1]))) {
    fail("library context");
    goto done;
  }
  vorn = OSSL_PROVIDER_load(lib, "vornprovider");
  dflt = OSSL_PROVIDER_load(lib, "default"); /* X25519, AES, SHA-2, encoders of other keys */
  if (vorn == NULL || dflt == NULL) {
    fail("loading vornprovider and default");
    goto done;
  }
  ok = kem(lib);
  ok = dsa(lib) && ok;
done:
  OSSL_PROVIDER_unload(dflt);
  OSSL_PROVIDER_unload(vorn);
  OSSL_LIB_CTX_free(lib);
  return ok ? 0 : 1;
}
