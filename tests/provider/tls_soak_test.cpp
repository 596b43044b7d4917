// A soak of vornprovider under libssl: one TLS 1.3 server in this process
// (one listening loopback socket, one SSL_CTX, one certificate key, a pool of
// worker threads) serves handshakes from eight client threads, each
// connection carrying application data both ways and closing with
// close_notify from both ends. Nothing may fail, no thread may keep an error
// on its queue, and the process's resident memory may not grow by 1 MiB or
// more between the 2000th handshake and the last.
//
// Both ends prefer vornprovider ("?provider=vornprovider") with OpenSSL's
// default provider loaded beside it, which has ML-KEM, ML-DSA and
// X25519MLKEM768 of its own; every connection checks on both sides that the
// negotiated group is the run's and that the key shares and the
// certificate keys are vornprovider's, so the default provider cannot have
// served in its place.
//
// VORN_SOAK_HANDSHAKES sets the handshakes per run (default 3000, more than
// the 2000 of warm-up so the memory check means something); VORN_SOAK_SECONDS
// bounds each run's time (default 600).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tls_harness.h"

namespace vorn::provtest {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClientThreads = 8;
constexpr int kServerThreads = 8;
constexpr long kWarmup = 2000;
constexpr long kMaxGrowth = 1L << 20;
constexpr size_t kMessage = 1024;
// A stalled peer turns into a failed connection instead of a hang.
constexpr int kSocketTimeoutSeconds = 15;

long env_long(const char* name, long fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return end != nullptr && *end == '\0' && n > 0 ? n : -1;
}

// Resident memory from a walk of the page tables (smaps_rollup): statm and
// VmRSS come from counters the kernel updates in per-thread or per-CPU
// batches, off by more than the bound with sixteen threads running.
long rss_bytes() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line))
    if (line.rfind("Rss:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10) * 1024;
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  if (!(statm >> size >> resident)) return -1;
  return resident * sysconf(_SC_PAGESIZE);
}

// This thread's error queue as text, emptied.
std::string queue_text() {
  std::string out;
  const char* data = nullptr;
  int flags = 0;
  unsigned long e;
  while ((e = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) != 0) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    out += std::string(out.empty() ? "" : "; ") + buf;
    if ((flags & ERR_TXT_STRING) != 0 && data != nullptr && *data != '\0') out += std::string(" (") + data + ")";
  }
  return out.empty() ? "(empty queue)" : out;
}

std::string ssl_failure(const char* what, SSL* ssl, int rc) {
  const int saved = errno;
  const int err = SSL_get_error(ssl, rc);
  return std::string(what) + ": SSL_get_error " + std::to_string(err) + ", errno " + std::strerror(saved) +
         ", queue: " + queue_text();
}

bool same_name(const std::string& a, const char* b) { return b != nullptr && OPENSSL_strcasecmp(a.c_str(), b) == 0; }

std::string group_of(SSL* ssl) {
  const int id = SSL_get_negotiated_group(ssl);
  const char* name = id != 0 ? SSL_group_to_name(ssl, id) : nullptr;
  return name != nullptr ? name : "(none)";
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

void tune(int fd) {
  const timeval tv{kSocketTimeoutSeconds, 0};
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // Flights of several writes must not wait for delayed acknowledgements.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool read_all(SSL* ssl, unsigned char* p, size_t n, int& rc) {
  size_t have = 0;
  while (have < n) {
    rc = SSL_read(ssl, p + have, static_cast<int>(n - have));
    if (rc <= 0) return false;
    have += static_cast<size_t>(rc);
  }
  return true;
}

bool write_all(SSL* ssl, const unsigned char* p, size_t n, int& rc) {
  rc = SSL_write(ssl, p, static_cast<int>(n));
  return rc == static_cast<int>(n);
}

// The message of connection `i`: distinct per connection, so an echo of
// another connection's bytes is caught.
Bytes message(long i) {
  Bytes m = pattern(kMessage, static_cast<uint8_t>(i));
  std::memcpy(m.data(), &i, sizeof i);
  return m;
}

struct SoakRun {
  const char* label;
  const char* keytype;  // certificate key (CA and leaf)
  const char* group;
  const char* default_sigalg;  // the default provider's name for the same code point, if any
};

void PrintTo(const SoakRun& r, std::ostream* os) { *os << r.label; }

constexpr SoakRun kRuns[] = {
    {"MlDsa65_X25519MLKEM768", "ML-DSA-65", "X25519MLKEM768", "mldsa65"},
    // ML-DSA-65 with ECDSA P-384, the composite of ML-DSA-65 and an ECDSA key
    // that has a TLS signature algorithm.
    {"Composite_p384_mldsa65_x448_mlkem1024", "p384_mldsa65", "x448_mlkem1024", nullptr},
};

// What both sides of a run share.
struct Soak {
  Soak(const SoakRun& r, long n, Clock::duration bound, uint16_t p)
      : run(r), total(n), deadline(Clock::now() + bound), port(p) {}

  const SoakRun& run;
  const long total;
  const Clock::time_point deadline;
  const uint16_t port;

  std::atomic<long> next{0};    // connections handed to clients
  std::atomic<long> served{0};  // connections the server finished
  std::atomic<long> completed{0};
  std::atomic<long> failures{0};
  std::atomic<bool> stop{false};
  std::atomic<long> rss_warm{-1}, rss_end{-1};
  std::atomic<long> ms_warm{-1}, ms_end{-1};
  Clock::time_point start = Clock::now();

  std::mutex mu;
  std::string first_failure;

  void fail(const std::string& what) {
    failures++;
    stop = true;
    std::lock_guard<std::mutex> lock(mu);
    if (first_failure.empty()) first_failure = what;
  }
  long elapsed_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  }
};

std::string serve_one(SSL_CTX* ctx, int fd, Soak& s) {
  SslPtr ssl(SSL_new(ctx));
  if (!ssl || SSL_set_fd(ssl.get(), fd) != 1) return "server: SSL_new/SSL_set_fd: " + queue_text();
  int rc = SSL_accept(ssl.get());
  if (rc != 1) return ssl_failure("server handshake", ssl.get(), rc);
  const std::string group = group_of(ssl.get());
  if (!same_name(group, s.run.group)) return "server negotiated " + group;
  // The client's key share, which the server encapsulated to, and the key
  // that signed CertificateVerify are vornprovider's.
  EVP_PKEY* peer = nullptr;
  if (SSL_get_peer_tmp_key(ssl.get(), &peer) != 1) return "server: no peer key share: " + queue_text();
  PkeyPtr peer_held(peer);
  if (provider_of(peer) != "vornprovider") return "server: peer key share held by " + provider_of(peer);
  if (provider_of(SSL_get_privatekey(ssl.get())) != "vornprovider")
    return "server: signing key held by " + provider_of(SSL_get_privatekey(ssl.get()));

  Bytes msg(kMessage);
  if (!read_all(ssl.get(), msg.data(), msg.size(), rc)) return ssl_failure("server read", ssl.get(), rc);
  if (!write_all(ssl.get(), msg.data(), msg.size(), rc)) return ssl_failure("server write", ssl.get(), rc);
  unsigned char extra = 0;
  rc = SSL_read(ssl.get(), &extra, 1);
  if (rc > 0 || SSL_get_error(ssl.get(), rc) != SSL_ERROR_ZERO_RETURN)
    return ssl_failure("server: expected the client's close_notify", ssl.get(), rc);
  rc = SSL_shutdown(ssl.get());
  if (rc != 1) return ssl_failure("server shutdown", ssl.get(), rc);
  if (ERR_peek_error() != 0) return "server connection left errors: " + queue_text();
  return {};
}

void server_worker(SSL_CTX* ctx, int listener, Soak& s) {
  while (!s.stop) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    Fd conn(accept(listener, nullptr, nullptr));  // the listener does not block: another worker may take it
    if (conn.get() < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
      s.fail(std::string("accept: ") + std::strerror(errno));
      return;
    }
    tune(conn.get());
    const std::string err = serve_one(ctx, conn.get(), s);
    if (!err.empty()) {
      s.fail(err);
      return;
    }
    // The server closes first: the TIME_WAIT entries stay on its side and
    // do not use up the clients' ephemeral ports.
    const long n = ++s.served;
    if (n == kWarmup) {
      s.rss_warm = rss_bytes();
      s.ms_warm = s.elapsed_ms();
    }
    if (n == s.total) {
      s.rss_end = rss_bytes();
      s.ms_end = s.elapsed_ms();
    }
  }
  if (ERR_peek_error() != 0) s.fail("server thread left errors: " + queue_text());
}

std::string connect_one(SSL_CTX* ctx, long i, Soak& s) {
  Fd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::string("socket: ") + std::strerror(errno);
  tune(fd.get());
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(s.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    return std::string("connect: ") + std::strerror(errno);

  SslPtr ssl(SSL_new(ctx));
  if (!ssl || SSL_set_fd(ssl.get(), fd.get()) != 1 || SSL_set_tlsext_host_name(ssl.get(), "localhost") != 1 ||
      SSL_set1_host(ssl.get(), "localhost") != 1)
    return "client: SSL_new/SSL_set_fd: " + queue_text();
  int rc = SSL_connect(ssl.get());
  if (rc != 1) return ssl_failure("client handshake", ssl.get(), rc);
  if (SSL_get_verify_result(ssl.get()) != X509_V_OK) return "client: chain not verified";
  const std::string group = group_of(ssl.get());
  if (!same_name(group, s.run.group)) return "client negotiated " + group;
  const char* sig = nullptr;
  if (SSL_get0_peer_signature_name(ssl.get(), &sig) != 1 ||
      !(same_name(sig, s.run.keytype) || same_name(sig, s.run.default_sigalg)))
    return std::string("client: server signed with ") + (sig != nullptr ? sig : "(none)");
  // The client's key share (generation, decapsulation) and the key that
  // verified CertificateVerify are vornprovider's.
  EVP_PKEY* own = nullptr;
  if (SSL_get_tmp_key(ssl.get(), &own) != 1) return "client: no key share: " + queue_text();
  PkeyPtr own_held(own);
  if (provider_of(own) != "vornprovider" || !EVP_PKEY_is_a(own, s.run.group))
    return "client: key share is " + std::string(EVP_PKEY_get0_type_name(own)) + " of " + provider_of(own);
  EVP_PKEY* leaf = X509_get0_pubkey(SSL_get0_peer_certificate(ssl.get()));
  if (provider_of(leaf) != "vornprovider") return "client: server's certificate key held by " + provider_of(leaf);

  const Bytes msg = message(i);
  Bytes echo(msg.size());
  if (!write_all(ssl.get(), msg.data(), msg.size(), rc)) return ssl_failure("client write", ssl.get(), rc);
  if (!read_all(ssl.get(), echo.data(), echo.size(), rc)) return ssl_failure("client read", ssl.get(), rc);
  if (echo != msg) return "client: the echo differs from what was sent";
  rc = SSL_shutdown(ssl.get());
  if (rc < 0) return ssl_failure("client shutdown", ssl.get(), rc);
  unsigned char extra = 0;
  rc = SSL_read(ssl.get(), &extra, 1);
  if (rc > 0 || SSL_get_error(ssl.get(), rc) != SSL_ERROR_ZERO_RETURN)
    return ssl_failure("client: expected the server's close_notify", ssl.get(), rc);
  // Wait for the server's end of the TCP connection before closing ours.
  if (recv(fd.get(), &extra, 1, 0) != 0) return std::string("client: no end of stream: ") + std::strerror(errno);
  if (ERR_peek_error() != 0) return "client connection left errors: " + queue_text();
  return {};
}

void client_worker(SSL_CTX* ctx, Soak& s) {
  while (!s.stop) {
    if (Clock::now() > s.deadline) {
      s.fail("time bound reached");
      break;
    }
    const long i = s.next++;
    if (i >= s.total) break;
    const std::string err = connect_one(ctx, i, s);
    if (!err.empty()) {
      s.fail("connection " + std::to_string(i) + ": " + err);
      break;
    }
    s.completed++;
  }
  if (ERR_peek_error() != 0) s.fail("client thread left errors: " + queue_text());
}

class TlsSoak : public ::testing::TestWithParam<SoakRun> {
 protected:
  static void SetUpTestSuite() {
    // A peer that closes early must fail its connection, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    endpoint_ = new Endpoint(Load::VornThenDefault, kPreferVorn);
  }
  static void TearDownTestSuite() {
    delete endpoint_;
    endpoint_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(endpoint_->ok());
    ERR_clear_error();
  }
  static Endpoint* endpoint_;
};
Endpoint* TlsSoak::endpoint_ = nullptr;

TEST_P(TlsSoak, ManyHandshakesFromEightThreads) {
  const SoakRun& run = GetParam();
  const Endpoint& e = *endpoint_;
  const long total = env_long("VORN_SOAK_HANDSHAKES", 3000);
  const long seconds = env_long("VORN_SOAK_SECONDS", 600);
  ASSERT_GT(total, kWarmup) << "VORN_SOAK_HANDSHAKES must be a number above " << kWarmup;
  ASSERT_GT(seconds, 0) << "VORN_SOAK_SECONDS must be a positive number";
  ASSERT_TRUE(e.vorn_offers_group(run.group)) << run.group;
  ASSERT_TRUE(e.vorn_offers_sigalg(run.keytype)) << run.keytype;

  Credentials c;
  std::string why;
  ASSERT_TRUE(make_credentials(e, run.keytype, c, why)) << why;
  ASSERT_EQ(provider_of(c.key.get()), "vornprovider");
  ASSERT_EQ(provider_of(X509_get0_pubkey(c.ca.get())), "vornprovider");
  SslCtxPtr server = e.server_ctx();
  SslCtxPtr client = e.client_ctx();
  ASSERT_TRUE(server && client);
  ASSERT_TRUE(use_credentials(server.get(), c.key.get(), c.cert.get()));
  ASSERT_EQ(SSL_CTX_set1_groups_list(server.get(), run.group), 1);
  ASSERT_TRUE(trust(client.get(), c.ca.get()));
  ASSERT_EQ(SSL_CTX_set1_groups_list(client.get(), run.group), 1);
  ASSERT_EQ(SSL_CTX_set1_sigalgs_list(client.get(), run.keytype), 1);

  Fd listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  ASSERT_GE(listener.get(), 0) << std::strerror(errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  ASSERT_EQ(listen(listener.get(), 256), 0) << std::strerror(errno);
  ASSERT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ASSERT_EQ(ERR_peek_error(), 0UL) << queue_text();

  Soak s(run, total, std::chrono::seconds(seconds), ntohs(addr.sin_port));
  std::vector<std::thread> servers, clients;
  for (int t = 0; t < kServerThreads; t++)
    servers.emplace_back(server_worker, server.get(), listener.get(), std::ref(s));
  for (int t = 0; t < kClientThreads; t++) clients.emplace_back(client_worker, client.get(), std::ref(s));
  for (auto& t : clients) t.join();
  // Every client has its answer, so the server has finished every
  // connection it accepted.
  s.stop = true;
  for (auto& t : servers) t.join();
  const long ms = s.elapsed_ms();

  const long warm = s.rss_warm, end = s.rss_end;
  std::printf("soak %s: %ld handshakes (%ld served) in %.2f s, %.0f per second", run.label, s.completed.load(),
              s.served.load(), ms / 1000.0, s.completed * 1000.0 / (ms > 0 ? ms : 1));
  if (warm > 0 && end > 0)
    std::printf("; resident memory after %ld: %ld KiB (at %.2f s), after %ld: %ld KiB (at %.2f s), growth %ld KiB",
                kWarmup, warm / 1024, s.ms_warm / 1000.0, total, end / 1024, s.ms_end / 1000.0, (end - warm) / 1024);
  std::printf("\n");
  std::fflush(stdout);

  EXPECT_EQ(s.failures, 0) << s.first_failure;
  EXPECT_EQ(s.completed, total);
  EXPECT_EQ(s.served, total);
  EXPECT_EQ(ERR_peek_error(), 0UL) << queue_text();
  ASSERT_GT(warm, 0);
  ASSERT_GT(end, 0);
  EXPECT_LT(end - warm, kMaxGrowth) << "resident memory grew from " << warm << " to " << end << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Runs, TlsSoak, ::testing::ValuesIn(kRuns),
                         [](const auto& p) { return std::string(p.param.label); });

}  // namespace
}  // namespace vorn::provtest
