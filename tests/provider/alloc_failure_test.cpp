// Allocation failures, one at a time, in every provider operation of one
// row per kind and in every library function that allocates: for
// n = 1, 2, ... the n-th allocation of the operation fails (through
// libcrypto's allocator, or libvorn-pqc's own malloc), until a run makes
// fewer than n allocations and so runs clean. Every run must end in a clean
// failure (the result says so, an error is on the queue where the interface
// has one, no partial output, the key it worked on unchanged and still
// usable) or in a correct result; nothing may be left allocated.
//
// The binary has its own main: libcrypto's allocator can be replaced only
// before libcrypto allocates anything.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "alloc_inject.h"
#include "provider_env.h"
#include "vorn/config.h"
#include "vorn/kem.h"
#include "vorn/keys.h"
#include "vorn/mldsa.h"
#include "vorn/slhdsa.h"

// Case names give a row and an operation.
namespace vorn::prov {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// KeyType. Without it a parameter would be printed as a bare address.
void PrintTo(const KeyType* row, std::ostream* os) { *os << row->name; }
}  // namespace vorn::prov

// Being weak, the symbol has a null address when no sanitizer runtime is linked in, and main tests
// that address before calling it.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace vorn::provtest {
namespace {

using alloctest::Source;
using alloctest::Trial;
using vorn::prov::Kind;
using EncCtxPtr = std::unique_ptr<OSSL_ENCODER_CTX, FreeWith<OSSL_ENCODER_CTX_free>>;
using DecCtxPtr = std::unique_ptr<OSSL_DECODER_CTX, FreeWith<OSSL_DECODER_CTX_free>>;
using SigAlgPtr = std::unique_ptr<EVP_SIGNATURE, FreeWith<EVP_SIGNATURE_free>>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, FreeWith<OSSL_PARAM_free>>;

// Runs past this many allocations are not tried: an operation that needs
// more is reported.
constexpr uint64_t kCap = 5000;
// Problems reported in full per operation (VORN_ALLOC_REPORT sets
// another number); the rest are counted.
int reported_in_full() {
  // Unset or empty gives 4. Text that is no number gives 0 through atoi, and then each problem is
  // just counted; the count still fails the test at the end of the sweep.
  const char* v = std::getenv("VORN_ALLOC_REPORT");
  return v != nullptr && *v != '\0' ? std::atoi(v) : 4;
}
// Nonzero on purpose, so that a byte left alone (0xA5) and a byte wiped (0) can both be told from
// ordinary output.
constexpr uint8_t kFill = 0xA5;
// The encoder and the decoder helpers both use this passphrase; an encrypted file made by one must
// open in the other.
const char* const kPass = "alloc-failure";

// What is running, for the report of a crash.
char g_running[256] = "nothing yet";

// Runs inside a signal handler or a sanitizer's death callback, where the heap may be broken. It
// therefore uses write on static buffers and neither allocates nor touches stdio. The cast with
// the negation silences the warning about an unused result.
void print_running() {
  const char head[] = "\n*** allocation-failure test died while running: ";
  (void)!write(2, head, sizeof head - 1);
  (void)!write(2, g_running, std::strlen(g_running));
  (void)!write(2, "\n", 1);
}

// After printing, the default action is put back and the signal raised again, so that the process
// still dies of the original signal and its parent sees that status.
void on_fatal_signal(int sig) {
  print_running();
  signal(sig, SIG_DFL);
  raise(sig);
}

std::string take_errors() { return take_error_text("; "); }

// A buffer an operation writes into: filled with kFill first, so that a
// failed operation can be seen to have left it alone (or wiped what it
// wrote).
struct OutBuf {
  Bytes b;
  // b(b.size, kFill) sets the size as well as the fill; operations take size() as the room they
  // may write, so the buffer is made exactly as long as the output that is due.
  explicit OutBuf(size_t n) : b(n, kFill) {}
  unsigned char* data() { return b.data(); }
  size_t size() const { return b.size(); }
  // Every byte is the fill or zero: a wipe may cover only what was written.
  bool untouched_or_wiped() const {
    // Output that happens to consist of the two accepted values would pass unseen. For 32 random
    // bytes the chance is (2/256) to the power 32, or 2 to the power -224, so it can be ignored
    // for keys and secrets.
    return std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == kFill || v == 0; });
  }
  // For a report: how much of the buffer was written, and where.
  std::string written() const {
    // Here a wiped byte does count as changed, unlike in the check above, so a report shows how
    // far the operation had got. If the first 32 of 1088 bytes no longer hold the fill, the text
    // is "32 of 1088 bytes changed, from 0 to 31". first starts at the size so that min can lower
    // it.
    size_t changed = 0, first = b.size(), last = 0;
    for (size_t i = 0; i < b.size(); i++)
      if (b[i] != kFill) {
        changed++;
        first = std::min(first, i);
        last = i;
      }
    if (changed == 0) return "nothing written";
    return std::to_string(changed) + " of " + std::to_string(b.size()) + " bytes changed, from " +
           std::to_string(first) + " to " + std::to_string(last);
  }
};

// One run of an operation: the body prepares its inputs, runs the operation
// through run() with the failure armed, then checks what it sees and notes
// each problem.
class Attempt {
 public:
  // Holds a reference, so the Trial must outlive the Attempt; run_once declares them in that
  // order.
  explicit Attempt(Trial& t) : trial_(t) {}
  template <class F>
  bool run(F&& op) {
    // Errors left over from the preparation are dropped first and the operation's own are taken
    // straight after it. Whatever the body's later checks put on the queue therefore cannot pass
    // for an error the operation reported.
    ERR_clear_error();
    ok_ = trial_.armed(std::forward<F>(op));
    // Tells a body that reached its operation from one that gave up while preparing. Without it, a
    // run in which nothing was refused because nothing ran would look like a clean one.
    ran_ = true;
    errors_ = take_errors();
    return ok_;
  }
  void problem(const std::string& what) { problems_.push_back(what); }
  bool ok() const { return ok_; }
  bool ran() const { return ran_; }
  const std::string& errors() const { return errors_; }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  Trial& trial_;
  bool ok_ = false;
  bool ran_ = false;
  std::string errors_;
  std::vector<std::string> problems_;
};

using Body = std::function<void(Attempt&)>;

struct Figures {
  uint64_t allocations = 0;  // made by the clean run
  uint64_t failed = 0;       // runs that failed cleanly
  uint64_t tolerated = 0;    // runs that succeeded despite the refusal
  uint64_t library = 0;      // runs whose refusal was one of libvorn-pqc's own
};

// Where the interface has no error queue (the library's C functions), a
// failure is seen in the result alone.
enum class Queue { Required, None };

// One run of the body with the n-th allocation refused (none for n = 0).
struct RunResult {
  // injected says whether the n-th allocation was reached and refused; counted is the number of
  // allocations the armed operation made. Both come from the Trial, while ran, ok, errors and
  // problems come from the Attempt.
  bool ran = false, ok = false, injected = false;
  uint64_t counted = 0;
  alloctest::Site site;
  std::string errors;
  std::vector<std::string> problems;
  int64_t growth = 0;
  // Filled when growth is above zero, to name the blocks in the report.
  std::vector<alloctest::LiveBlock> live;
};

RunResult run_once(const Body& body, uint64_t n) {
  RunResult r;
  // A fresh Trial for each run, so its counter starts anew and growth is measured from here.
  Trial t(n);
  {
    // The inner scope ends the Attempt once its findings are copied out. With the body's own
    // objects gone and the error queue emptied, what is still allocated when growth is read was
    // left behind by the run.
    Attempt a(t);
    body(a);
    r.ran = a.ran();
    r.ok = a.ok();
    r.errors = a.errors();
    r.problems = a.problems();
  }
  ERR_clear_error();
  r.injected = t.injected();
  r.counted = t.counted();
  r.site = t.failed_site();
  r.growth = t.growth();
  if (r.growth > 0) r.live = t.live_blocks();
  return r;
}

// The n-loop of one operation; gtest failures name the operation, n, the
// refused allocation and what went wrong.
void sweep(const std::string& what, const Body& body, Queue queue = Queue::Required) {
  // Drives one operation through dry run, refusals and clean run. Each run is judged on four
  // points: whether it ran, whether a failure left an error where one is required, what the body
  // noted, and whether blocks stayed allocated.
  Figures f;
  // snprintf cuts long names to the fixed buffer, which is what lets print_running work without
  // any formatting at the time of a crash.
  std::snprintf(g_running, sizeof g_running, "%s, dry run", what.c_str());
  {
    // A dry run first: the caches of the library context fill here, not
    // in a run whose leftovers are counted.
    const RunResult dry = run_once(body, 0);
    EXPECT_TRUE(dry.ran) << what << ": the body did not run the operation";
    // An operation that fails by itself says nothing about refused allocations, so the sweep stops
    // here rather than report the same fault for each n. The message carries the first problem
    // alone.
    if (!dry.ok || !dry.problems.empty()) {
      ADD_FAILURE() << what << ": fails with no allocation refused: " << dry.errors
                    << (dry.problems.empty() ? "" : "; " + dry.problems[0]);
      return;
    }
  }
  const int in_full = reported_in_full();
  int reported = 0, unreported = 0;
  auto report = [&](uint64_t n, const alloctest::Site& site, const std::string& msg) {
    // With the default of 4, the first four problems are reported in full; the fifth and later
    // ones raise unreported, which becomes a single failure after the loop.
    if (reported++ < in_full)
      ADD_FAILURE() << what << ", allocation " << n << " refused (" << site.where << "): " << msg;
    else
      unreported++;
  };
  // VORN_ALLOC_N=n runs only that n (after the dry run), to look at one
  // report under a debugger: break on vorn_alloctest_refused.
  const char* only = std::getenv("VORN_ALLOC_N");
  // VORN_ALLOC_N=17 makes first and last both 17, so the loop body runs once. Unset or empty, the
  // range is 1 to kCap.
  const uint64_t first = only != nullptr && *only != '\0' ? std::strtoull(only, nullptr, 10) : 1;
  const uint64_t last = only != nullptr && *only != '\0' ? first : kCap;
  uint64_t n = first;
  for (; n <= last; n++) {
    std::snprintf(g_running, sizeof g_running, "%s, allocation %llu refused", what.c_str(),
                  static_cast<unsigned long long>(n));
    const RunResult r = run_once(body, n);
    // Nothing was armed in such a run, so injected is false and the code below would take it for
    // the clean run. It is reported and the sweep ends instead.
    if (!r.ran) {
      report(n, r.site, "the body did not run the operation");
      break;
    }
    // No refusal means that the operation made fewer than n allocations. One that makes 12 is
    // refused something for n = 1 to 12 and runs clean for n = 13; counted is then 12, the sweep's
    // figure for the operation.
    const bool clean = !r.injected;
    if (clean) {
      f.allocations = r.counted;
      if (!r.ok) report(n, r.site, "fails with no allocation refused: " + r.errors);
    } else if (r.ok) {
      // Success despite a refusal is allowed, for instance when an optional step was skipped. The
      // body's checks on the result still apply and are reported below as "after success".
      f.tolerated++;
    } else {
      f.failed++;
      // The provider reports its own failures, including those of the
      // libcrypto calls it makes; libcrypto failing in its own code, with
      // no provider call under way, is libcrypto's to report.
      const bool provider_failed = r.site.source == Source::Library || !r.site.provider_frame.empty();
      // The requirement is waived for operations swept with Queue::None, and where the refusal hit
      // neither the library nor anything called from the provider.
      if (queue == Queue::Required && provider_failed && r.errors.empty())
        report(n, r.site, "failed with nothing on the error queue (refused under " + r.site.provider_frame + ")");
    }
    // Counts where the refusal fell, not how the run ended, so such a run also appears under
    // failed or tolerated.
    if (!clean && r.site.source == Source::Library) f.library++;
    for (const std::string& p : r.problems) report(n, r.site, (r.ok ? "after success: " : "after failure: ") + p);
    if (r.growth > 0 && !r.live.empty()) {
      // A block of the provider, the library or the test left behind is a
      // leak. libcrypto's caches may take a new entry in a run that went
      // another way: its blocks are a leak when the same run leaves them
      // again.
      const bool ours = std::any_of(r.live.begin(), r.live.end(), [](const auto& b) { return !b.in_libcrypto; });
      // Repeats the same n. A cache entry made by the first run is already there the second time
      // and does not grow again, while a real leak leaves its blocks once more.
      const RunResult again = ours ? RunResult{} : run_once(body, n);
      // Refers to whichever run the report is about; both results live until the end of this
      // block, so the reference stays good.
      const auto& left = ours ? r.live : again.live;
      if (ours || (again.growth > 0 && !again.live.empty())) {
        std::ostringstream os;
        os << left.size() << " block(s) left allocated" << (ours ? ":" : ", twice:");
        // The heading gives the full number of blocks, the list stops after 16 to keep the report
        // readable.
        for (size_t i = 0; i < left.size() && i < 16; i++)
          os << "\n    " << left[i].size << " bytes, " << left[i].site.where;
        report(n, r.site, os.str());
      }
    }
    // From here on a larger n would refuse nothing either, so the first clean run ends the sweep.
    // Its problems and leaks have been reported above.
    if (clean) break;
  }
  // A loop that ran to its end leaves n at 5001, while leaving it early during a full sweep keeps
  // n at 5000 or less. The comparison therefore tells the two apart without a flag.
  if (n > kCap) ADD_FAILURE() << what << ": still failing with allocation " << kCap << " refused";
  // A single chosen n gives no figures for the whole operation, so the summary line is left out.
  if (only != nullptr) return;
  if (unreported > 0) ADD_FAILURE() << what << ": " << unreported << " more problem(s) of the kinds above";
  // One line per operation, for reading by people: nothing parses the result of the sweep from it,
  // since failures go through GoogleTest.
  std::printf("[ alloc    ] %-62s %5llu allocations, %5llu clean failures, %3llu tolerated, %3llu in libvorn-pqc\n",
              what.c_str(), static_cast<unsigned long long>(f.allocations), static_cast<unsigned long long>(f.failed),
              static_cast<unsigned long long>(f.tolerated), static_cast<unsigned long long>(f.library));
  std::snprintf(g_running, sizeof g_running, "%s, finished", what.c_str());
}

// ---- The provider: one row per kind ----------------------------------------

const char* const kRowNames[] = {"ML-KEM-768", "X25519MLKEM768", "p256_mlkem512",
                                 "ML-DSA-65",  "p256_mldsa44",   "SLH-DSA-SHAKE-128f"};

// Hybrid KEMs count as KEMs. Whatever this rejects is treated as a signature row by sig_only,
// material and check_key, so a further kind would need a decision here.
bool is_kem(const Row& r) { return r.kind == Kind::MLKEM || r.kind == Kind::HYBRID_KEM; }
// Hybrid rows and SLH-DSA are left out: the seeded generation test and the seed fields of Material
// do not apply to them.
bool takes_seed(const Row& r) { return r.kind == Kind::MLKEM || r.kind == Kind::MLDSA; }

// What the operations of a row work from, made once with nothing failing.
struct Material {
  // Points at the row passed to material, which must therefore outlive the stored entry; the cases
  // take their rows from the static table kKeyTypes.
  const Row* row = nullptr;
  // other serves where a second, different pair is needed: as the old content of a key that gets
  // overwritten, and as the key that must not match.
  PkeyPtr key, other;  // two generated key pairs
  Bytes pub, priv, other_pub, other_priv;
  Bytes encoded;           // the encoded public key (KEM rows)
  Bytes seed, seeded_pub;  // a generation seed and the public key it gives
  Bytes priv_der, pub_pem, enc_pem, text;
  Bytes ct, ss;    // an encapsulation to `key`
  Bytes msg, sig;  // a signature by `key`
  // The upper bound EVP_PKEY_get_size gives. Signing buffers are made this long and the real
  // length is taken from the call, since a signature may turn out shorter.
  size_t sig_max = 0;
};

class Provider : public ::testing::Environment {
 public:
  // Runs after main has installed the allocation hooks and before the first test, so what this
  // environment allocates already passes through them.
  void SetUp() override {
    env_ = new ProviderEnv(true, false);
    // The provider's copy of the library is the test's, but look again.
    alloctest::hook_library();
  }
  void TearDown() override {
    // The error queue's own buffers are left out of every run's count; they
    // must stay few (a slot's buffer is reused), not grow with the runs.
    EXPECT_LT(alloctest::error_queue_blocks(), 256u) << "the error queue's buffers grow with every failure";
    // The stored keys belong to the library context that env_ provides, so they have to be freed
    // before it goes.
    materials().clear();
    delete env_;
    env_ = nullptr;
  }
  static ProviderEnv* env() { return env_; }
  // A map keeps its elements in place when others are added, which is why material can hand out
  // references that stay valid while later rows are filled in.
  static std::map<std::string, Material>& materials() {
    static std::map<std::string, Material> m;
    return m;
  }

 private:
  // Static so that lib() and the test bodies reach it without the Environment object. It is null
  // before SetUp and after TearDown; the provider tests assert that it is set.
  static inline ProviderEnv* env_ = nullptr;
};

OSSL_LIB_CTX* lib() { return Provider::env()->libctx(); }

// The parameter points into b and copies nothing, so b must live as long as the parameter array is
// used. The cast is there because the constructor takes a non-const pointer for both reading and
// writing.
OSSL_PARAM octet_param(const char* name, const Bytes& b) {
  return OSSL_PARAM_construct_octet_string(name, const_cast<uint8_t*>(b.data()), b.size());
}

// Makes a key from its two halves and passes no seed. Most operations start from a fresh key of
// this sort, so that one run cannot leave a changed key to the next.
PkeyPtr keypair_from(const Row& r, const Bytes& pub, const Bytes& priv) {
  OSSL_PARAM params[] = {octet_param(OSSL_PKEY_PARAM_PUB_KEY, pub), octet_param(OSSL_PKEY_PARAM_PRIV_KEY, priv),
                         OSSL_PARAM_construct_end()};
  return from_params(lib(), r.name, kVorn, EVP_PKEY_KEYPAIR, params);
}

std::optional<Bytes> encoded_public(EVP_PKEY* k) {
  unsigned char* p = nullptr;
  // libcrypto allocates the buffer and the caller owns it, so it is copied and released on both
  // paths; OPENSSL_free accepts a null pointer.
  const size_t n = EVP_PKEY_get1_encoded_public_key(k, &p);
  if (n == 0 || p == nullptr) {
    OPENSSL_free(p);
    return std::nullopt;
  }
  Bytes out(p, p + n);
  OPENSSL_free(p);
  return out;
}

// The encoders' output; cipher and passphrase for EncryptedPrivateKeyInfo.
bool encode_to(EVP_PKEY* k, int selection, const char* output, const char* structure, bool encrypt,
               unsigned char** data, size_t* len) {
  // A context left without encoders (libcrypto's collection of them ran out
  // of memory without a word) is for OSSL_ENCODER_to_data to refuse.
  EncCtxPtr ctx(OSSL_ENCODER_CTX_new_for_pkey(k, selection, output, structure, kVorn));
  if (!ctx) return false;
  // The cipher and the passphrase are set for an encrypted file alone. If either is refused the
  // function stops, so that no plain file can come out where an encrypted one was asked for.
  if (encrypt && (OSSL_ENCODER_CTX_set_cipher(ctx.get(), "AES-256-CBC", nullptr) != 1 ||
                  OSSL_ENCODER_CTX_set_passphrase(ctx.get(), reinterpret_cast<const unsigned char*>(kPass),
                                                  std::strlen(kPass)) != 1))
    return false;
  // With *data null on entry OpenSSL allocates the output itself, so callers start from a null
  // pointer and free the result.
  return OSSL_ENCODER_to_data(ctx.get(), data, len) == 1;
}

std::optional<Bytes> encode(EVP_PKEY* k, int selection, const char* output, const char* structure,
                            bool encrypt = false) {
  unsigned char* data = nullptr;
  size_t len = 0;
  if (!encode_to(k, selection, output, structure, encrypt, &data, &len)) return std::nullopt;
  Bytes out(data, data + len);
  // The output may be a private key, so it is cleared as it is freed.
  OPENSSL_clear_free(data, len);
  return out;
}

// The decoder context keeps the address out and stores the key there. A caller has to look at *out
// even after a false result, and owns whatever it finds.
bool decode_into(EVP_PKEY** out, const Row& r, const Bytes& in, const char* input, int selection, bool encrypted) {
  DecCtxPtr ctx(OSSL_DECODER_CTX_new_for_pkey(out, input, nullptr, r.name, selection, lib(), kVorn));
  if (!ctx) return false;
  if (encrypted && OSSL_DECODER_CTX_set_passphrase(ctx.get(), reinterpret_cast<const unsigned char*>(kPass),
                                                   std::strlen(kPass)) != 1)
    return false;
  // from_data moves the pointer and lowers the count as it reads, so it works on copies and leaves
  // the input as it was.
  const unsigned char* p = in.data();
  size_t n = in.size();
  return OSSL_DECODER_from_data(ctx.get(), &p, &n) == 1;
}

// The convenient form for checks: whatever came back with a failure is freed. op_decode calls
// decode_into itself, because a key returned along with a failure is one of the things it looks
// for.
PkeyPtr decode(const Row& r, const Bytes& in, const char* input, int selection, bool encrypted = false) {
  EVP_PKEY* k = nullptr;
  if (!decode_into(&k, r, in, input, selection, encrypted)) {
    EVP_PKEY_free(k);
    return nullptr;
  }
  return PkeyPtr(k);
}

// Does the whole signing in one call, from context to trimmed signature, and gives nullopt for a
// failure at any step. It is used for reference material and for checking keys.
std::optional<Bytes> sign_with(EVP_PKEY* k, const Bytes& msg, size_t max) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), k, kVorn));
  SigAlgPtr alg(EVP_SIGNATURE_fetch(lib(), EVP_PKEY_get0_type_name(k), kVorn));
  if (!ctx || !alg || EVP_PKEY_sign_message_init(ctx.get(), alg.get(), nullptr) != 1) return std::nullopt;
  Bytes sig(max);
  // On entry the room in the buffer, after the call the length of the signature; the vector is
  // then cut to it.
  size_t len = sig.size();
  if (EVP_PKEY_sign(ctx.get(), sig.data(), &len, msg.data(), msg.size()) != 1) return std::nullopt;
  sig.resize(len);
  return sig;
}

// Gives 1 for a valid signature, 0 for one that was refused, and a negative value when no verdict
// was reached, such as when the setup fails. op_verify_forged relies on 0 and -1 being different.
int verify_with(EVP_PKEY* k, const Bytes& msg, const Bytes& sig) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), k, kVorn));
  SigAlgPtr alg(EVP_SIGNATURE_fetch(lib(), EVP_PKEY_get0_type_name(k), kVorn));
  if (!ctx || !alg || EVP_PKEY_verify_message_init(ctx.get(), alg.get(), nullptr) != 1) return -1;
  return EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), msg.data(), msg.size());
}

bool encapsulate_into(EVP_PKEY* k, OutBuf& ct, OutBuf& ss) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), k, kVorn));
  if (!ctx || EVP_PKEY_encapsulate_init(ctx.get(), nullptr) != 1) return false;
  // The lengths go in as the room available and must come back unchanged. The buffers have the
  // sizes of the reference output, so a shorter result counts as a failure, not as a success.
  size_t ctlen = ct.size(), sslen = ss.size();
  return EVP_PKEY_encapsulate(ctx.get(), ct.data(), &ctlen, ss.data(), &sslen) == 1 && ctlen == ct.size() &&
         sslen == ss.size();
}

// Same rule for the secret: its length must come back equal to the buffer's. The setup belongs to
// the operation, so a sweep refuses allocations in the context and the init call too.
bool decapsulate_into(EVP_PKEY* k, const Bytes& ct, OutBuf& ss) {
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), k, kVorn));
  if (!ctx || EVP_PKEY_decapsulate_init(ctx.get(), nullptr) != 1) return false;
  size_t sslen = ss.size();
  return EVP_PKEY_decapsulate(ctx.get(), ss.data(), &sslen, ct.data(), ct.size()) == 1 && sslen == ss.size();
}

// Makes the reference data of a row on first use and returns the stored copy later. The call
// belongs before a sweep, never inside an armed operation, where a refusal would spoil the data.
const Material& material(const Row& r) {
  auto& all = Provider::materials();
  auto it = all.find(r.name);
  if (it != all.end()) return it->second;
  Material m;
  m.row = &r;
  m.key = generate(lib(), r.name, kVorn);
  m.other = generate(lib(), r.name, kVorn);
  if (!m.key || !m.other) {
    ADD_FAILURE() << r.name << ": generation failed: " << take_errors();
    return all.emplace(r.name, std::move(m)).first->second;
  }
  // A value that cannot be read becomes an empty vector, which the completeness check further down
  // turns into a failure.
  m.pub = octets(m.key.get(), OSSL_PKEY_PARAM_PUB_KEY).value_or(Bytes{});
  m.priv = octets(m.key.get(), OSSL_PKEY_PARAM_PRIV_KEY).value_or(Bytes{});
  m.other_pub = octets(m.other.get(), OSSL_PKEY_PARAM_PUB_KEY).value_or(Bytes{});
  m.other_priv = octets(m.other.get(), OSSL_PKEY_PARAM_PRIV_KEY).value_or(Bytes{});
  // The operations work on keys made from "pub" and "priv" (no seed): the
  // encodings to compare with are those of such a key.
  if (PkeyPtr plain = keypair_from(r, m.pub, m.priv)) {
    m.priv_der = encode(plain.get(), EVP_PKEY_KEYPAIR, "DER", "PrivateKeyInfo").value_or(Bytes{});
    m.pub_pem = encode(plain.get(), EVP_PKEY_PUBLIC_KEY, "PEM", "SubjectPublicKeyInfo").value_or(Bytes{});
    m.enc_pem = encode(plain.get(), EVP_PKEY_KEYPAIR, "PEM", "EncryptedPrivateKeyInfo", true).value_or(Bytes{});
    m.text = encode(plain.get(), EVP_PKEY_KEYPAIR, "TEXT", nullptr).value_or(Bytes{});
  }
  if (takes_seed(r)) {
    // ML-KEM generation takes 64 bytes (two 32-byte values, d and z), ML-DSA takes 32. The content
    // is a fixed pattern, so the same key is due in each run.
    m.seed = pattern(r.kind == Kind::MLKEM ? 64 : 32, 7);
    OSSL_PARAM params[] = {octet_param("seed", m.seed), OSSL_PARAM_construct_end()};
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), r.name, kVorn));
    EVP_PKEY* k = nullptr;
    // The conditions run in order and stop at the first failure. k is freed afterwards in any
    // case, which does nothing if it is still null.
    if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_params(ctx.get(), params) == 1 &&
        EVP_PKEY_generate(ctx.get(), &k) == 1)
      m.seeded_pub = octets(k, OSSL_PKEY_PARAM_PUB_KEY).value_or(Bytes{});
    EVP_PKEY_free(k);
  }
  if (is_kem(r)) {
    m.encoded = encoded_public(m.key.get()).value_or(Bytes{});
    if (auto e = encapsulate(lib(), m.key.get(), kVorn)) {
      m.ct = e->ct;
      m.ss = e->ss;
    }
  } else {
    // A fixed message; m.sig is the reference signature that the verify operations and the check
    // of public keys use.
    m.msg = pattern(64, 3);
    m.sig_max = static_cast<size_t>(EVP_PKEY_get_size(m.key.get()));
    m.sig = sign_with(m.key.get(), m.msg, m.sig_max).value_or(Bytes{});
  }
  // Seed data is demanded of seeded rows alone, and either KEM or signature data according to the
  // row's kind.
  const bool complete = !m.pub.empty() && !m.priv.empty() && !m.other_priv.empty() && !m.priv_der.empty() &&
                        !m.pub_pem.empty() && !m.enc_pem.empty() && !m.text.empty() &&
                        (!takes_seed(r) || !m.seeded_pub.empty()) &&
                        (is_kem(r) ? !m.encoded.empty() && !m.ct.empty() : !m.sig.empty());
  if (!complete) ADD_FAILURE() << r.name << ": the reference material could not be made: " << take_errors();
  ERR_clear_error();
  return all.emplace(r.name, std::move(m)).first->second;
}

// The key still holds the pair it was made from (and, for a key pair, still
// works): what every operation on a key must leave behind.
void check_key(Attempt& a, EVP_PKEY* k, const Material& m, bool with_private) {
  // The values read are optionals, so a half that can no longer be read compares unequal to the
  // expected bytes and is reported as changed.
  if (octets(k, OSSL_PKEY_PARAM_PUB_KEY) != m.pub) a.problem("the key's public key changed");
  if (with_private && octets(k, OSSL_PKEY_PARAM_PRIV_KEY) != m.priv) a.problem("the key's private key changed");
  if (with_private && is_kem(*m.row)) {
    // Decapsulating the reference ciphertext must give the reference secret. This also catches
    // damage to forms derived from the private key, which comparing the exported bytes would miss.
    OutBuf ss(m.ss.size());
    if (!decapsulate_into(k, m.ct, ss) || ss.b != m.ss) a.problem("the key no longer decapsulates");
  }
  // The SLH-DSA key is its bytes alone; the others derive forms to sign with.
  if (with_private && !is_kem(*m.row) && m.row->kind != Kind::SLHDSA) {
    const auto sig = sign_with(k, m.msg, m.sig_max);
    // The stored key verifies, not k itself, so a key that is wrong but consistent with itself
    // does not pass.
    if (!sig || verify_with(m.key.get(), m.msg, *sig) != 1) a.problem("the key no longer signs");
  }
  // A key without its private half is tested by the one thing a signature key can still do. For a
  // KEM row the comparison of the public bytes is all that happens here.
  if (!with_private && !is_kem(*m.row) && verify_with(k, m.msg, m.sig) != 1) a.problem("the key no longer verifies");
  ERR_clear_error();
}

// Answers yes or no without noting a problem, for callers that accept either outcome or word the
// report themselves.
bool same_key(EVP_PKEY* k, const Material& m, bool with_private) {
  const bool same =
      octets(k, OSSL_PKEY_PARAM_PUB_KEY) == m.pub && (!with_private || octets(k, OSSL_PKEY_PARAM_PRIV_KEY) == m.priv);
  ERR_clear_error();
  return same;
}

// An operation of the provider: its name and the rows it applies to.
struct Operation {
  // name becomes part of the test name, applies filters the rows, and body prepares, runs and
  // checks one attempt.
  const char* name;
  bool (*applies)(const Row&);
  void (*body)(const Material&, Attempt&);
};

bool any(const Row&) { return true; }
bool kem_only(const Row& r) { return is_kem(r); }
bool sig_only(const Row& r) { return !is_kem(r); }
bool seeded(const Row& r) { return takes_seed(r); }

void op_generate(const Material& m, Attempt& a) {
  EVP_PKEY* out = nullptr;
  const bool ok = a.run([&] {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), m.row->name, kVorn));
    return ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 && EVP_PKEY_generate(ctx.get(), &out) == 1;
  });
  // Takes ownership whatever the outcome, so a key returned along with a failure is reported
  // without also turning up as a leak.
  PkeyPtr made(out);
  if (!ok) {
    if (out != nullptr) a.problem("a key came back with the failure");
    return;
  }
  const auto pub = octets(out, OSSL_PKEY_PARAM_PUB_KEY);
  const auto priv = octets(out, OSSL_PKEY_PARAM_PRIV_KEY);
  // A fresh key has other bytes than the reference, so the sizes are compared here and its
  // function is tried below.
  if (!pub || pub->size() != m.pub.size() || !priv || priv->size() != m.priv.size())
    a.problem("the generated key is incomplete");
  // The new key is used against itself: encapsulate and decapsulate, or sign and verify. A key
  // that lost part of its content to a refused allocation may look whole and still fail here.
  if (is_kem(*m.row)) {
    auto e = encapsulate(lib(), out, kVorn);
    if (!e)
      a.problem("the generated key does not encapsulate: " + take_errors());
    else if (decapsulate(lib(), out, kVorn, e->ct) != e->ss)
      a.problem("the generated key does not decapsulate: " + take_errors());
  } else {
    auto s = sign_with(out, m.msg, m.sig_max);
    if (!s)
      a.problem("the generated key does not sign: " + take_errors());
    else if (verify_with(out, m.msg, *s) != 1)
      a.problem("the generated key does not verify its signature: " + take_errors());
  }
  ERR_clear_error();
}

void op_generate_seeded(const Material& m, Attempt& a) {
  EVP_PKEY* out = nullptr;
  OSSL_PARAM params[] = {octet_param("seed", m.seed), OSSL_PARAM_construct_end()};
  const bool ok = a.run([&] {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), m.row->name, kVorn));
    return ctx && EVP_PKEY_keygen_init(ctx.get()) == 1 && EVP_PKEY_CTX_set_params(ctx.get(), params) == 1 &&
           EVP_PKEY_generate(ctx.get(), &out) == 1;
  });
  PkeyPtr made(out);
  if (!ok) {
    if (out != nullptr) a.problem("a key came back with the failure");
    return;
  }
  // Generation from a seed is deterministic, so the public key must equal the one made without any
  // refusal. That is a stricter check than for random keys.
  if (octets(out, OSSL_PKEY_PARAM_PUB_KEY) != m.seeded_pub) a.problem("the seed gave another key");
  ERR_clear_error();
}

// EVP_PKEY_fromdata with `selection` and the given parameters; the key it
// makes must be the row's key (with its private half when `keypair`).
void import_through_fromdata(const Material& m, Attempt& a, int selection, const OSSL_PARAM* params, bool keypair) {
  // Shared by the two import operations. It starts null so that anything stored during a failure
  // can be seen.
  EVP_PKEY* out = nullptr;
  const bool ok = a.run([&] {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(lib(), m.row->name, kVorn));
    return ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
           EVP_PKEY_fromdata(ctx.get(), &out, selection, const_cast<OSSL_PARAM*>(params)) == 1;
  });
  PkeyPtr made(out);
  if (!ok) {
    if (out != nullptr) a.problem("a key came back with the failure");
    return;
  }
  // For a public import keypair is false, and the key is then checked by its public half and by
  // verifying.
  check_key(a, out, m, keypair);
}

void op_import_public(const Material& m, Attempt& a) {
  const OSSL_PARAM params[] = {octet_param(OSSL_PKEY_PARAM_PUB_KEY, m.pub), OSSL_PARAM_construct_end()};
  import_through_fromdata(m, a, EVP_PKEY_PUBLIC_KEY, params, false);
}

void op_import_keypair(const Material& m, Attempt& a) {
  const OSSL_PARAM params[] = {octet_param(OSSL_PKEY_PARAM_PUB_KEY, m.pub),
                               octet_param(OSSL_PKEY_PARAM_PRIV_KEY, m.priv), OSSL_PARAM_construct_end()};
  import_through_fromdata(m, a, EVP_PKEY_KEYPAIR, params, true);
}

// The key management's import into a key that already holds another pair,
// called as OpenSSL's core calls it: a failure leaves the old pair.
void op_import_over_key(const Material& m, Attempt& a) {
  const RawKeymgmt km = raw_keymgmt(Provider::env()->vorn(), m.row->name);
  if (!km.ok()) {
    a.problem("no key management");
    return;
  }
  // Frees the key on each way out, including the early returns. It holds a reference to km, which
  // is declared before it and so outlives it.
  struct Held {
    const RawKeymgmt& km;
    void* key;
    ~Held() { km.free_key(key); }
  } held{km, km.new_key(km.provctx)};
  // The key first receives the other pair, outside run(), so no allocation is refused here. Old
  // and new content then differ, and the checks can tell which one the key holds.
  OSSL_PARAM old_pair[] = {octet_param(OSSL_PKEY_PARAM_PUB_KEY, m.other_pub),
                           octet_param(OSSL_PKEY_PARAM_PRIV_KEY, m.other_priv), OSSL_PARAM_construct_end()};
  if (held.key == nullptr || km.import(held.key, OSSL_KEYMGMT_SELECT_KEYPAIR, old_pair) != 1) {
    a.problem("the first import failed: " + take_errors());
    return;
  }
  OSSL_PARAM new_pair[] = {octet_param(OSSL_PKEY_PARAM_PUB_KEY, m.pub), octet_param(OSSL_PKEY_PARAM_PRIV_KEY, m.priv),
                           OSSL_PARAM_construct_end()};
  const bool ok = a.run([&] { return km.import(held.key, OSSL_KEYMGMT_SELECT_KEYPAIR, new_pair) == 1; });
  // A success must leave the new pair and a failure the old one. A mixture, with one half of each,
  // is wrong in both cases.
  const Bytes& want_pub = ok ? m.pub : m.other_pub;
  const Bytes& want_priv = ok ? m.priv : m.other_priv;
  const auto pub = km.octets(held.key, OSSL_PKEY_PARAM_PUB_KEY);
  const auto priv = km.octets(held.key, OSSL_PKEY_PARAM_PRIV_KEY);
  if (pub != want_pub || priv != want_priv) {
    // Words for the report. "kept" means that the half is the one expected for this outcome, which
    // after a success is the newly imported one.
    auto state = [](const std::optional<Bytes>& got, const Bytes& want, const Bytes& other) {
      return !got ? "missing" : *got == want ? "kept" : *got == other ? "the other key's" : "neither key's";
    };
    const Bytes& other_pub = ok ? m.other_pub : m.pub;
    const Bytes& other_priv = ok ? m.other_priv : m.priv;
    a.problem(std::string(ok ? "the key does not hold the imported pair" : "the key no longer holds its old pair") +
              " (public key " + state(pub, want_pub, other_pub) + ", private key " +
              state(priv, want_priv, other_priv) + ")");
  }
  // Asks the key management itself whether both halves are present, as a key may answer this from
  // flags kept apart from the bytes.
  if (km.has(held.key, OSSL_KEYMGMT_SELECT_KEYPAIR) != 1) a.problem("the key lost a part");
  ERR_clear_error();
  // The key must still work as the pair it holds.
  PkeyPtr as_pkey = keypair_from(*m.row, want_pub, want_priv);
  if (!as_pkey) a.problem("the pair it holds is refused: " + take_errors());
}

// A TLS peer's key share set on a key that holds a pair: a failure leaves
// the pair, a success the peer's public key alone.
void op_set_encoded_public(const Material& m, Attempt& a) {
  // Starts from the other pair, so that the share being set (the reference key's) differs from
  // what the key already holds.
  PkeyPtr k = keypair_from(*m.row, m.other_pub, m.other_priv);
  if (!k) {
    a.problem("no key to set the share on: " + take_errors());
    return;
  }
  const bool ok =
      a.run([&] { return EVP_PKEY_set1_encoded_public_key(k.get(), m.encoded.data(), m.encoded.size()) == 1; });
  if (ok) {
    if (encoded_public(k.get()) != m.encoded) a.problem("the key does not hold the share");
  } else {
    if (octets(k.get(), OSSL_PKEY_PARAM_PUB_KEY) != m.other_pub ||
        octets(k.get(), OSSL_PKEY_PARAM_PRIV_KEY) != m.other_priv)
      a.problem("the key no longer holds its pair");
    // After a failure the old key must still work, not merely export the same bytes. The secret is
    // not compared here; encapsulating with full lengths is enough.
    OutBuf ct(m.ct.size()), ss(m.ss.size());
    if (!encapsulate_into(k.get(), ct, ss)) a.problem("the key no longer encapsulates");
  }
  ERR_clear_error();
}

void op_export_todata(const Material& m, Attempt& a) {
  PkeyPtr k = keypair_from(*m.row, m.pub, m.priv);
  OSSL_PARAM* out = nullptr;
  // OpenSSL's EVP_PKEY_todata reports success with no parameters when its
  // own copy of them fails: that is a failure too.
  const bool ok = a.run([&] { return EVP_PKEY_todata(k.get(), EVP_PKEY_KEYPAIR, &out) == 1 && out != nullptr; });
  // Frees the parameter array on each path, also when it came back along with a failure.
  ParamsPtr held(out);
  if (!ok) {
    if (out != nullptr) a.problem("parameters came back with the failure");
  } else {
    // A parameter that is missing or of another type gives an empty vector, which cannot equal the
    // key's bytes and so is reported.
    auto get = [&](const char* name) -> Bytes {
      const OSSL_PARAM* p = OSSL_PARAM_locate_const(out, name);
      const void* v = nullptr;
      size_t len = 0;
      if (p == nullptr || OSSL_PARAM_get_octet_string_ptr(p, &v, &len) != 1) return {};
      return Bytes(static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + len);
    };
    if (get(OSSL_PKEY_PARAM_PUB_KEY) != m.pub || get(OSSL_PKEY_PARAM_PRIV_KEY) != m.priv)
      a.problem("the exported parameters are not the key's");
  }
  check_key(a, k.get(), m, true);
}

void op_export_private(const Material& m, Attempt& a) {
  PkeyPtr k = keypair_from(*m.row, m.pub, m.priv);
  // Exactly as long as the key, so a correct export fills it completely and any remaining fill
  // byte is a sign of a short one.
  OutBuf out(m.priv.size());
  size_t len = 0;
  const bool ok = a.run([&] {
    return EVP_PKEY_get_octet_string_param(k.get(), OSSL_PKEY_PARAM_PRIV_KEY, out.data(), out.size(), &len) == 1;
  });
  // Half a private key left in the caller's memory would be a leak of key material even though the
  // call reported failure; the provider has to write all of it, or wipe.
  if (!ok && !out.untouched_or_wiped()) a.problem("part of the private key was written");
  if (ok && (len != m.priv.size() || out.b != m.priv)) a.problem("the exported private key is not the key's");
  check_key(a, k.get(), m, true);
}

void op_export_encoded_public(const Material& m, Attempt& a) {
  PkeyPtr k = keypair_from(*m.row, m.pub, m.priv);
  unsigned char* out = nullptr;
  size_t len = 0;
  // The result is not kept because len and out already tell the outcome: a length of 0 is the
  // failure.
  a.run([&] {
    len = EVP_PKEY_get1_encoded_public_key(k.get(), &out);
    return len != 0;
  });
  ossl::OsslPtr<unsigned char> held(out);
  if (len == 0 && out != nullptr) a.problem("a buffer came back with the failure");
  if (len != 0 && Bytes(out, out + len) != m.encoded) a.problem("the encoded public key is not the key's");
  check_key(a, k.get(), m, true);
}

// The file format is chosen by template arguments, so each instantiation is a plain function that
// fits the body pointer of Operation.
template <int Selection, const char* Output, const char* Structure, bool Encrypt>
void op_encode(const Material& m, Attempt& a) {
  PkeyPtr k = keypair_from(*m.row, m.pub, m.priv);
  unsigned char* data = nullptr;
  size_t len = 0;
  const bool ok = a.run([&] { return encode_to(k.get(), Selection, Output, Structure, Encrypt, &data, &len); });
  // Built after the run, when data and len have their final values. It clears the output on
  // freeing because most of these forms contain the private key.
  struct Held {
    unsigned char* p;
    size_t n;
    ~Held() { OPENSSL_clear_free(p, n); }
  } held{data, len};
  if (!ok) {
    if (data != nullptr) a.problem("output came back with the failure");
  } else {
    const Bytes got(data, data + len);
    // The order matters: encryption is tested first, then text, and what remains is split by
    // selection into the public PEM and the private DER.
    const Bytes& want = Encrypt                            ? m.enc_pem
                        : std::strcmp(Output, "TEXT") == 0 ? m.text
                        : Selection == EVP_PKEY_PUBLIC_KEY ? m.pub_pem
                                                           : m.priv_der;
    const bool text = std::strcmp(Output, "TEXT") == 0;
    static constexpr char kOurHeading[] = "VORN ";
    if (Encrypt) {
      // Salt and IV are fresh: the file must read back as the key.
      PkeyPtr back = decode(*m.row, got, "PEM", EVP_PKEY_KEYPAIR, true);
      if (!back || !same_key(back.get(), m, true)) a.problem("the encrypted file does not give the key back");
    } else if (got != want) {
      // When libcrypto's own search for encoders runs out of memory, it may
      // settle on another provider's encoder for the same key: its file must
      // still give the key back, and its text is its own.
      const bool ours = !text || (got.size() >= sizeof kOurHeading - 1 &&
                                  std::memcmp(got.data(), kOurHeading, sizeof kOurHeading - 1) == 0);
      // Text cannot be decoded, so back stays null. Text that carries the heading but differs from
      // the reference is therefore reported at once.
      PkeyPtr back = text ? nullptr : decode(*m.row, got, Output, Selection, false);
      const bool gives_key_back = back && same_key(back.get(), m, Selection != EVP_PKEY_PUBLIC_KEY);
      if (ours && !gives_key_back)
        a.problem("the encoding is not the key's (" + std::to_string(got.size()) + " bytes where " +
                  std::to_string(want.size()) + " were due)");
    }
  }
  check_key(a, k.get(), m, true);
}

// Template arguments of pointer type need named objects with static storage; a string literal
// cannot be used there, hence these arrays.
constexpr char kDer[] = "DER";
constexpr char kPem[] = "PEM";
constexpr char kText[] = "TEXT";
constexpr char kPkcs8[] = "PrivateKeyInfo";
constexpr char kSpki[] = "SubjectPublicKeyInfo";
constexpr char kEncPkcs8[] = "EncryptedPrivateKeyInfo";

template <int Selection, const char* Input, bool Encrypted>
void op_decode(const Material& m, Attempt& a) {
  const bool priv = Selection != EVP_PKEY_PUBLIC_KEY;
  // The files come from the reference material, so decoding is tested apart from the encoding in
  // the same run.
  const Bytes& in = Encrypted ? m.enc_pem : priv ? m.priv_der : m.pub_pem;
  EVP_PKEY* out = nullptr;
  const bool ok = a.run([&] { return decode_into(&out, *m.row, in, Input, Selection, Encrypted); });
  PkeyPtr held(out);
  if (!ok) {
    if (out != nullptr) a.problem("a key came back with the failure");
    return;
  }
  check_key(a, out, m, priv);
}

void op_encapsulate(const Material& m, Attempt& a) {
  OSSL_PARAM params[] = {octet_param(OSSL_PKEY_PARAM_PUB_KEY, m.pub), OSSL_PARAM_construct_end()};
  // Made from the public half alone, as a peer would have it, which also shows that encapsulating
  // needs no private key.
  PkeyPtr k = from_params(lib(), m.row->name, kVorn, EVP_PKEY_PUBLIC_KEY, params);
  OutBuf ct(m.ct.size()), ss(m.ss.size());
  const bool ok = a.run([&] { return encapsulate_into(k.get(), ct, ss); });
  if (!ok) {
    if (!ss.untouched_or_wiped()) a.problem("part of a shared secret was written (" + ss.written() + ")");
    if (!ct.untouched_or_wiped()) a.problem("part of a ciphertext was written (" + ct.written() + ")");
  } else {
    OutBuf back(m.ss.size());
    // A ciphertext is random and cannot be compared with the reference. The stored private key
    // decapsulates it instead, and both sides must arrive at the same secret.
    if (!decapsulate_into(m.key.get(), ct.b, back) || back.b != ss.b)
      a.problem("the ciphertext does not decapsulate to the secret");
  }
  check_key(a, k.get(), m, false);
}

void op_decapsulate(const Material& m, Attempt& a) {
  PkeyPtr k = keypair_from(*m.row, m.pub, m.priv);
  OutBuf ss(m.ss.size());
  const bool ok = a.run([&] { return decapsulate_into(k.get(), m.ct, ss); });
  if (!ok && !ss.untouched_or_wiped()) a.problem("part of a shared secret was written");
  // Decapsulation is deterministic, so a success has to give exactly the stored secret. ML-KEM
  // answers a damaged ciphertext or key with a different secret rather than an error, so the
  // return value alone would not do.
  if (ok && ss.b != m.ss) a.problem("decapsulation gave another secret");
  check_key(a, k.get(), m, true);
}

// len is looked at after a success alone; a failed call may leave any value in it. The signature
// is cut to len before verifying, since the buffer has the maximum size.
void check_signature(Attempt& a, const Material& m, bool ok, const OutBuf& sig, size_t len) {
  if (!ok) {
    if (!sig.untouched_or_wiped()) a.problem("part of a signature was written (" + sig.written() + ")");
    return;
  }
  if (verify_with(m.key.get(), m.msg, Bytes(sig.b.begin(), sig.b.begin() + static_cast<long>(len))) != 1)
    a.problem("the signature does not verify");
  ERR_clear_error();
}

void op_sign(const Material& m, Attempt& a) {
  PkeyPtr k = keypair_from(*m.row, m.pub, m.priv);
  OutBuf sig(m.sig_max);
  size_t len = sig.size();
  const bool ok = a.run([&] {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), k.get(), kVorn));
    // The fetch lies inside the operation, so its allocations are refused in turn as well.
    SigAlgPtr alg(EVP_SIGNATURE_fetch(lib(), m.row->name, kVorn));
    return ctx && alg && EVP_PKEY_sign_message_init(ctx.get(), alg.get(), nullptr) == 1 &&
           EVP_PKEY_sign(ctx.get(), sig.data(), &len, m.msg.data(), m.msg.size()) == 1;
  });
  check_signature(a, m, ok, sig, len);
  check_key(a, k.get(), m, true);
}

void op_digest_sign(const Material& m, Attempt& a) {
  PkeyPtr k = keypair_from(*m.row, m.pub, m.priv);
  OutBuf sig(m.sig_max);
  size_t len = sig.size();
  const bool ok = a.run([&] {
    ossl::MdCtxPtr md(EVP_MD_CTX_new());
    // No digest is named, because these algorithms take the message itself. The one-shot
    // EVP_DigestSign is used rather than update and final.
    return md && EVP_DigestSignInit_ex(md.get(), nullptr, nullptr, lib(), kVorn, k.get(), nullptr) == 1 &&
           EVP_DigestSign(md.get(), sig.data(), &len, m.msg.data(), m.msg.size()) == 1;
  });
  check_signature(a, m, ok, sig, len);
  check_key(a, k.get(), m, true);
}

void op_verify(const Material& m, Attempt& a) {
  OSSL_PARAM params[] = {octet_param(OSSL_PKEY_PARAM_PUB_KEY, m.pub), OSSL_PARAM_construct_end()};
  PkeyPtr k = from_params(lib(), m.row->name, kVorn, EVP_PKEY_PUBLIC_KEY, params);
  // Success means the verdict 1. A refusal under which the verdict is 0 or negative is a failure,
  // and must then leave an error like any other.
  a.run([&] { return verify_with(k.get(), m.msg, m.sig) == 1; });
  check_key(a, k.get(), m, false);
}

// A refused allocation must never turn a forged signature into a valid one:
// the result is a refusal (0) or an error, and the clean run refuses.
void op_verify_forged(const Material& m, Attempt& a) {
  OSSL_PARAM params[] = {octet_param(OSSL_PKEY_PARAM_PUB_KEY, m.pub), OSSL_PARAM_construct_end()};
  PkeyPtr k = from_params(lib(), m.row->name, kVorn, EVP_PKEY_PUBLIC_KEY, params);
  Bytes forged = m.sig;
  // Flips one bit in the middle byte, for example byte 1654 of a 3309-byte ML-DSA-65 signature.
  // The length stays right, so the refusal has to come from the verification itself.
  forged[forged.size() / 2] ^= 0x10;
  int verdict = -1;
  a.run([&] {
    verdict = verify_with(k.get(), m.msg, forged);
    // Here a refused signature is the success of the operation. The dry run therefore demands the
    // verdict 0, and an error under a refused allocation counts as an ordinary failure.
    return verdict == 0;
  });
  if (verdict == 1) a.problem("a forged signature was accepted");
  check_key(a, k.get(), m, false);
}

void op_dup(const Material& m, Attempt& a) {
  PkeyPtr k = keypair_from(*m.row, m.pub, m.priv);
  EVP_PKEY* copy = nullptr;
  const bool ok = a.run([&] {
    copy = EVP_PKEY_dup(k.get());
    return copy != nullptr;
  });
  PkeyPtr held(copy);
  // Both keys are checked while both exist, so a copy that damaged the original would show up in
  // the second check.
  if (ok) check_key(a, copy, m, true);
  check_key(a, k.get(), m, true);
}

void op_match(const Material& m, Attempt& a) {
  // Two separately built keys with the same bytes, so equality has to come from comparing content
  // and not from a shared object.
  PkeyPtr k1 = keypair_from(*m.row, m.pub, m.priv);
  PkeyPtr k2 = keypair_from(*m.row, m.pub, m.priv);
  a.run([&] { return EVP_PKEY_eq(k1.get(), k2.get()) == 1; });
  check_key(a, k1.get(), m, true);
}

// Two different keys never match, whatever fails.
void op_match_other(const Material& m, Attempt& a) {
  PkeyPtr k1 = keypair_from(*m.row, m.pub, m.priv);
  PkeyPtr k2 = keypair_from(*m.row, m.other_pub, m.other_priv);
  // Neither 0 nor 1 at the start, so a verdict that was never reached cannot pass for an answer.
  int verdict = -2;
  a.run([&] {
    verdict = EVP_PKEY_eq(k1.get(), k2.get());
    return verdict == 0;
  });
  if (verdict == 1) a.problem("two different keys matched");
  check_key(a, k1.get(), m, true);
}

void op_check(const Material& m, Attempt& a) {
  PkeyPtr k = keypair_from(*m.row, m.pub, m.priv);
  a.run([&] {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(lib(), k.get(), kVorn));
    return ctx && EVP_PKEY_check(ctx.get()) == 1;
  });
  check_key(a, k.get(), m, true);
}

// The names must stay distinct for a row even after case_name has replaced spaces and signs with
// underscores, since GoogleTest demands unique test names.
const Operation kOperations[] = {
    {"generate", any, op_generate},
    {"generate from a seed", seeded, op_generate_seeded},
    {"import a public key", any, op_import_public},
    {"import a key pair", any, op_import_keypair},
    {"import over a key", any, op_import_over_key},
    {"set a peer's share on a key", kem_only, op_set_encoded_public},
    {"export parameters", any, op_export_todata},
    {"export the private key", any, op_export_private},
    {"export the encoded public key", kem_only, op_export_encoded_public},
    {"encode PKCS#8 DER", any, op_encode<EVP_PKEY_KEYPAIR, kDer, kPkcs8, false>},
    {"encode SubjectPublicKeyInfo PEM", any, op_encode<EVP_PKEY_PUBLIC_KEY, kPem, kSpki, false>},
    {"encode encrypted PKCS#8 PEM", any, op_encode<EVP_PKEY_KEYPAIR, kPem, kEncPkcs8, true>},
    {"encode text", any, op_encode<EVP_PKEY_KEYPAIR, kText, nullptr, false>},
    {"decode PKCS#8 DER", any, op_decode<EVP_PKEY_KEYPAIR, kDer, false>},
    {"decode SubjectPublicKeyInfo PEM", any, op_decode<EVP_PKEY_PUBLIC_KEY, kPem, false>},
    {"decode encrypted PKCS#8 PEM", any, op_decode<EVP_PKEY_KEYPAIR, kPem, true>},
    {"encapsulate", kem_only, op_encapsulate},
    {"decapsulate", kem_only, op_decapsulate},
    {"sign", sig_only, op_sign},
    {"sign through a digest context", sig_only, op_digest_sign},
    {"verify", sig_only, op_verify},
    {"verify a forged signature", sig_only, op_verify_forged},
    {"dup", any, op_dup},
    {"match", any, op_match},
    {"match another key", any, op_match_other},
    {"check", any, op_check},
};

// Both pointers lead into static tables, so a Case can be copied freely by GoogleTest.
struct Case {
  const Row* row;
  const Operation* op;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.row->name << " " << c.op->name; }

// Pairs each listed row with the operations that apply to it. A seeded KEM row gets 22 of them:
// the 17 for any row, the one from a seed and the 4 for KEMs. A listed name that kKeyTypes does
// not contain adds no case.
std::vector<Case> cases() {
  std::vector<Case> out;
  for (const char* name : kRowNames)
    for (const Row& r : vorn::prov::kKeyTypes)
      if (std::strcmp(r.name, name) == 0)
        for (const Operation& op : kOperations)
          if (op.applies(r)) out.push_back({&r, &op});
  return out;
}

class ProviderAllocFailure : public ::testing::TestWithParam<Case> {};

TEST_P(ProviderAllocFailure, FailsCleanlyOrSucceeds) {
  ASSERT_NE(Provider::env(), nullptr);
  ASSERT_TRUE(Provider::env()->ok()) << "vornprovider and the default provider did not load: " << take_errors();
  // Made before the sweep begins, with nothing refused. If making it reported a failure the test
  // ends here, as the sweep would have nothing to compare with.
  const Material& m = material(*GetParam().row);
  if (::testing::Test::HasFailure()) return;
  const Operation& op = *GetParam().op;
  sweep(std::string(m.row->name) + " " + op.name, [&](Attempt& a) { op.body(m, a); });
}

std::string case_name(const ::testing::TestParamInfo<Case>& p) {
  std::string n = test_name(p.param.row->name) + "_" + p.param.op->name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Rows, ProviderAllocFailure, ::testing::ValuesIn(cases()), case_name);

TEST(ProviderAllocFailureSelfTest, FailsCleanlyOrPasses) {
  ASSERT_NE(Provider::env(), nullptr);
  ASSERT_TRUE(Provider::env()->ok());
  // There is no output to check, so this sweep looks at the result, the error queue and what stays
  // allocated.
  sweep("self-test", [](Attempt& a) { a.run([] { return OSSL_PROVIDER_self_test(Provider::env()->vorn()) == 1; }); });
}

// Loading the module into a library context of its own (and unloading it):
// its initialisation under every failure.
TEST(ProviderAllocFailureLoad, FailsCleanlyOrLoads) {
  ASSERT_NE(Provider::env(), nullptr);
  ASSERT_TRUE(Provider::env()->ok());
  sweep("load into a new library context", [](Attempt& a) {
    // The default provider is there first: the module draws from it.
    LibCtxPtr ctx(OSSL_LIB_CTX_new());
    OSSL_PROVIDER* base = ctx ? OSSL_PROVIDER_load(ctx.get(), "default") : nullptr;
    if (base == nullptr || !OSSL_PROVIDER_set_default_search_path(ctx.get(), VORN_PROVIDER_DIR)) {
      a.problem("no library context: " + take_errors());
      // The lambda returns before run(), so sweep reports that the operation was not run and
      // stops.
      if (base != nullptr) OSSL_PROVIDER_unload(base);
      return;
    }
    OSSL_PROVIDER* prov = nullptr;
    const bool ok = a.run([&] { return (prov = OSSL_PROVIDER_load(ctx.get(), "vornprovider")) != nullptr; });
    // A load that succeeded despite a refusal must give a working module, not one with parts
    // missing.
    if (ok && OSSL_PROVIDER_self_test(prov) != 1) a.problem("the loaded module fails its self-test: " + take_errors());
    // Unloaded in the reverse order of loading, since the module draws from the default provider.
    // The context itself goes last, when ctx is destroyed.
    if (prov != nullptr) OSSL_PROVIDER_unload(prov);
    OSSL_PROVIDER_unload(base);
    ERR_clear_error();
  });
}

// ---- The library's own functions ---------------------------------------------

// The library's functions report through their results only; they must
// report a failure as such and leave no partial output.
void lib_sweep(const std::string& what, const Body& body) { sweep(what, body, Queue::None); }

struct LibMaterial {
  // Raw keys, seeds and reference output for the C functions, which take byte buffers instead of
  // EVP keys.
  Bytes kem_pk, kem_sk, kem_seed, kem_ct, kem_ss;
  Bytes dsa_pk, dsa_sk, dsa_seed;
  Bytes slh_pk, slh_sk;
  int slh_set = 0;
};

const LibMaterial& lib_material() {
  // Filled once, on the first call. The tests that use it call it before their first sweep, so
  // none of this work is counted or refused.
  static const LibMaterial m = [] {
    LibMaterial l;
    l.kem_pk.resize(VORN_KEM_ML_KEM_768_PUBLIC_KEY_BYTES);
    l.kem_sk.resize(VORN_KEM_ML_KEM_768_SECRET_KEY_BYTES);
    l.kem_seed = pattern(VORN_KEM_KEYPAIR_SEED_BYTES, 11);
    l.kem_ct.resize(VORN_KEM_ML_KEM_768_CIPHERTEXT_BYTES);
    l.kem_ss.resize(VORN_KEM_SHARED_SECRET_BYTES);
    const VORN_KEM* kem = nullptr;
    EXPECT_EQ(VORN_KEM_get_algorithm_info("ML-KEM-768", &kem), 0);
    // From a fixed seed and, below, fixed coins, so that the key, the ciphertext and the shared
    // secret are the same in each run of the program.
    EXPECT_EQ(VORN_KEM_keypair_from_seed(kem, l.kem_pk.data(), l.kem_sk.data(), l.kem_seed.data()), 0);
    const Bytes coins = pattern(32, 12);
    EXPECT_EQ(VORN_KEM_encaps_derand(kem, l.kem_ct.data(), l.kem_ss.data(), l.kem_pk.data(), coins.data()), 0);

    VORN_MLDSA* dsa = VORN_MLDSA_new("ML-DSA-65");
    EXPECT_NE(dsa, nullptr);
    l.dsa_pk.resize(VORN_MLDSA_65_PUBLIC_KEY_BYTES);
    l.dsa_sk.resize(VORN_MLDSA_65_SECRET_KEY_BYTES);
    l.dsa_seed = pattern(VORN_MLDSA_SEED_BYTES, 13);
    if (dsa != nullptr) {
      // Gives the key pair for the fixed seed; the seed itself is needed again for the file form
      // that holds both.
      EXPECT_EQ(VORN_MLDSA_keypair_internal(dsa, l.dsa_pk.data(), l.dsa_sk.data(), l.dsa_seed.data()), 0);
    }
    VORN_MLDSA_free(dsa);

    l.slh_set = slhdsa_get_parameter_set("SLH-DSA-SHAKE-128f");
    VORN_SLHDSA* slh = VORN_SLHDSA_new("SLH-DSA-SHAKE-128f");
    EXPECT_NE(slh, nullptr);
    // If the object is missing the expectation above has already failed, and the buffers stay
    // empty instead of being sized through a null pointer. This key pair is random, as no seed is
    // passed.
    if (slh != nullptr) {
      l.slh_pk.resize(slh->public_key_size);
      l.slh_sk.resize(slh->secret_key_size);
      EXPECT_EQ(VORN_SLHDSA_keypair(slh, l.slh_pk.data(), l.slh_sk.data()), 0);
    }
    VORN_SLHDSA_free(slh);
    ERR_clear_error();
    return l;
  }();
  return m;
}

TEST(LibraryAllocFailure, AlgorithmObjects) {
  lib_sweep("VORN_KEM_new", [](Attempt& a) {
    VORN_KEM* k = nullptr;
    a.run([&] { return (k = VORN_KEM_new("ML-KEM-768")) != nullptr; });
    // Checked when the object exists; a refused run leaves k null, and the free function below is
    // then given that null pointer.
    if (k != nullptr && k->public_key_size != VORN_KEM_ML_KEM_768_PUBLIC_KEY_BYTES) a.problem("wrong descriptor");
    VORN_KEM_free(k);
  });
  lib_sweep("VORN_KEM_new_by_level", [](Attempt& a) {
    VORN_KEM* k = nullptr;
    // Level 3 is ML-KEM-768, the same set that the other calls name by its text or by the number
    // 3.
    a.run([&] { return (k = VORN_KEM_new_by_level(3)) != nullptr; });
    if (k != nullptr && k->level != 3) a.problem("wrong descriptor");
    VORN_KEM_free(k);
  });
  lib_sweep("VORN_MLDSA_new", [](Attempt& a) {
    VORN_MLDSA* o = nullptr;
    a.run([&] { return (o = VORN_MLDSA_new("ML-DSA-65")) != nullptr; });
    if (o != nullptr && o->public_key_size != VORN_MLDSA_65_PUBLIC_KEY_BYTES) a.problem("wrong object");
    VORN_MLDSA_free(o);
  });
  lib_sweep("VORN_SLHDSA_new", [](Attempt& a) {
    VORN_SLHDSA* o = nullptr;
    a.run([&] { return (o = VORN_SLHDSA_new("SLH-DSA-SHAKE-128f")) != nullptr; });
    // An SLH-DSA public key is two n-byte values, and n is 16 for the 128-bit sets: 2 * 16 = 32.
    if (o != nullptr && o->public_key_size != 32) a.problem("wrong object");
    VORN_SLHDSA_free(o);
  });
}

TEST(LibraryAllocFailure, PlatformMemory) {
  using Alloc = void* (*)(size_t);
  using Free = void (*)(void*, size_t);
  const struct {
    const char* name;
    Alloc alloc;
    Free release;
  } secure[] = {{"VORN_KEM_secure_alloc", VORN_KEM_secure_alloc, VORN_KEM_secure_free},
                {"VORN_MLDSA_secure_alloc", VORN_MLDSA_secure_alloc, VORN_MLDSA_secure_free},
                {"VORN_SLHDSA_secure_alloc", VORN_SLHDSA_secure_alloc, VORN_SLHDSA_secure_free}};
  for (const auto& s : secure)
    lib_sweep(s.name, [&](Attempt& a) {
      void* p = nullptr;
      a.run([&] { return (p = s.alloc(4096)) != nullptr; });
      // A block that was handed out must be zero in all of its 4096 bytes.
      if (p != nullptr && Bytes(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + 4096) != Bytes(4096, 0))
        a.problem("the block is not wiped");
      // Also called with null after a refusal, which the release function has to accept.
      s.release(p, 4096);
    });
  using Aligned = void* (*)(size_t, size_t);
  using AlignedFree = void (*)(void*);
  const struct {
    const char* name;
    Aligned alloc;
    AlignedFree release;
  } aligned[] = {{"VORN_KEM_aligned_alloc", VORN_KEM_aligned_alloc, VORN_KEM_aligned_free},
                 {"VORN_MLDSA_aligned_alloc", VORN_MLDSA_aligned_alloc, VORN_MLDSA_aligned_free},
                 {"VORN_SLHDSA_aligned_alloc", VORN_SLHDSA_aligned_alloc, VORN_SLHDSA_aligned_free}};
  for (const auto& s : aligned)
    lib_sweep(s.name, [&](Attempt& a) {
      void* p = nullptr;
      // 64 is the alignment and 4096 the size; the address is tested against the same 64 below.
      a.run([&] { return (p = s.alloc(64, 4096)) != nullptr; });
      if (p != nullptr && reinterpret_cast<uintptr_t>(p) % 64 != 0) a.problem("the block is not aligned");
      s.release(p);
    });
}

// Expanded ML-KEM keys: a failure gives VORN_KEM_ERROR_MEMORY, *out NULL
// and, for generation, no key bytes in the caller's buffers.
TEST(LibraryAllocFailure, KemExpandedKeys) {
  const LibMaterial& l = lib_material();
  using KeyPtr = std::unique_ptr<VORN_KEM_EXPANDED_KEY, FreeWith<VORN_KEM_expanded_key_free>>;
  static char sentinel_object;
  // An address that is neither null nor a key. If a failing function does not touch *out, the
  // sentinel is still there and the check reports it; with null as the start value that would go
  // unnoticed. It must not be used or freed as a key.
  auto* const sentinel = reinterpret_cast<VORN_KEM_EXPANDED_KEY*>(&sentinel_object);
  auto check_failure = [](Attempt& a, int rc, VORN_KEM_EXPANDED_KEY* out) {
    // A refused allocation has to be reported as the memory error, so that a caller can tell it
    // from bad input.
    if (rc != VORN_KEM_ERROR_MEMORY) a.problem("failed with " + std::to_string(rc) + ", not the memory error");
    if (out != nullptr) a.problem("*out is not NULL after the failure");
  };
  // Uses the stored ciphertext and its secret, both made with the plain key, so the expanded form
  // is measured against the ordinary functions.
  auto decapsulates = [&](VORN_KEM_EXPANDED_KEY* k) {
    OutBuf ss(VORN_KEM_SHARED_SECRET_BYTES);
    return VORN_KEM_decapsulate_expanded(k, ss.data(), l.kem_ct.data()) == 0 && ss.b == l.kem_ss;
  };

  lib_sweep("VORN_KEM_expand_public_key", [&](Attempt& a) {
    VORN_KEM_EXPANDED_KEY* out = sentinel;
    // A value the checks do not accept, so a result that was not assigned cannot pass for success
    // or for the memory error.
    int rc = -100;
    a.run([&] { return (rc = VORN_KEM_expand_public_key(3, l.kem_pk.data(), &out)) == 0; });
    if (rc != 0) return check_failure(a, rc, out);
    // Taken over after the failure path has returned, so the sentinel is not given to the free
    // function.
    KeyPtr held(out);
    OutBuf ct(VORN_KEM_ML_KEM_768_CIPHERTEXT_BYTES), ss(VORN_KEM_SHARED_SECRET_BYTES);
    Bytes back(VORN_KEM_SHARED_SECRET_BYTES);
    // Encapsulates with the expanded key and decapsulates with the plain secret key. Using the
    // expanded form on one side only means an error in it cannot cancel itself out.
    if (VORN_KEM_encapsulate_expanded(out, ct.data(), ss.data()) != 0 ||
        VORN_KEM_decapsulate(3, back.data(), ct.data(), l.kem_sk.data()) != 0 || back != ss.b)
      a.problem("the expanded key does not encapsulate");
  });
  lib_sweep("VORN_KEM_expand_secret_key", [&](Attempt& a) {
    VORN_KEM_EXPANDED_KEY* out = sentinel;
    int rc = -100;
    a.run([&] { return (rc = VORN_KEM_expand_secret_key(3, l.kem_sk.data(), &out)) == 0; });
    if (rc != 0) return check_failure(a, rc, out);
    KeyPtr held(out);
    if (!decapsulates(out)) a.problem("the expanded key does not decapsulate");
  });
  lib_sweep("VORN_KEM_keypair_expanded_derand", [&](Attempt& a) {
    VORN_KEM_EXPANDED_KEY* out = sentinel;
    // Two buffers of the exact key sizes, both holding the fill, so a failure can be checked for
    // the public as well as the secret bytes.
    OutBuf pk(l.kem_pk.size()), sk(l.kem_sk.size());
    int rc = -100;
    a.run(
        [&] { return (rc = VORN_KEM_keypair_expanded_derand(3, pk.data(), sk.data(), l.kem_seed.data(), &out)) == 0; });
    if (rc != 0) {
      check_failure(a, rc, out);
      if (!sk.untouched_or_wiped()) a.problem("secret key bytes were written");
      if (!pk.untouched_or_wiped()) a.problem("public key bytes were written");
      return;
    }
    KeyPtr held(out);
    // The same seed made l.kem_pk and l.kem_sk through the plain function, so both ways must agree
    // byte for byte.
    if (pk.b != l.kem_pk || sk.b != l.kem_sk) a.problem("the seed gave another key");
    if (!decapsulates(out)) a.problem("the expanded key does not decapsulate");
  });
  lib_sweep("VORN_KEM_keypair_expanded", [&](Attempt& a) {
    VORN_KEM_EXPANDED_KEY* out = sentinel;
    // The seed is an output here: the function draws it and hands it back along with the pair.
    OutBuf pk(l.kem_pk.size()), sk(l.kem_sk.size()), seed(VORN_KEM_KEYPAIR_SEED_BYTES);
    int rc = -100;
    a.run([&] { return (rc = VORN_KEM_keypair_expanded(3, pk.data(), sk.data(), seed.data(), &out)) == 0; });
    if (rc != 0) {
      check_failure(a, rc, out);
      // After a failure neither the secret key nor the seed may remain in the caller's memory; the
      // seed alone would be enough to rebuild the key.
      if (!sk.untouched_or_wiped()) a.problem("secret key bytes were written");
      if (!seed.untouched_or_wiped()) a.problem("seed bytes were written");
      return;
    }
    KeyPtr held(out);
    Bytes pk2(pk.size()), sk2(sk.size());
    const VORN_KEM* kem = nullptr;
    VORN_KEM_get_algorithm_info("ML-KEM-768", &kem);
    // The pair is random, so there is no reference to compare with. Expanding the returned seed
    // again must give the same two keys.
    if (VORN_KEM_keypair_from_seed(kem, pk2.data(), sk2.data(), seed.data()) != 0 || pk2 != pk.b || sk2 != sk.b)
      a.problem("the returned seed does not give the key");
  });
}

// The caller's allocator of the _in functions, here libcrypto's (whose
// allocations fail like the library's own); NULL: the library's.
void* caller_alloc(void*, size_t size) { return OPENSSL_malloc(size); }
// The counterpart of caller_alloc: memory from OPENSSL_malloc has to go back to libcrypto, and it
// is cleared because it held secret key material. The first parameter of both functions is unused,
// so a null context will do.
void caller_release(void*, void* p, size_t size) { OPENSSL_clear_free(p, size); }
const VORN_SECRET_ALLOCATOR kCallerAllocator = {caller_alloc, caller_release, nullptr};

struct AllocatorCase {
  const char* name;
  const VORN_SECRET_ALLOCATOR* allocator;
};
// Running both cases through the same checks shows that a refusal is reported alike, whoever
// provides the memory.
const AllocatorCase kAllocators[] = {{"the caller's allocator", &kCallerAllocator},
                                     {"the library's allocator", nullptr}};

TEST(LibraryAllocFailure, KemExpandedKeysInCallersMemory) {
  const LibMaterial& l = lib_material();
  using KeyPtr = std::unique_ptr<VORN_KEM_EXPANDED_KEY, FreeWith<VORN_KEM_expanded_key_free>>;
  static char sentinel_object;
  auto* const sentinel = reinterpret_cast<VORN_KEM_EXPANDED_KEY*>(&sentinel_object);
  auto decapsulates = [&](VORN_KEM_EXPANDED_KEY* k) {
    OutBuf ss(VORN_KEM_SHARED_SECRET_BYTES);
    return VORN_KEM_decapsulate_expanded(k, ss.data(), l.kem_ct.data()) == 0 && ss.b == l.kem_ss;
  };
  for (const AllocatorCase& c : kAllocators) {
    lib_sweep(std::string("VORN_KEM_expand_secret_key_in, ") + c.name, [&](Attempt& a) {
      VORN_KEM_EXPANDED_KEY* out = sentinel;
      int rc = -100;
      // The allocator is passed for each key, and held below releases the key through the ordinary
      // free function in both cases.
      a.run([&] { return (rc = VORN_KEM_expand_secret_key_in(3, l.kem_sk.data(), c.allocator, &out)) == 0; });
      if (rc != 0) {
        if (rc != VORN_KEM_ERROR_MEMORY) a.problem("failed with " + std::to_string(rc) + ", not the memory error");
        if (out != nullptr) a.problem("*out is not NULL after the failure");
        return;
      }
      KeyPtr held(out);
      if (!decapsulates(out)) a.problem("the expanded key does not decapsulate");
    });
    lib_sweep(std::string("VORN_KEM_keypair_expanded_derand_in, ") + c.name, [&](Attempt& a) {
      VORN_KEM_EXPANDED_KEY* out = sentinel;
      OutBuf pk(l.kem_pk.size()), sk(l.kem_sk.size());
      int rc = -100;
      // As in the sweep without an allocator: a failure leaves null, the memory error and no key
      // bytes, a success gives the pair of the fixed seed.
      a.run([&] {
        return (rc = VORN_KEM_keypair_expanded_derand_in(3, pk.data(), sk.data(), l.kem_seed.data(), c.allocator,
                                                         &out)) == 0;
      });
      if (rc != 0) {
        if (rc != VORN_KEM_ERROR_MEMORY) a.problem("failed with " + std::to_string(rc) + ", not the memory error");
        if (out != nullptr) a.problem("*out is not NULL after the failure");
        if (!sk.untouched_or_wiped()) a.problem("secret key bytes were written");
        if (!pk.untouched_or_wiped()) a.problem("public key bytes were written");
        return;
      }
      KeyPtr held(out);
      if (pk.b != l.kem_pk || sk.b != l.kem_sk) a.problem("the seed gave another key");
      if (!decapsulates(out)) a.problem("the expanded key does not decapsulate");
    });
  }
}

// Expanded ML-DSA keys, and the public key computed from a secret key.
TEST(LibraryAllocFailure, MldsaExpandedKeys) {
  const LibMaterial& l = lib_material();
  using ObjPtr = std::unique_ptr<VORN_MLDSA, FreeWith<VORN_MLDSA_free>>;
  using KeyPtr = std::unique_ptr<VORN_MLDSA_EXPANDED_KEY, FreeWith<VORN_MLDSA_expanded_key_free>>;
  // Made once, outside the sweeps, so its allocations are not counted. It is an input to the calls
  // below and outlives their lambdas.
  ObjPtr dsa(VORN_MLDSA_new("ML-DSA-65"));
  ASSERT_TRUE(dsa);
  static char sentinel_object;
  auto* const sentinel = reinterpret_cast<VORN_MLDSA_EXPANDED_KEY*>(&sentinel_object);
  const Bytes msg = pattern(50, 14);
  auto check_failure = [](Attempt& a, int rc, VORN_MLDSA_EXPANDED_KEY* out) {
    if (rc != VORN_MLDSA_ERROR_MEMORY_ALLOCATION)
      a.problem("failed with " + std::to_string(rc) + ", not the memory error");
    if (out != nullptr) a.problem("*out is not NULL after the failure");
  };

  lib_sweep("VORN_MLDSA_expand_public_key", [&](Attempt& a) {
    VORN_MLDSA_EXPANDED_KEY* out = sentinel;
    int rc = -100;
    a.run([&] { return (rc = VORN_MLDSA_expand_public_key(dsa.get(), l.dsa_pk.data(), &out)) == 0; });
    if (rc != 0) return check_failure(a, rc, out);
    KeyPtr held(out);
    Bytes sig(VORN_MLDSA_65_SIGNATURE_BYTES);
    size_t len = sig.size();
    // The plain secret key signs and the expanded public key verifies, so the expanded form is
    // tested against the ordinary one.
    if (VORN_MLDSA_sign(dsa.get(), sig.data(), &len, msg.data(), msg.size(), l.dsa_sk.data()) != 0 ||
        VORN_MLDSA_verify_expanded(out, sig.data(), len, msg.data(), msg.size(), nullptr, 0) != 0)
      a.problem("the expanded key does not verify");
  });
  lib_sweep("VORN_MLDSA_expand_secret_key", [&](Attempt& a) {
    VORN_MLDSA_EXPANDED_KEY* out = sentinel;
    int rc = -100;
    a.run([&] { return (rc = VORN_MLDSA_expand_secret_key(dsa.get(), l.dsa_sk.data(), &out)) == 0; });
    if (rc != 0) return check_failure(a, rc, out);
    KeyPtr held(out);
    Bytes sig(VORN_MLDSA_65_SIGNATURE_BYTES);
    size_t len = sig.size();
    // The other way round: the expanded secret key signs and the plain public key verifies. The
    // null pointer and 0 pass an empty context, which is also what the plain function must assume
    // for this to hold.
    if (VORN_MLDSA_sign_expanded(out, sig.data(), &len, msg.data(), msg.size(), nullptr, 0) != 0 ||
        VORN_MLDSA_verify(dsa.get(), sig.data(), len, msg.data(), msg.size(), l.dsa_pk.data()) != 0)
      a.problem("the expanded key does not sign");
  });
  for (const AllocatorCase& c : kAllocators)
    lib_sweep(std::string("VORN_MLDSA_expand_secret_key_in, ") + c.name, [&](Attempt& a) {
      VORN_MLDSA_EXPANDED_KEY* out = sentinel;
      int rc = -100;
      // Repeated for both allocators; the checks are those of the sweep above.
      a.run([&] { return (rc = VORN_MLDSA_expand_secret_key_in(dsa.get(), l.dsa_sk.data(), c.allocator, &out)) == 0; });
      if (rc != 0) return check_failure(a, rc, out);
      KeyPtr held(out);
      Bytes sig(VORN_MLDSA_65_SIGNATURE_BYTES);
      size_t len = sig.size();
      if (VORN_MLDSA_sign_expanded(out, sig.data(), &len, msg.data(), msg.size(), nullptr, 0) != 0 ||
          VORN_MLDSA_verify(dsa.get(), sig.data(), len, msg.data(), msg.size(), l.dsa_pk.data()) != 0)
        a.problem("the expanded key does not sign");
    });
  lib_sweep("VORN_MLDSA_public_key_from_secret", [&](Attempt& a) {
    OutBuf pk(l.dsa_pk.size());
    int rc = -100;
    a.run([&] { return (rc = VORN_MLDSA_public_key_from_secret(dsa.get(), l.dsa_sk.data(), pk.data())) == 0; });
    if (rc != 0 && !pk.untouched_or_wiped()) a.problem("public key bytes were written");
    // The public key is fully determined by the secret key, so a success has to match the
    // reference exactly.
    if (rc == 0 && pk.b != l.dsa_pk) a.problem("another public key");
  });
  lib_sweep("VORN_MLDSA_sign", [&](Attempt& a) {
    OutBuf sig(VORN_MLDSA_65_SIGNATURE_BYTES);
    size_t len = sig.size();
    const bool ok = a.run(
        [&] { return VORN_MLDSA_sign(dsa.get(), sig.data(), &len, msg.data(), msg.size(), l.dsa_sk.data()) == 0; });
    if (!ok && !sig.untouched_or_wiped()) a.problem("part of a signature was written");
    // len is the length that signing returned, not the size of the buffer.
    if (ok && VORN_MLDSA_verify(dsa.get(), sig.data(), len, msg.data(), msg.size(), l.dsa_pk.data()) != 0)
      a.problem("the signature does not verify");
  });
}

TEST(LibraryAllocFailure, Randomness) {
  const LibMaterial& l = lib_material();
  // These functions draw random bytes, so the refusals may also fall into the generator's own
  // allocations. What matters is that a failure leaves no secret in the output buffers.
  lib_sweep("VORN_KEM_keypair_generate", [](Attempt& a) {
    OutBuf pk(VORN_KEM_ML_KEM_768_PUBLIC_KEY_BYTES), sk(VORN_KEM_ML_KEM_768_SECRET_KEY_BYTES);
    const bool ok = a.run([&] { return VORN_KEM_keypair_generate(3, pk.data(), sk.data()) == 0; });
    if (!ok && !sk.untouched_or_wiped()) a.problem("secret key bytes were written");
  });
  lib_sweep("VORN_KEM_encapsulate", [&](Attempt& a) {
    OutBuf ct(l.kem_ct.size()), ss(l.kem_ss.size());
    const bool ok = a.run([&] { return VORN_KEM_encapsulate(3, ct.data(), ss.data(), l.kem_pk.data()) == 0; });
    // The shared secret is checked because a caller who overlooks the failure might use it; the
    // ciphertext is public.
    if (!ok && !ss.untouched_or_wiped()) a.problem("part of a shared secret was written");
  });
  lib_sweep("VORN_SLHDSA_sign", [&](Attempt& a) {
    // Made in the body but before run(), so creating the object is neither refused nor counted.
    std::unique_ptr<VORN_SLHDSA, FreeWith<VORN_SLHDSA_free>> slh(VORN_SLHDSA_new("SLH-DSA-SHAKE-128f"));
    const Bytes msg = pattern(40, 15);
    OutBuf sig(slh->signature_size);
    size_t len = sig.size();
    const bool ok = a.run(
        [&] { return VORN_SLHDSA_sign(slh.get(), sig.data(), &len, msg.data(), msg.size(), l.slh_sk.data()) == 0; });
    if (!ok && !sig.untouched_or_wiped()) a.problem("part of a signature was written");
    // Mind the order of arguments: this function takes the message before the signature, while
    // VORN_MLDSA_verify takes the signature first.
    if (ok && VORN_SLHDSA_verify(slh.get(), msg.data(), msg.size(), sig.data(), len, l.slh_pk.data()) != 0)
      a.problem("the signature does not verify");
  });
}

// Key import and export in keys.h: a failure writes nothing.
TEST(LibraryAllocFailure, KeyFiles) {
  const LibMaterial& l = lib_material();
  // Cuts the buffer at the length the export reported, which leaves out the fill bytes behind the
  // text.
  auto pem_of = [](const OutBuf& b, size_t len) {
    return std::string(b.b.begin(), b.b.begin() + static_cast<long>(len));
  };

  // Written by the export sweep and read by the import sweep after it, so the two must stay in
  // this order. The dry run and the clean run both fill it.
  std::string kem_pem;
  lib_sweep("VORN_KEM_export_public_key_pem", [&](Attempt& a) {
    OutBuf pem(VORN_KEYS_MAX_PUBLIC_PEM);
    size_t len = pem.size();
    const bool ok = a.run([&] {
      return VORN_KEM_export_public_key_pem(l.kem_pk.data(), l.kem_pk.size(), reinterpret_cast<char*>(pem.data()),
                                            &len) == 0;
    });
    if (!ok && !pem.untouched_or_wiped()) a.problem("part of the file was written");
    if (ok) kem_pem = pem_of(pem, len);
  });
  lib_sweep("VORN_KEM_import_public_key_pem", [&](Attempt& a) {
    OutBuf key(l.kem_pk.size());
    size_t len = key.size();
    // c_str() supplies the terminating zero that the import needs, as it is given no length.
    const bool ok = a.run([&] { return VORN_KEM_import_public_key_pem(kem_pem.c_str(), key.data(), &len) == 0; });
    if (!ok && !key.untouched_or_wiped()) a.problem("part of the key was written");
    if (ok && key.b != l.kem_pk) a.problem("another key");
  });

  // The seed-and-expanded-key form: its import expands the seed.
  Bytes seed_sk = l.dsa_seed;
  // The seed comes first and the expanded key follows: 32 + 4032 = 4064 bytes for ML-DSA-65.
  seed_sk.insert(seed_sk.end(), l.dsa_sk.begin(), l.dsa_sk.end());
  std::string dsa_pem;
  lib_sweep("VORN_MLDSA_export_private_key_pem_format", [&](Attempt& a) {
    OutBuf pem(VORN_KEYS_MAX_PRIVATE_PEM);
    size_t len = pem.size();
    const bool ok = a.run([&] {
      return VORN_MLDSA_export_private_key_pem_format(seed_sk.data(), seed_sk.size(),
                                                      reinterpret_cast<char*>(pem.data()), &len,
                                                      VORN_MLDSA_KEY_FORMAT_SEED_EXPANDED) == 0;
    });
    if (!ok && !pem.untouched_or_wiped()) a.problem("part of the file was written");
    if (ok) dsa_pem = pem_of(pem, len);
  });
  lib_sweep("VORN_MLDSA_import_private_key_pem_format", [&](Attempt& a) {
    // Sized for the expanded key and the public key. The import does not give the seed back,
    // although the file contains it.
    OutBuf key(l.dsa_sk.size()), pub(l.dsa_pk.size());
    size_t len = key.size(), publen = pub.size();
    const bool ok = a.run([&] {
      return VORN_MLDSA_import_private_key_pem_format(dsa_pem.c_str(), key.data(), &len, pub.data(), &publen) == 0;
    });
    // Both outputs have to be clean after a failure, even if the refusal came between writing one
    // and the other.
    if (!ok && (!key.untouched_or_wiped() || !pub.untouched_or_wiped())) a.problem("part of the key was written");
    if (ok && (key.b != l.dsa_sk || pub.b != l.dsa_pk)) a.problem("another key");
  });

  std::string slh_pem;
  lib_sweep("VORN_SLHDSA_export_private_key_pem", [&](Attempt& a) {
    OutBuf pem(VORN_KEYS_MAX_PRIVATE_PEM);
    size_t len = pem.size();
    const bool ok = a.run([&] {
      return VORN_SLHDSA_export_private_key_pem(l.slh_set, l.slh_sk.data(), l.slh_sk.size(),
                                                reinterpret_cast<char*>(pem.data()), &len) == 0;
    });
    if (!ok && !pem.untouched_or_wiped()) a.problem("part of the file was written");
    if (ok) slh_pem = pem_of(pem, len);
  });
  lib_sweep("VORN_SLHDSA_import_private_key_pem", [&](Attempt& a) {
    OutBuf key(l.slh_sk.size());
    size_t len = key.size();
    // The parameter set is an output too: the file names it, and it must come back as the set used
    // for the export.
    int set = 0;
    const bool ok =
        a.run([&] { return VORN_SLHDSA_import_private_key_pem(&set, slh_pem.c_str(), key.data(), &len) == 0; });
    if (!ok && !key.untouched_or_wiped()) a.problem("part of the key was written");
    if (ok && (key.b != l.slh_sk || set != l.slh_set)) a.problem("another key");
  });
}

// A file that cannot be opened gives an empty string. A failed save that removed the file
// therefore differs from the earlier text and is noticed.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// The configuration records and files of one family: a failed save keeps
// the previous file whole.
template <class T, T* (*Default)(), T* (*Load)(const char*), int (*Save)(const T*, const char*), void (*Free)(T*),
          int (*Apply)(const T*)>
void config_family(const char* family, int32_t T::*flag) {
  using RecPtr = std::unique_ptr<T, FreeWith<Free>>;
  // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer to a
  // literal.
  char dir_template[] = "/tmp/vorn-alloc-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string path = std::string(dir_template) + "/config.ini";
  RecPtr base(Default());
  ASSERT_TRUE(base);
  // Writes the first file and so fixes the text that a failed save has to leave in place.
  ASSERT_EQ(Save(base.get(), path.c_str()), 0);
  const std::string before = file_text(path);
  RecPtr changed(Default());
  ASSERT_TRUE(changed);
  // Flips one setting, so the second record must give another file text; otherwise the check that
  // a save replaced the file could not work.
  changed.get()->*flag = !(changed.get()->*flag);

  const std::string f = family;
  lib_sweep(f + "config_default", [](Attempt& a) {
    T* rec = nullptr;
    a.run([&] { return (rec = Default()) != nullptr; });
    Free(rec);
  });
  lib_sweep(f + "config_load", [&](Attempt& a) {
    T* rec = nullptr;
    a.run([&] { return (rec = Load(path.c_str())) != nullptr; });
    // One member is compared, the one that separates base from changed, which is enough to tell
    // the saved record from a different one.
    if (rec != nullptr && rec->*flag != base.get()->*flag) a.problem("another record");
    Free(rec);
  });
  lib_sweep(f + "config_apply", [&](Attempt& a) {
    int rc = -100;
    a.run([&] { return (rc = Apply(base.get())) == 0; });
    // Applying may succeed or run out of memory; any other code means that the refusal was
    // mistaken for a bad record.
    if (rc != 0 && rc != VORN_CONFIG_ERROR_MEMORY) a.problem("failed with " + std::to_string(rc));
  });
  lib_sweep(f + "config_save", [&](Attempt& a) {
    // Each run starts from the first file, and tries to replace it.
    {
      // The block closes the stream before the save starts, so the whole text is on disk by then.
      // An earlier run that succeeded has replaced the file, which is why each run writes it anew.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << before;
    }
    int rc = -100;
    a.run([&] { return (rc = Save(changed.get(), path.c_str())) == 0; });
    // A save that wrote straight into the old file would be caught here, with a text cut short or
    // mixed.
    if (rc != 0 && file_text(path) != before) a.problem("the failed save changed the file");
    if (rc == 0 && file_text(path) == before) a.problem("the save did not replace the file");
  });
  // The file goes first, because rmdir removes empty directories only.
  std::remove(path.c_str());
  rmdir(dir_template);
}

TEST(LibraryAllocFailure, Configuration) {
  // The functions are template arguments and the setting to flip is a pointer to member, so one
  // body serves three record types that share no base class.
  config_family<VORN_KEM_CONFIG, VORN_KEM_config_default, VORN_KEM_config_load, VORN_KEM_config_save,
                VORN_KEM_config_free, VORN_KEM_config_apply>("VORN_KEM_", &VORN_KEM_CONFIG::enable_512);
  config_family<VORN_MLDSA_CONFIG, VORN_MLDSA_config_default, VORN_MLDSA_config_load, VORN_MLDSA_config_save,
                VORN_MLDSA_config_free, VORN_MLDSA_config_apply>("VORN_MLDSA_", &VORN_MLDSA_CONFIG::deterministic);
  config_family<VORN_SLHDSA_CONFIG, VORN_SLHDSA_config_default, VORN_SLHDSA_config_load, VORN_SLHDSA_config_save,
                VORN_SLHDSA_config_free, VORN_SLHDSA_config_apply>("VORN_SLHDSA_",
                                                                   &VORN_SLHDSA_CONFIG::enable_shake_128f);
}

}  // namespace
}  // namespace vorn::provtest

int main(int argc, char** argv) {
  // Before anything reaches libcrypto: its allocator cannot be replaced
  // once it has allocated.
  if (!vorn::alloctest::install_openssl_hooks()) {
    std::fprintf(stderr, "CRYPTO_set_mem_functions refused: libcrypto allocated before main\n");
    return 1;
  }
  const int copies = vorn::alloctest::hook_library();
  // The run goes on in this case: refusals in libcrypto still test the provider, and the message
  // tells the reader why no refusal is counted for the library.
  if (copies == 0)
    std::fprintf(stderr, "libvorn-pqc's own allocations cannot be redirected here; only libcrypto's fail\n");
  // A sanitizer runtime reports crashes itself, so the test hooks into its report instead of
  // taking the signals away from it. Without one the handlers are installed here.
  if (&__sanitizer_set_death_callback != nullptr) {
    __sanitizer_set_death_callback(vorn::provtest::print_running);
  } else {
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) signal(sig, vorn::provtest::on_fatal_signal);
  }
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new vorn::provtest::Provider);
  return RUN_ALL_TESTS();
}
