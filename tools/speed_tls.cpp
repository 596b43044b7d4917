// `vorn-pqc speed tls`: full TLS 1.3 handshakes in one process over memory
// BIOs, client and server in one library context, once preferring
// vornprovider ("?provider=vornprovider", the default provider beside it)
// and once with the default provider alone, in the same run.
//
// Each handshake is new: fresh SSL objects, no session resumption, no
// session tickets; the client checks the server's certificate (self-signed,
// trusted) and its handshake signature.
//
// Options: [seconds per figure] --group NAME[,NAME...] (repeatable; default
// the three IETF hybrids and MLKEM768) --cert KEYTYPE (ML-DSA-65, or P-256
// for a classical certificate) --rounds N --provider-dir DIR.
//
// Group names are matched without regard to case. The pure ML-KEM groups
// are tried under their IANA names and vornprovider's own. A group only
// vornprovider has (x25519_mlkem768 ...) gets vornprovider's figure alone;
// one only the default provider has runs on the default provider's key
// shares on both sides; the output says so. A certificate type that
// vornprovider does not offer is the default provider's on both sides; one
// only vornprovider has (the composites) gets vornprovider's figures alone.
// A figure that cannot be taken makes the exit status 1.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ossl/holders.h"
#include "tools/commands.h"
#include "tools/provider_dir.h"
#include "tools/speed.h"

namespace vorn::tools {
namespace {

using ossl::FreeWith;
using Ctx = ossl::PkeyCtxPtr;
using Key = ossl::PkeyPtr;
using SigAlg = ossl::SignaturePtr;

using SslCtx = std::unique_ptr<SSL_CTX, FreeWith<SSL_CTX_free>>;
using Ssl = std::unique_ptr<SSL, FreeWith<SSL_free>>;
using Cert = std::unique_ptr<X509, FreeWith<X509_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, FreeWith<EVP_MD_CTX_free>>;

struct Options {
  double seconds = 0.5;
  int rounds = 5;
  std::vector<std::string> groups;  // empty: the hybrids and MLKEM768
  std::string cert = "ML-DSA-65";
  std::string provider_dir;
};

// Returning 1 even when the entry has no readable name keeps the provider's enumeration going, so
// one odd entry does not hide those after it. The name is copied into a std::string, so nothing
// points into the provider's parameters after the call.
int collect_name(const OSSL_PARAM params[], void* arg, const char* key) {
  const OSSL_PARAM* p = OSSL_PARAM_locate_const(params, key);
  const char* name = nullptr;
  if (p != nullptr && OSSL_PARAM_get_utf8_string_ptr(p, &name))
    static_cast<std::vector<std::string>*>(arg)->push_back(name);
  return 1;
}

std::vector<std::string> capability_names(OSSL_PROVIDER* prov, const char* capability) {
  std::vector<std::string> names;
  const bool group = std::strcmp(capability, "TLS-GROUP") == 0;
  OSSL_PROVIDER_get_capabilities(
      prov, capability,
      group ? [](const OSSL_PARAM p[], void* a) { return collect_name(p, a, OSSL_CAPABILITY_TLS_GROUP_NAME); }
            : [](const OSSL_PARAM p[], void* a) { return collect_name(p, a, OSSL_CAPABILITY_TLS_SIGALG_NAME); },
      &names);
  return names;
}

bool offers(OSSL_PROVIDER* prov, const char* capability, const std::string& name) {
  const std::vector<std::string> names = capability_names(prov, capability);
  return std::find(names.begin(), names.end(), name) != names.end();
}

// One side of the comparison: a library context, its property query, and a
// server and client context with the chosen group and certificate.
struct Side {
  Side(const char* l, const char* q) : label(l), propq(q) {}
  Side(const Side&) = delete;
  Side& operator=(const Side&) = delete;

  OSSL_LIB_CTX* lib() const { return providers.lib(); }
  OSSL_PROVIDER* vorn() const { return providers.vorn(); }
  OSSL_PROVIDER* def() const { return providers.deflt(); }

  const char* label;
  const char* propq;
  // Declared before the TLS contexts, so that they go before the providers.
  Providers providers;
  SslCtx server, client;
};

// An empty Key means failure, with the reason left on OpenSSL's error queue. P-256 is a curve and
// not an algorithm name, so it takes the EC path; any other type is passed to OpenSSL as the
// algorithm name itself.
Key keygen(OSSL_LIB_CTX* lib, const std::string& type, const char* propq) {
  if (type == "P-256") return Key(EVP_PKEY_Q_keygen(lib, propq, "EC", "P-256"));
  Ctx c(EVP_PKEY_CTX_new_from_name(lib, type.c_str(), propq));
  EVP_PKEY* k = nullptr;
  if (!c || EVP_PKEY_keygen_init(c.get()) != 1 || EVP_PKEY_generate(c.get(), &k) != 1) return nullptr;
  return Key(k);
}

// A self-signed certificate for `key`; `spki` is the key whose public half
// is written into it (a twin when the key's own provider cannot encode it).
Cert self_signed(OSSL_LIB_CTX* lib, const char* propq, EVP_PKEY* key, EVP_PKEY* spki, bool classical) {
  Cert cert(X509_new_ex(lib, propq));
  X509_NAME* name = X509_NAME_new();
  // The chain stops at the first failure. Validity is given in seconds relative to now, from one
  // hour back to one day ahead, so a slightly shifted clock does not matter. Subject and issuer
  // are the same name, as a self-signed certificate needs.
  bool ok = cert && name != nullptr &&
            X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                                       -1, -1, 0) &&
            X509_set_version(cert.get(), X509_VERSION_3) && ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1) &&
            X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400) != nullptr &&
            X509_set_subject_name(cert.get(), name) && X509_set_issuer_name(cert.get(), name) &&
            X509_set_pubkey(cert.get(), spki) == 1;
  // The certificate holds its own copies of the name, so this one is freed whether or not the
  // chain succeeded.
  X509_NAME_free(name);
  MdCtx md(EVP_MD_CTX_new());
  // Signing comes last because the signature covers all the fields set above. Only the classical
  // key names a digest; for the others null leaves that choice to the signature algorithm.
  ok = ok && md &&
       EVP_DigestSignInit_ex(md.get(), nullptr, classical ? "SHA256" : nullptr, lib, propq, key, nullptr) == 1 &&
       X509_sign_ctx(cert.get(), md.get()) > 0;
  return ok ? std::move(cert) : nullptr;
}

// The public half of `key` as a key of OpenSSL's default provider.
Key default_twin(OSSL_LIB_CTX* lib, EVP_PKEY* key) {
  // The public values are exported as a parameter array and imported again under
  // "provider=default", so the result has no private half and cannot sign.
  OSSL_PARAM* params = nullptr;
  if (EVP_PKEY_todata(key, EVP_PKEY_PUBLIC_KEY, &params) != 1) return nullptr;
  Ctx c(EVP_PKEY_CTX_new_from_name(lib, EVP_PKEY_get0_type_name(key), "provider=default"));
  EVP_PKEY* k = nullptr;
  const bool ok = c && EVP_PKEY_fromdata_init(c.get()) == 1 &&
                  EVP_PKEY_fromdata(c.get(), &k, EVP_PKEY_PUBLIC_KEY, params) == 1;
  OSSL_PARAM_free(params);
  return ok ? Key(k) : nullptr;
}

// `key_props` chooses who makes the certificate's key.
bool setup(Side& s, const std::string& group, const std::string& cert_type, const char* key_props) {
  const bool classical = cert_type == "P-256";
  Key key = keygen(s.lib(), cert_type, key_props);
  if (!key) return false;
  Cert cert = self_signed(s.lib(), s.propq, key.get(), key.get(), classical);
  if (!cert) {
    ERR_clear_error();
    Key twin = default_twin(s.lib(), key.get());
    if (twin) cert = self_signed(s.lib(), s.propq, key.get(), twin.get(), classical);
  }
  if (!cert) return false;
  s.server.reset(SSL_CTX_new_ex(s.lib(), s.propq, TLS_server_method()));
  s.client.reset(SSL_CTX_new_ex(s.lib(), s.propq, TLS_client_method()));
  if (!s.server || !s.client) return false;
  for (SSL_CTX* c : {s.server.get(), s.client.get()}) {
    if (!SSL_CTX_set_min_proto_version(c, TLS1_3_VERSION) || !SSL_CTX_set_max_proto_version(c, TLS1_3_VERSION) ||
        SSL_CTX_set1_groups_list(c, group.c_str()) != 1)
      return false;
    SSL_CTX_set_session_cache_mode(c, SSL_SESS_CACHE_OFF);
  }
  SSL_CTX_set_num_tickets(s.server.get(), 0);
  if (SSL_CTX_use_certificate(s.server.get(), cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(s.server.get(), key.get()) != 1 ||
      X509_STORE_add_cert(SSL_CTX_get_cert_store(s.client.get()), cert.get()) != 1)
    return false;
  SSL_CTX_set_verify(s.client.get(), SSL_VERIFY_PEER, nullptr);
  return true;
}

// One full handshake; `out` (optional) keeps the client end for inspection.
bool handshake(const Side& s, Ssl* keep_client = nullptr) {
  Ssl c(SSL_new(s.client.get())), v(SSL_new(s.server.get()));
  BIO *cb = nullptr, *sb = nullptr;
  // Each direction buffers 65536 bytes. A full buffer is not fatal: the writer reports WANT_WRITE
  // and continues on the next pass, after the peer has read.
  if (!c || !v || BIO_new_bio_pair(&cb, 1 << 16, &sb, 1 << 16) != 1) return false;
  // Each SSL object takes ownership of its BIO and frees it; passing the same BIO for reading and
  // writing hands over one reference.
  SSL_set_bio(c.get(), cb, cb);
  SSL_set_bio(v.get(), sb, sb);
  SSL_set_connect_state(c.get());
  SSL_set_accept_state(v.get());
  bool c_done = false, s_done = false;
  // The two ends take turns in one thread, client first. Normally pass 0 sends the ClientHello and
  // the server's reply, and pass 1 finishes the client and then the server. The limit of 16 turns
  // a stalled exchange into a failure instead of an endless loop.
  for (int i = 0; i < 16 && !(c_done && s_done); i++) {
    for (auto [ssl, done] : {std::pair{c.get(), &c_done}, std::pair{v.get(), &s_done}}) {
      if (*done) continue;
      const int rc = SSL_do_handshake(ssl);
      if (rc == 1) {
        *done = true;
        continue;
      }
      const int err = SSL_get_error(ssl, rc);
      if (err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) return false;
    }
  }
  if (!(c_done && s_done) || SSL_get_verify_result(c.get()) != X509_V_OK) return false;
  if (keep_client != nullptr) *keep_client = std::move(c);
  return true;
}

// Takes a copy because it sorts, and needs at least one value. For {4, 1, 3, 2} it averages the
// middle two, 2 and 3, to 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

const char* const kTlsOptions =
    "[seconds] [--group NAME[,NAME...]]... [--cert KEYTYPE] [--rounds N]\n"
    "                       [--provider-dir DIR]";

int parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--group" && has_value) {
      std::string list = argv[++i];
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) o.groups.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
    } else if (a == "--cert" && has_value) {
      o.cert = argv[++i];
    } else if (a == "--rounds" && has_value) {
      o.rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--provider-dir" && has_value) {
      o.provider_dir = argv[++i];
    } else if (!a.empty() && a[0] != '-' && std::atof(a.c_str()) > 0) {
      o.seconds = std::atof(a.c_str());
    } else {
      return usage_error("speed", "tls: unknown or incomplete option '%s'", a.c_str());
    }
  }
  if (o.groups.empty()) o.groups = {"X25519MLKEM768", "SecP256r1MLKEM768", "SecP384r1MLKEM1024", "MLKEM768"};
  return kExitOk;
}

// The pure ML-KEM groups under their IANA names and under vornprovider's
// own (private code points): either provider may know only one of them.
std::string twin_group(const std::string& g) {
  static const char* const kPairs[][2] = {
      {"MLKEM512", "ML-KEM-512"}, {"MLKEM768", "ML-KEM-768"}, {"MLKEM1024", "ML-KEM-1024"}};
  for (const auto& p : kPairs) {
    if (OPENSSL_strcasecmp(g.c_str(), p[0]) == 0) return p[1];
    if (OPENSSL_strcasecmp(g.c_str(), p[1]) == 0) return p[0];
  }
  return "";
}

// The provider's spelling of group `g` or of its twin; empty when it has
// neither. Group names are case-insensitive in OpenSSL.
std::string offered_group(OSSL_PROVIDER* prov, const std::string& g) {
  std::string found;
  const std::string twin = twin_group(g);
  for (const std::string& want : {g, twin}) {
    if (want.empty() || !found.empty()) continue;
    for (const std::string& name : capability_names(prov, "TLS-GROUP"))
      if (OPENSSL_strcasecmp(name.c_str(), want.c_str()) == 0) found = name;
  }
  return found;
}

// One group: both sides set up, checked by a handshake, then timed in
// turns. The default provider's side is skipped for a group it lacks.
int measure_group(Side& vorn, Side& plain, const std::string& asked, const std::string& cert, const char* cert_props,
                  bool default_has_cert, const Options& o) {
  std::string on_vorn = offered_group(vorn.vorn(), asked);
  const std::string on_default = offered_group(plain.def(), asked);
  if (on_vorn.empty() && on_default.empty()) return speed_failure("no provider offers the group %s", asked.c_str());
  if (on_vorn.empty()) {
    speed_note("note: vornprovider does not offer the group %s; the default provider makes its key shares on "
               "both sides",
               asked.c_str());
    on_vorn = on_default;
  }
  const bool compare = !on_default.empty() && default_has_cert;
  // Figures carry one spelling per group: the default provider's, which is
  // the IANA name where there is one.
  const std::string label = on_default.empty() ? on_vorn : on_default;
  if (on_default.empty())
    speed_note("note: the default provider has no group %s; its figure is vornprovider's alone", asked.c_str());
  if (!setup(vorn, on_vorn, cert, cert_props) || (compare && !setup(plain, on_default, cert, nullptr))) {
    ERR_print_errors_fp(stderr);
    return speed_failure("cannot set up group %s with %s certificates", asked.c_str(), cert.c_str());
  }
  // Both sides complete a handshake with what was asked, and we say whose
  // key share the preferring side used.
  Ssl probe;
  if (!handshake(vorn, &probe) || (compare && !handshake(plain))) {
    ERR_print_errors_fp(stderr);
    return speed_failure("%s: handshake failed", asked.c_str());
  }
  EVP_PKEY* share = nullptr;
  const OSSL_PROVIDER* share_prov =
      SSL_get_tmp_key(probe.get(), &share) == 1 ? EVP_PKEY_get0_provider(share) : nullptr;
  const std::string share_by = share_prov != nullptr ? OSSL_PROVIDER_get0_name(share_prov) : "?";
  EVP_PKEY_free(share);
  probe.reset();
  speed_note("group %s (vornprovider side: %s, key share by %s; default side: %s)", label.c_str(), on_vorn.c_str(),
             share_by.c_str(), compare ? on_default.c_str() : "none");

  std::vector<double> rv, rd, ratios;
  bool ok = true;
  for (int r = 0; r < o.rounds && ok; r++) {
    speed_progress(asked, "handshakes", vorn.label);
    rv.push_back(ops_per_second([&] { ok &= handshake(vorn); }, o.seconds));
    if (!compare) continue;
    speed_progress(asked, "handshakes", plain.label);
    rd.push_back(ops_per_second([&] { ok &= handshake(plain); }, o.seconds));
    ratios.push_back(rv.back() / rd.back());
  }
  if (!ok) {
    ERR_print_errors_fp(stderr);
    return speed_failure("%s: a handshake failed while timing", asked.c_str());
  }
  speed_figure({label, cert + " handshake", "handshakes/s", median(rv), compare ? median(rd) : 0,
                compare ? median(ratios) : 0});
  return kExitOk;
}

int speed_tls(int argc, char** argv) {
  Options o;
  if (const int rc = parse(argc, argv, o); rc != kExitOk) return rc;
  char title[160];
  std::snprintf(title, sizeof title,
                "full TLS 1.3 handshakes per second: vornprovider preferred beside the default provider alone;\n"
                "%g s per figure, median of %d rounds",
                o.seconds, o.rounds);
  speed_begin("tls", title);
  std::string tried;
  o.provider_dir = find_provider_dir(o.provider_dir, &tried);
  if (o.provider_dir.empty()) return speed_failure("%s; give --provider-dir", module_not_found(tried).c_str());
  Side vorn("vornprovider preferred", "?provider=vornprovider");
  Side plain("default provider only", nullptr);
  const Providers::Status with_vorn = vorn.providers.load(o.provider_dir, Providers::First::kVorn);
  const Providers::Status alone = plain.providers.load_default();
  if (with_vorn == Providers::Status::kNoContext || alone == Providers::Status::kNoContext)
    return speed_failure("cannot make library contexts");
  if (with_vorn != Providers::Status::kOk || alone != Providers::Status::kOk) {
    ERR_print_errors_fp(stderr);
    return speed_failure("cannot load vornprovider from %s and the default provider", o.provider_dir.c_str());
  }

  std::string cert = o.cert;
  const char* cert_props = vorn.propq;
  if (cert == "P-256") {
    cert_props = "provider=default";  // classical: the default provider's on both sides
  } else if (!offers(vorn.vorn(), "TLS-SIGALG", cert)) {
    Key probe = keygen(plain.lib(), cert, nullptr);
    ERR_clear_error();
    speed_note("note: vornprovider does not offer %s certificates; using %s keys of the default provider "
               "on both sides",
               cert.c_str(), probe ? cert.c_str() : "P-256");
    if (!probe) cert = "P-256";
    cert_props = "provider=default";
  }
  // Certificates of vornprovider's own kinds (the composites) have no
  // counterpart on the default provider's side.
  Key default_key = cert == "P-256" ? Key(nullptr) : keygen(plain.lib(), cert, nullptr);
  ERR_clear_error();
  const bool default_has_cert = cert == "P-256" || default_key != nullptr;
  if (!default_has_cert)
    speed_note("note: the default provider has no %s keys; the figures are vornprovider's alone", cert.c_str());
  // A group nobody offers is a wrong command line, found before any timing.
  for (const std::string& g : o.groups)
    if (offered_group(vorn.vorn(), g).empty() && offered_group(plain.def(), g).empty())
      return usage_error("speed", "tls: no provider offers the group '%s'", g.c_str());
  int rc = kExitOk;
  for (const std::string& g : o.groups)
    if (measure_group(vorn, plain, g, cert, cert_props, default_has_cert, o) != kExitOk) rc = kExitFailed;
  speed_note("target: ratio 1.15 with X25519MLKEM768 and ML-DSA-65 certificates");
  return rc;
}

VORN_SPEED_COMMAND_OPTIONS("tls", "TLS 1.3 handshakes/s over memory BIOs: vornprovider preferred vs default only",
                           kTlsOptions, speed_tls);

}  // namespace
}  // namespace vorn::tools
