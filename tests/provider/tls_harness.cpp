/*
 * Runs a TLS 1.3 client and server in one process over memory BIOs, and builds the providers, keys
 * and certificates they need. An Endpoint loads the chosen providers into its own library context
 * and makes SSL contexts from it. Credentials are issued there, can be re-created in another
 * endpoint, and are installed with use_credentials and trust before a Connection is built. The
 * handshake then steps both sides in turn while pump carries their bytes across, optionally
 * through a callback that alters them. Application data can be exchanged only after that has
 * succeeded.
 */
#include "tls_harness.h"

#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cstring>

namespace vorn::provtest {

namespace {

using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, FreeWith<EVP_MD_CTX_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, FreeWith<OSSL_PARAM_free>>;

// Called once for each capability entry. The name is copied into the vector, an entry without one
// is passed over, and the result is 1 in either case because 0 would stop the enumeration.
int collect(const OSSL_PARAM params[], void* arg, const char* key) {
  const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, key);
  const char* name = nullptr;
  if (p != nullptr && OSSL_PARAM_get_utf8_string_ptr(p, &name)) static_cast<std::vector<std::string>*>(arg)->push_back(name);
  return 1;
}
int collect_group(const OSSL_PARAM params[], void* arg) {
  return collect(params, arg, OSSL_CAPABILITY_TLS_GROUP_NAME);
}
int collect_sigalg(const OSSL_PARAM params[], void* arg) {
  return collect(params, arg, OSSL_CAPABILITY_TLS_SIGALG_NAME);
}

// An exact, case-sensitive match, so the test tables must spell names the way the provider
// announces them.
bool contains(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& e : v)
    if (e == s) return true;
  return false;
}

// A copy of `key` (its public part, or the whole pair) made by the key
// management `props` selects in `lib`.
PkeyPtr copy_key(EVP_PKEY* key, OSSL_LIB_CTX* lib, const char* props, int selection) {
  // The key travels as a parameter array: EVP_PKEY_todata allocates it from the source key,
  // ParamPtr frees it, and from_params builds the new key under the same type name. The same
  // selection is used both ways, so a public-only copy never exports the private part.
  OSSL_PARAM* raw = nullptr;
  if (EVP_PKEY_todata(key, selection, &raw) != 1) return nullptr;
  ParamPtr params(raw);
  return from_params(lib, EVP_PKEY_get0_type_name(key), props, selection, params.get());
}

bool has_spki_encoder(EVP_PKEY* key, const char* props) {
  std::unique_ptr<OSSL_ENCODER_CTX, FreeWith<OSSL_ENCODER_CTX_free>> ctx(
      OSSL_ENCODER_CTX_new_for_pkey(key, EVP_PKEY_PUBLIC_KEY, "DER", "SubjectPublicKeyInfo", props));
  // OpenSSL can return a context even when no encoder matches, so a non-null pointer proves
  // nothing and the encoders have to be counted.
  return ctx && OSSL_ENCODER_CTX_get_num_encoders(ctx.get()) > 0;
}

// The caller owns the result. X509_set_subject_name and X509_set_issuer_name copy it, so make_cert
// frees it right after use.
X509_NAME* name_of(const char* cn) {
  X509_NAME* n = X509_NAME_new();
  if (n != nullptr &&
      !X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0)) {
    X509_NAME_free(n);
    return nullptr;
  }
  return n;
}

bool add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  // X509_add_ext stores a copy, so the extension is freed whether or not adding it worked.
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Has to be the last change to a certificate, since the signature covers every other field. A null
// md leaves the digest to the signature algorithm, as the post-quantum types need; the EC path
// names SHA256. X509_sign_ctx returns the signature's size, hence the comparison with 0.
bool sign_cert(const Endpoint& e, X509* cert, EVP_PKEY* signer, const char* md) {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  return ctx && EVP_DigestSignInit_ex(ctx.get(), nullptr, md, e.lib(), e.propq(), signer, nullptr) == 1 &&
         X509_sign_ctx(cert, ctx.get()) > 0;
}

// A certificate for `spki` named `subject`, issued by `issuer_name` (its own
// name when `issuer` is NULL).
X509Ptr make_cert(const Endpoint& e, EVP_PKEY* spki, const char* subject, X509* issuer, bool ca) {
  // The result is still unsigned; callers pass it to sign_cert. Serial numbers are 1 for the CA
  // and 2 for the leaf, because both carry the same issuer name. Validity runs from an hour ago to
  // a day ahead, which tolerates a small clock difference.
  X509Ptr cert(X509_new_ex(e.lib(), e.propq()));
  X509_NAME* sn = name_of(subject);
  bool ok = cert && sn != nullptr && X509_set_version(cert.get(), X509_VERSION_3) &&
            ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), ca ? 1 : 2) &&
            X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400) != nullptr &&
            X509_set_subject_name(cert.get(), sn) &&
            X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : sn) &&
            X509_set_pubkey(cert.get(), spki) == 1;
  X509_NAME_free(sn);
  if (!ok) return nullptr;
  X509* as_issuer = issuer != nullptr ? issuer : cert.get();
  // Chain verification accepts an issuer only when it is marked as a CA that may sign
  // certificates. The leaf instead carries the DNS name that the client in Connection checks.
  if (ca) {
    ok = add_ext(cert.get(), as_issuer, NID_basic_constraints, "critical,CA:TRUE") &&
         add_ext(cert.get(), as_issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    ok = add_ext(cert.get(), as_issuer, NID_basic_constraints, "CA:FALSE") &&
         add_ext(cert.get(), as_issuer, NID_subject_alt_name, "DNS:localhost");
  }
  return ok ? std::move(cert) : nullptr;
}

// The key whose public half goes into a certificate: the key itself when
// its provider encodes it, else a default-provider twin.
PkeyPtr spki_key(const Endpoint& e, EVP_PKEY* key) {
  if (has_spki_encoder(key, e.propq())) {
    // The extra reference lets the returned pointer own its share while the caller keeps the
    // original. In both cases the result only supplies the public key for the certificate; signing
    // still uses the provider's own key.
    EVP_PKEY_up_ref(key);
    return PkeyPtr(key);
  }
  return copy_key(key, e.lib(), kDefault, EVP_PKEY_PUBLIC_KEY);
}

// libssl passes the level in the high byte of ret and the description in the low one, so a fatal
// handshake_failure arrives as 0x0228 and is stored as 40. A later alert in the same direction
// replaces the earlier one.
void alert_cb(const SSL* ssl, int where, int ret) {
  if ((where & SSL_CB_ALERT) == 0) return;
  auto* a = static_cast<Alerts*>(SSL_get_app_data(ssl));
  if (a == nullptr) return;
  ((where & SSL_CB_READ) != 0 ? a->received : a->sent) = ret & 0xff;
}

BIO* mem_bio() {
  BIO* b = BIO_new(BIO_s_mem());
  if (b != nullptr) BIO_set_mem_eof_return(b, -1);  // empty means "try again", not end of stream
  return b;
}

}  // namespace

// The search path must be set before the first load, because vornprovider is a module found
// through it. "default" is loaded by name since OpenSSL stops loading it by itself once another
// provider has been loaded explicitly.
Endpoint::Endpoint(Load load, const char* propq) : lib_(OSSL_LIB_CTX_new()), propq_(propq) {
  if (!lib_ || !OSSL_PROVIDER_set_default_search_path(lib_.get(), VORN_PROVIDER_DIR)) return;
  switch (load) {
    case Load::VornThenDefault:
      vorn_ = OSSL_PROVIDER_load(lib_.get(), "vornprovider");
      default_ = OSSL_PROVIDER_load(lib_.get(), "default");
      ok_ = vorn_ != nullptr && default_ != nullptr;
      break;
    case Load::DefaultThenVorn:
      default_ = OSSL_PROVIDER_load(lib_.get(), "default");
      vorn_ = OSSL_PROVIDER_load(lib_.get(), "vornprovider");
      ok_ = vorn_ != nullptr && default_ != nullptr;
      break;
    case Load::DefaultOnly:
      default_ = OSSL_PROVIDER_load(lib_.get(), "default");
      ok_ = default_ != nullptr;
      break;
  }
}

// The body runs before the members are destroyed, so both providers are unloaded while their
// library context still exists.
Endpoint::~Endpoint() {
  if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
  if (vorn_ != nullptr) OSSL_PROVIDER_unload(vorn_);
}

// Empty for an endpoint without vornprovider, so every name then counts as not offered.
std::vector<std::string> Endpoint::vorn_groups() const {
  std::vector<std::string> out;
  if (vorn_ != nullptr) OSSL_PROVIDER_get_capabilities(vorn_, "TLS-GROUP", collect_group, &out);
  return out;
}

std::vector<std::string> Endpoint::vorn_sigalgs() const {
  std::vector<std::string> out;
  if (vorn_ != nullptr) OSSL_PROVIDER_get_capabilities(vorn_, "TLS-SIGALG", collect_sigalg, &out);
  return out;
}

bool Endpoint::vorn_offers_group(const std::string& name) const { return contains(vorn_groups(), name); }
bool Endpoint::vorn_offers_sigalg(const std::string& name) const { return contains(vorn_sigalgs(), name); }

// Minimum and maximum are the same version, so no handshake can settle on an older one. The info
// callback is inherited by each SSL made from the context and finds its Alerts through the app
// data.
static SslCtxPtr tls13_ctx(const Endpoint& e, const SSL_METHOD* method) {
  SslCtxPtr ctx(SSL_CTX_new_ex(e.lib(), e.propq(), method));
  if (!ctx || !SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION) ||
      !SSL_CTX_set_max_proto_version(ctx.get(), TLS1_3_VERSION))
    return nullptr;
  SSL_CTX_set_info_callback(ctx.get(), alert_cb);
  return ctx;
}

SslCtxPtr Endpoint::server_ctx() const { return tls13_ctx(*this, TLS_server_method()); }
SslCtxPtr Endpoint::client_ctx() const { return tls13_ctx(*this, TLS_client_method()); }

// On failure, skip tells the caller why and out may be partly filled, so it must not be used. The
// CA has to be finished before the leaf, which takes its issuer name from it.
bool make_credentials(const Endpoint& maker, const char* keytype, Credentials& out, std::string& skip) {
  out.ca_key = generate(maker.lib(), keytype, maker.propq());
  out.key = generate(maker.lib(), keytype, maker.propq());
  if (!out.ca_key || !out.key) {
    skip = std::string("cannot generate ") + keytype + " keys";
    return false;
  }
  PkeyPtr ca_spki = spki_key(maker, out.ca_key.get());
  PkeyPtr leaf_spki = spki_key(maker, out.key.get());
  if (!ca_spki || !leaf_spki) {
    skip = std::string("no SubjectPublicKeyInfo encoder for ") + keytype + " in vornprovider yet";
    // The caller treats this as a reason to skip, so the failed lookups must not stay in the error
    // queue and disturb a later SSL_get_error.
    ERR_clear_error();
    return false;
  }
  out.ca = make_cert(maker, ca_spki.get(), "vorn test CA", nullptr, true);
  if (!out.ca || !sign_cert(maker, out.ca.get(), out.ca_key.get(), nullptr)) {
    skip = std::string("cannot make a ") + keytype + " CA certificate";
    return false;
  }
  out.cert = make_cert(maker, leaf_spki.get(), "localhost", out.ca.get(), false);
  // Signed by the CA's key, not by the leaf's own, which is what makes the chain check meaningful.
  if (!out.cert || !sign_cert(maker, out.cert.get(), out.ca_key.get(), nullptr)) {
    skip = std::string("cannot make a ") + keytype + " certificate";
    return false;
  }
  return true;
}

// Keys come from the default provider whatever the maker prefers. There is no skip reason because
// callers treat a failure here as an error.
bool make_ec_credentials(const Endpoint& maker, Credentials& out) {
  out.key.reset(EVP_PKEY_Q_keygen(maker.lib(), kDefault, "EC", "P-256"));
  out.ca_key.reset(EVP_PKEY_Q_keygen(maker.lib(), kDefault, "EC", "P-256"));
  if (!out.key || !out.ca_key) return false;
  out.ca = make_cert(maker, out.ca_key.get(), "vorn test CA", nullptr, true);
  if (!out.ca || !sign_cert(maker, out.ca.get(), out.ca_key.get(), "SHA256")) return false;
  out.cert = make_cert(maker, out.key.get(), "localhost", out.ca.get(), false);
  return out.cert && sign_cert(maker, out.cert.get(), out.ca_key.get(), "SHA256");
}

// Works on a duplicate, so c.cert keeps its good signature.
X509Ptr resign(const Endpoint& maker, const Credentials& c, EVP_PKEY* other) {
  X509Ptr cert(X509_dup(c.cert.get()));
  if (!cert || !sign_cert(maker, cert.get(), other, nullptr)) return nullptr;
  return cert;
}

PkeyPtr move_key(EVP_PKEY* key, const Endpoint& to) {
  return copy_key(key, to.lib(), to.propq(), EVP_PKEY_KEYPAIR);
}

X509Ptr move_cert(X509* cert, const Endpoint& to) {
  unsigned char* der = nullptr;
  const int len = i2d_X509(cert, &der);
  if (len <= 0) return nullptr;
  X509* out = X509_new_ex(to.lib(), to.propq());
  // d2i_X509 moves the pointer it is given, so a second one is used and der still points at the
  // start of the buffer for OPENSSL_free. The X509 made in the target's context beforehand is what
  // ties the decoded certificate to that endpoint.
  const unsigned char* p = der;
  if (out != nullptr && d2i_X509(&out, &p, len) == nullptr) out = nullptr;  // d2i frees it on failure
  OPENSSL_free(der);
  return X509Ptr(out);
}

// The certificate goes in first, and the final check confirms that the private key belongs to it.
bool use_credentials(SSL_CTX* server, EVP_PKEY* key, X509* cert) {
  return SSL_CTX_use_certificate(server, cert) == 1 && SSL_CTX_use_PrivateKey(server, key) == 1 &&
         SSL_CTX_check_private_key(server) == 1;
}

bool trust(SSL_CTX* client, X509* ca) {
  X509_STORE* store = SSL_CTX_get_cert_store(client);
  if (store == nullptr || X509_STORE_add_cert(store, ca) != 1) return false;
  // Without this a client goes on after a failed chain check, and the forged certificate test
  // would see a completed handshake.
  SSL_CTX_set_verify(client, SSL_VERIFY_PEER, nullptr);
  return true;
}

// client_ and server_ are assigned only at the end, so an early return leaves both empty.
Connection::Connection(SSL_CTX* server, SSL_CTX* client) {
  SslPtr c(SSL_new(client)), s(SSL_new(server));
  if (!c || !s) return;
  c_in_ = mem_bio();
  c_out_ = mem_bio();
  s_in_ = mem_bio();
  s_out_ = mem_bio();
  if (c_in_ == nullptr || c_out_ == nullptr || s_in_ == nullptr || s_out_ == nullptr) {
    BIO_free(c_in_);
    BIO_free(c_out_);
    BIO_free(s_in_);
    BIO_free(s_out_);
    return;
  }
  // Each SSL takes ownership of its two BIOs. The members remain as plain pointers for pump and
  // are valid only as long as the SSL objects are.
  SSL_set_bio(c.get(), c_in_, c_out_);
  SSL_set_bio(s.get(), s_in_, s_out_);
  SSL_set_connect_state(c.get());
  SSL_set_accept_state(s.get());
  SSL_set_tlsext_host_name(c.get(), "localhost");
  SSL_set1_host(c.get(), "localhost");
  // The SSL keeps a pointer into this object, so a Connection must stay at the same address while
  // its SSLs are in use.
  SSL_set_app_data(c.get(), &client_alerts_);
  SSL_set_app_data(s.get(), &server_alerts_);
  client_ = std::move(c);
  server_ = std::move(s);
}

// Moves everything waiting in one BIO as a single flight, which may hold several records. Flights
// are counted per direction and only when bytes moved; the callback gets the number before it is
// increased. It may also resize the data, since the size is read again for the write.
bool Connection::pump(BIO* from, BIO* to, bool to_server, const Tamper& tamper) {
  const long pending = BIO_ctrl_pending(from);
  if (pending <= 0) return false;
  Bytes data(static_cast<size_t>(pending));
  const int n = BIO_read(from, data.data(), static_cast<int>(data.size()));
  if (n <= 0) return false;
  data.resize(static_cast<size_t>(n));
  if (tamper) tamper(to_server, flights_[to_server ? 1 : 0], data);
  flights_[to_server ? 1 : 0]++;
  BIO_write(to, data.data(), static_cast<int>(data.size()));
  return true;
}

// Wanting to read or write just means the peer has to act first. Any other error is final, and a
// side that is done or failed is not driven again.
static bool step(SSL* ssl, bool& done, bool& failed) {
  if (done || failed) return false;
  const int rc = SSL_do_handshake(ssl);
  if (rc == 1) {
    done = true;
    return true;
  }
  const int err = SSL_get_error(ssl, rc);
  if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) failed = true;
  return false;
}

bool Connection::handshake(const Tamper& tamper) {
  if (!ok()) return false;
  bool c_done = false, c_failed = false, s_done = false, s_failed = false;
  // The client goes first because it opens the handshake; the limit keeps a stalled pair from
  // looping forever. With no common group, round 0 delivers the ClientHello, the server fails and
  // its alert is carried back. In round 1 the client reads the alert and fails too, nothing more
  // moves, and the loop ends.
  for (int round = 0; round < 32; round++) {
    step(client_.get(), c_done, c_failed);
    const bool to_s = pump(c_out_, s_in_, true, tamper);
    step(server_.get(), s_done, s_failed);
    const bool to_c = pump(s_out_, c_in_, false, tamper);
    if ((c_done || c_failed) && (s_done || s_failed) && !to_s && !to_c) break;
    // A side that stopped still has its last alert delivered; the peer reads it.
    if ((c_failed || s_failed) && !to_s && !to_c) {
      step(client_.get(), c_done, c_failed);
      step(server_.get(), s_done, s_failed);
      break;
    }
  }
  return c_done && s_done;
}

std::string Connection::exchange(const std::string& msg) {
  // The client sends msg, the server returns what it read, and the client's copy is the result.
  // Failure on the way to the echo gives an empty string, which the caller's comparison catches.
  if (SSL_write(client_.get(), msg.data(), static_cast<int>(msg.size())) != static_cast<int>(msg.size())) return {};
  pump(c_out_, s_in_, true, {});
  std::string got(msg.size(), '\0');
  size_t have = 0;
  // A read that yields nothing is simply tried again after more bytes have been carried over, up
  // to eight times.
  for (int round = 0; round < 8 && have < msg.size(); round++) {
    const int n = SSL_read(server_.get(), got.data() + have, static_cast<int>(got.size() - have));
    if (n > 0) have += static_cast<size_t>(n);
    pump(s_out_, c_in_, false, {});
    pump(c_out_, s_in_, true, {});
  }
  if (have != msg.size() ||
      SSL_write(server_.get(), got.data(), static_cast<int>(got.size())) != static_cast<int>(got.size()))
    return {};
  pump(s_out_, c_in_, false, {});
  std::string echo(msg.size(), '\0');
  have = 0;
  for (int round = 0; round < 8 && have < echo.size(); round++) {
    // Session tickets come first; SSL_read consumes them and asks again.
    const int n = SSL_read(client_.get(), echo.data() + have, static_cast<int>(echo.size() - have));
    if (n > 0) have += static_cast<size_t>(n);
    pump(s_out_, c_in_, false, {});
  }
  // Cut to what really arrived, so a short echo does not look like a full one padded with zero
  // bytes.
  echo.resize(have);
  return echo;
}

// The client's view; empty when no group was negotiated or libssl has no name for it.
std::string Connection::group() const {
  const int id = SSL_get_negotiated_group(client_.get());
  const char* name = id != 0 ? SSL_group_to_name(client_.get(), id) : nullptr;
  return name != nullptr ? name : "";
}

// Empty for a null key or one without a provider, so a comparison with a provider name fails
// instead of crashing.
std::string provider_of(const EVP_PKEY* key) {
  const OSSL_PROVIDER* p = key != nullptr ? EVP_PKEY_get0_provider(key) : nullptr;
  return p != nullptr ? OSSL_PROVIDER_get0_name(p) : "";
}

namespace {

// A bounds-checked reader over one record.
struct Reader {
  // Only a reference, so the bytes must outlive the reader.
  const Bytes& d;
  size_t pos;
  bool ok = true;
  // Returns the offset of the n bytes and moves past them. After one overrun every later call
  // fails too and returns 0, so a caller can do several reads and check ok once, before using an
  // offset.
  size_t take(size_t n) {
    if (!ok || pos + n > d.size()) {
      ok = false;
      return 0;
    }
    const size_t at = pos;
    pos += n;
    return at;
  }
  // Reads a big-endian number: bytes 0x04 0xC0 give 4 * 256 + 192 = 1216. After an overrun the
  // result is 0.
  size_t num(size_t n) {
    const size_t at = take(n);
    size_t v = 0;
    for (size_t i = 0; ok && i < n; i++) v = v << 8 | d[at + i];
    return v;
  }
  void skip_vec(size_t len_bytes) { take(num(len_bytes)); }
};

}  // namespace

// Returns the position of the first key share in the hello that opens the data, so tests can alter
// it in place. Further shares are not looked at, which suits clients that offer one group. The
// position and length are meaningful only when the result is true.
bool find_key_share(const Bytes& data, bool client_hello, size_t& off, size_t& len) {
  constexpr size_t kKeyShare = 51;
  Reader r{data, 0};
  if (r.num(1) != 22) return false;  // handshake record
  r.take(2);
  r.num(2);
  // Handshake type 1 is a ClientHello and 2 a ServerHello; the two differ in the fields that
  // follow.
  if (r.num(1) != (client_hello ? 1u : 2u)) return false;
  r.num(3);
  r.take(2 + 32);  // legacy version, random
  r.skip_vec(1);   // session id
  if (client_hello) {
    r.skip_vec(2);  // cipher suites
    r.skip_vec(1);  // compression methods
  } else {
    r.take(2 + 1);  // cipher suite, compression method
  }
  const size_t ext_end = r.num(2) + r.pos;
  while (r.ok && r.pos + 4 <= ext_end) {
    const size_t type = r.num(2);
    const size_t elen = r.num(2);
    if (type != kKeyShare) {
      r.take(elen);
      continue;
    }
    // A ClientHello holds a list of shares with its own length in front, a ServerHello just one
    // entry. From here on both read alike: group, length, key bytes.
    if (client_hello) r.num(2);  // length of the share list
    r.num(2);                    // group
    len = r.num(2);
    off = r.take(len);
    return r.ok;
  }
  return false;
}

}  // namespace vorn::provtest
