/* A TLS 1.3 server and client in one program, on vornprovider: the key
 * exchange uses the hybrid group X25519MLKEM768 and the server proves its
 * identity with an ML-DSA-65 certificate made here on the fly. The server
 * runs in a thread; the two ends talk over a socketpair.
 *
 *   tls_hybrid [module-dir]     (the directory holding vornprovider.so)
 *   cc tls_hybrid.c -lssl -lcrypto -pthread */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

/* Prefer vornprovider, and let the default provider serve what it does not
 * offer (AES-GCM, HKDF and the other pieces of TLS itself). */
static const char *const propq = "?provider=vornprovider";

struct server {
  SSL_CTX *ctx;
  int fd;
  int ok;
  char key_provider[64]; /* which provider signed the handshake */
};

static void *serve(void *arg) {
  struct server *s = arg;
  char buf[64];
  SSL *ssl = SSL_new(s->ctx);
  if (ssl != NULL && SSL_set_fd(ssl, s->fd) == 1 && SSL_accept(ssl) == 1) {
    const OSSL_PROVIDER *p = EVP_PKEY_get0_provider(SSL_get_privatekey(ssl));
    snprintf(s->key_provider, sizeof s->key_provider, "%s", p != NULL ? OSSL_PROVIDER_get0_name(p) : "?");
    const int n = SSL_read(ssl, buf, sizeof buf);
    s->ok = n > 0 && SSL_write(ssl, buf, n) == n && SSL_shutdown(ssl) >= 0;
  }
  SSL_free(ssl);
  return NULL;
}

/* A self-signed ML-DSA-65 certificate for "localhost", valid for a day. */
static X509 *self_signed(OSSL_LIB_CTX *lib, EVP_PKEY *key) {
  X509 *cert = X509_new_ex(lib, propq);
  X509_NAME *name = X509_NAME_new();
  X509V3_CTX v3;
  X509_EXTENSION *san = NULL;
  int ok = cert != NULL && name != NULL && X509_set_version(cert, X509_VERSION_3) &&
           ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) &&
           X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, (const unsigned char *)"localhost", -1, -1, 0) &&
           X509_set_subject_name(cert, name) && X509_set_issuer_name(cert, name) &&
           X509_gmtime_adj(X509_getm_notBefore(cert), 0) && X509_gmtime_adj(X509_getm_notAfter(cert), 86400) &&
           X509_set_pubkey(cert, key);
  if (ok) {
    X509V3_set_ctx(&v3, cert, cert, NULL, NULL, 0);
    san = X509V3_EXT_conf_nid(NULL, &v3, NID_subject_alt_name, "DNS:localhost");
    /* ML-DSA takes no digest: the certificate is signed as it stands. */
    ok = san != NULL && X509_add_ext(cert, san, -1) && X509_sign(cert, key, NULL) > 0;
  }
  X509_EXTENSION_free(san);
  X509_NAME_free(name);
  if (!ok) X509_free(cert);
  return ok ? cert : NULL;
}

static SSL_CTX *tls13(OSSL_LIB_CTX *lib, const SSL_METHOD *method) {
  SSL_CTX *ctx = SSL_CTX_new_ex(lib, propq, method);
  if (ctx != NULL && SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION) &&
      SSL_CTX_set1_groups_list(ctx, "X25519MLKEM768"))
    return ctx;
  SSL_CTX_free(ctx);
  return NULL;
}

static const char *provider_of(const EVP_PKEY *key) {
  const OSSL_PROVIDER *p = key != NULL ? EVP_PKEY_get0_provider(key) : NULL;
  return p != NULL ? OSSL_PROVIDER_get0_name(p) : "?";
}

int main(int argc, char **argv) {
  OSSL_LIB_CTX *lib = OSSL_LIB_CTX_new();
  OSSL_PROVIDER *vorn = NULL, *dflt = NULL;
  EVP_PKEY *key = NULL, *share = NULL;
  X509 *cert = NULL;
  SSL_CTX *sctx = NULL, *cctx = NULL;
  SSL *ssl = NULL;
  struct server srv = {0};
  pthread_t server_thread;
  int fds[2] = {-1, -1}, started = 0, ok = 0;
  static const char hello[] = "hello over X25519MLKEM768";
  char echo[sizeof hello] = "";
  const char *sigalg = "?", *group = NULL;

  /* A peer that has gone is an error to report, not a signal to die of. */
  signal(SIGPIPE, SIG_IGN);

  if (lib == NULL || (argc > 1 && !OSSL_PROVIDER_set_default_search_path(lib, argv[1])) ||
      (vorn = OSSL_PROVIDER_load(lib, "vornprovider")) == NULL || (dflt = OSSL_PROVIDER_load(lib, "default")) == NULL)
    goto done;
  /* The server's credentials. */
  if ((key = EVP_PKEY_Q_keygen(lib, propq, "ML-DSA-65")) == NULL || (cert = self_signed(lib, key)) == NULL)
    goto done;
  /* The server presents the certificate; the client trusts exactly it. */
  if ((sctx = tls13(lib, TLS_server_method())) == NULL || SSL_CTX_use_certificate(sctx, cert) != 1 ||
      SSL_CTX_use_PrivateKey(sctx, key) != 1 || (cctx = tls13(lib, TLS_client_method())) == NULL ||
      X509_STORE_add_cert(SSL_CTX_get_cert_store(cctx), cert) != 1)
    goto done;
  SSL_CTX_set_verify(cctx, SSL_VERIFY_PEER, NULL);

  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) goto done;
  srv.ctx = sctx;
  srv.fd = fds[1];
  if (pthread_create(&server_thread, NULL, serve, &srv) != 0) goto done;
  started = 1;

  /* The client: connect, check the name in the certificate, echo a line. */
  if ((ssl = SSL_new(cctx)) == NULL || SSL_set_fd(ssl, fds[0]) != 1 || SSL_set1_host(ssl, "localhost") != 1 ||
      SSL_connect(ssl) != 1)
    goto done;
  if (SSL_write(ssl, hello, sizeof hello) != (int)sizeof hello || SSL_read(ssl, echo, sizeof echo) != (int)sizeof echo)
    goto done;
  SSL_get0_peer_signature_name(ssl, &sigalg);
  SSL_get_tmp_key(ssl, &share); /* the client's key share */
  if ((group = SSL_get0_group_name(ssl)) == NULL) group = "?";
  printf("%s, group %s (client key share from %s)\n", SSL_get_version(ssl), group, provider_of(share));
  printf("server signed with %s, certificate verified: %s\n", sigalg,
         SSL_get_verify_result(ssl) == X509_V_OK ? "yes" : "no");
  ok = memcmp(echo, hello, sizeof hello) == 0 && SSL_get_verify_result(ssl) == X509_V_OK &&
       strcmp(group, "X25519MLKEM768") == 0 && strcmp(provider_of(share), "vornprovider") == 0;
  SSL_shutdown(ssl);
done:
  /* After a failure a server may still be waiting: it gives up. After a
   * success it is finishing its own close and must not be cut off. */
  if (!ok && fds[0] >= 0) shutdown(fds[0], SHUT_RDWR);
  if (started) {
    pthread_join(server_thread, NULL);
    printf("server key (ML-DSA-65) from %s\n", srv.key_provider);
    ok = ok && srv.ok && strcmp(srv.key_provider, "vornprovider") == 0;
  }
  if (!ok) {
    fputs("tls_hybrid: the handshake or the echo failed\n", stderr);
    ERR_print_errors_fp(stderr);
  }
  EVP_PKEY_free(share);
  SSL_free(ssl);
  SSL_CTX_free(cctx);
  SSL_CTX_free(sctx);
  X509_free(cert);
  EVP_PKEY_free(key);
  if (fds[0] >= 0) close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
  OSSL_PROVIDER_unload(dflt);
  OSSL_PROVIDER_unload(vorn);
  OSSL_LIB_CTX_free(lib);
  return ok ? 0 : 1;
}
