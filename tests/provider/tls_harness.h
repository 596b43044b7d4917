#pragma once
// TLS 1.3 between two endpoints of libssl in one process, over memory BIOs.
// Each endpoint has its own library context, so one side can load only
// OpenSSL's default provider while the other prefers vornprovider. The
// bytes between the two pass through the test, which may alter them.
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "provider_env.h"

namespace vorn::provtest {

using SslCtxPtr = std::unique_ptr<SSL_CTX, FreeWith<SSL_CTX_free>>;
using SslPtr = std::unique_ptr<SSL, FreeWith<SSL_free>>;
using X509Ptr = std::unique_ptr<X509, FreeWith<X509_free>>;

inline constexpr const char* kPreferVorn = "?provider=vornprovider";

// Which providers an endpoint loads, in this order.
enum class Load { VornThenDefault, DefaultThenVorn, DefaultOnly };

class Endpoint {
 public:
  Endpoint(Load load, const char* propq);
  ~Endpoint();
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  bool ok() const { return ok_; }
  OSSL_LIB_CTX* lib() const { return lib_.get(); }
  const char* propq() const { return propq_; }
  bool has_vorn() const { return vorn_ != nullptr; }

  // The groups and signature algorithms vornprovider announces here, by
  // their "tls-group-name" and "tls-sigalg-name".
  std::vector<std::string> vorn_groups() const;
  std::vector<std::string> vorn_sigalgs() const;
  bool vorn_offers_group(const std::string& name) const;
  bool vorn_offers_sigalg(const std::string& name) const;

  SslCtxPtr server_ctx() const;
  SslCtxPtr client_ctx() const;

 private:
  LibCtxPtr lib_;
  const char* propq_;
  OSSL_PROVIDER* vorn_ = nullptr;
  OSSL_PROVIDER* default_ = nullptr;
  bool ok_ = false;
};

// A key with a certificate issued by a CA of the same key type.
struct Credentials {
  PkeyPtr key, ca_key;
  X509Ptr cert, ca;
};

// Makes CA and leaf keys of `keytype` in `maker` and the two certificates.
// The certificate's SubjectPublicKeyInfo comes from the key's own provider,
// or from a twin of the public key in OpenSSL's default provider when that
// provider knows the key type. `skip` says why nothing was made.
bool make_credentials(const Endpoint& maker, const char* keytype, Credentials& out, std::string& skip);
// A classical P-256 server credential from the default provider, for tests
// about groups.
bool make_ec_credentials(const Endpoint& maker, Credentials& out);
// The leaf certificate signed by `other` instead of the CA (same issuer name).
X509Ptr resign(const Endpoint& maker, const Credentials& c, EVP_PKEY* other);
// The same key or certificate as objects of another endpoint's context.
PkeyPtr move_key(EVP_PKEY* key, const Endpoint& to);
X509Ptr move_cert(X509* cert, const Endpoint& to);

bool use_credentials(SSL_CTX* server, EVP_PKEY* key, X509* cert);
// The client verifies the server's chain up to `ca`.
bool trust(SSL_CTX* client, X509* ca);

// The alert descriptions an SSL object sent and received; -1 for none.
struct Alerts {
  int sent = -1;
  int received = -1;
};

// Bytes on their way: `to_server`, the number of the flight in that
// direction (0 first), the bytes as written by the sender.
using Tamper = std::function<void(bool to_server, int flight, Bytes& data)>;

class Connection {
 public:
  Connection(SSL_CTX* server, SSL_CTX* client);
  bool ok() const { return client_ != nullptr && server_ != nullptr; }

  // Runs both ends until each has finished or failed; true when both
  // completed the handshake.
  bool handshake(const Tamper& tamper = {});
  // The client sends `msg`, the server echoes it; the echo as read back.
  std::string exchange(const std::string& msg);

  SSL* client() const { return client_.get(); }
  SSL* server() const { return server_.get(); }
  const Alerts& client_alerts() const { return client_alerts_; }
  const Alerts& server_alerts() const { return server_alerts_; }
  std::string group() const;  // negotiated group's name, as the client sees it

 private:
  bool pump(BIO* from, BIO* to, bool to_server, const Tamper& tamper);

  SslPtr client_, server_;
  BIO* c_in_ = nullptr;  // owned by the SSL objects
  BIO* c_out_ = nullptr;
  BIO* s_in_ = nullptr;
  BIO* s_out_ = nullptr;
  int flights_[2] = {0, 0};
  Alerts client_alerts_, server_alerts_;
};

// Provider name of a key (""; when there is none).
std::string provider_of(const EVP_PKEY* key);

// Offset and length of the first key share in a ClientHello or ServerHello
// record at the start of `data`; false when it is not there.
bool find_key_share(const Bytes& data, bool client_hello, size_t& off, size_t& len);

}  // namespace vorn::provtest
