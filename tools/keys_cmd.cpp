// vorn-pqc genkey / sign / verify / encap / decap: key pairs of every family
// in PEM files (SubjectPublicKeyInfo and PKCS#8, the forms OpenSSL 3.5
// reads), signatures and KEM ciphertexts in binary files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/kem_engine.h"
#include "api/keys_codec.h"
#include "platform/secure.h"
#include "tools/commands.h"
#include "vorn/keys.h"
#include "vorn/kem.h"
#include "vorn/mldsa.h"
#include "vorn/slhdsa.h"

namespace vorn::tools {
namespace {

using Bytes = std::vector<uint8_t>;
namespace k = vorn::api::keys;
namespace der = vorn::api::der;

// Private material in a vector that is wiped when it goes away.
struct Secret {
  Bytes b;
  Secret() = default;
  explicit Secret(size_t n) : b(n) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() {
    if (!b.empty()) secure_wipe(b.data(), b.size());
  }
};

int fail(const char* fmt, const char* arg = "") {
  std::fprintf(stderr, "vorn-pqc: ");
  std::fprintf(stderr, fmt, arg);
  std::fprintf(stderr, "\n");
  return 1;
}

bool read_file(const char* path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::stringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return !f.bad();
}

// Private keys are created readable by their owner only.
bool write_file(const char* path, const void* data, size_t len, bool secret) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, secret ? 0600 : 0644);
  if (fd < 0) return false;
  bool ok = !secret || ::fchmod(fd, 0600) == 0;
  const char* p = static_cast<const char*>(data);
  while (ok && len > 0) {
    ssize_t n = ::write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else {
      p += n;
      len -= static_cast<size_t>(n);
    }
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

// ---- ML-KEM private keys ----
// The library's containers carry ML-KEM public keys only; the tool writes
// the private key as OpenSSL does (PKCS#8 with SEQUENCE { seed d || z,
// decapsulation key }) and reads that form, the seed alone, or the
// decapsulation key alone.

constexpr k::KeySet kKemPrivateSets[] = {
    {1, "ML-KEM-512", 4, 1, 800, 1632, nullptr},
    {3, "ML-KEM-768", 4, 2, 1184, 2400, nullptr},
    {5, "ML-KEM-1024", 4, 3, 1568, 3168, nullptr},
};
constexpr k::Family kKemPrivate = {kKemPrivateSets, 3, false, false};
constexpr size_t kKemSeed = 64;

bool kem_private_to_pem(const k::KeySet& s, const uint8_t* seed, const uint8_t* dk, std::string& pem) {
  k::PrivateContent c{seed, kKemSeed, dk, s.sk_bytes, true};
  Secret encoded(k::pkcs8_size(c));
  k::write_pkcs8(s, c, encoded.b.data());
  pem.assign(k::pem_size(encoded.b.size(), k::Label::kPrivate) + 1, '\0');
  k::pem_write(encoded.b.data(), encoded.b.size(), k::Label::kPrivate, pem.data());
  pem.pop_back();
  return true;
}

// The decapsulation key from a PEM text; ek is the public key inside it.
bool kem_private_from_pem(const std::string& pem, int& level, Secret& dk, Bytes& ek) {
  Secret decoded(k::kMaxPrivateDer);
  size_t derlen = 0;
  if (k::pem_read(pem.c_str(), k::Label::kPrivate, decoded.b.data(), decoded.b.size(), &derlen) != k::kOk) return false;
  const k::KeySet* s = nullptr;
  der::Input content;
  if (k::parse_pkcs8(kKemPrivate, 0, decoded.b.data(), derlen, s, content) != k::kOk) return false;
  const api::KemEngine* eng = api::kem_engine(s->id);
  if (!eng) return false;
  der::Input seed{nullptr, 0}, key{nullptr, 0}, seq;
  if (der::read(content, 0x80, seed)) {
    if (seed.n != kKemSeed || content.n != 0) return false;
  } else if (der::read(content, der::kSequence, seq)) {
    if (!der::read(seq, der::kOctetString, seed) || seed.n != kKemSeed) return false;
    if (!der::read(seq, der::kOctetString, key) || key.n != s->sk_bytes || seq.n != 0) return false;
  } else if (!der::read(content, der::kOctetString, key) || key.n != s->sk_bytes || content.n != 0) {
    return false;
  }
  dk.b.assign(s->sk_bytes, 0);
  ek.assign(s->pk_bytes, 0);
  if (seed.p) {
    if (eng->keypair_derand(ek.data(), dk.b.data(), seed.p) != 0) return false;
    // A seed and a key that do not belong together are refused.
    if (key.p && ct_memcmp_bool(dk.b.data(), key.p, s->sk_bytes) != 0) return false;
  } else {
    std::memcpy(dk.b.data(), key.p, s->sk_bytes);
    // dk = dk_PKE (384k bytes) || ek || H(ek) || z
    std::memcpy(ek.data(), key.p + (s->sk_bytes - s->pk_bytes - 64), s->pk_bytes);
  }
  level = s->id;
  return true;
}

// ---- keys of any family ----

enum class Family { kMlkem, kMldsa, kSlhdsa };

struct Key {
  Family family;
  int id = 0;  // KEM level, ML-DSA level, SLH-DSA set
  std::string name;
  Bytes pub;
  Secret priv;
};

int mldsa_level(size_t sk_bytes) {
  return sk_bytes == 2560 ? 2 : sk_bytes == 4032 ? 3 : sk_bytes == 4896 ? 5 : 0;
}

bool load_public(const char* path, Key& key) {
  std::string pem;
  if (!read_file(path, pem)) return false;
  Bytes buf(4096);
  size_t len = buf.size();
  if (VORN_KEM_import_public_key_pem(pem.c_str(), buf.data(), &len) == 0) {
    key.family = Family::kMlkem;
    key.id = len == 800 ? 1 : len == 1184 ? 3 : 5;
    key.name = VORN_KEM_get_algorithm_name(key.id);
  } else if (len = buf.size(); VORN_MLDSA_import_public_key_pem(pem.c_str(), buf.data(), &len) == 0) {
    key.family = Family::kMldsa;
    key.id = len == 1312 ? 2 : len == 1952 ? 3 : 5;
    key.name = mldsa_get_algorithm_name(key.id);
  } else if (int set = 0; len = buf.size(), VORN_SLHDSA_import_public_key_pem(&set, pem.c_str(), buf.data(), &len) == 0) {
    key.family = Family::kSlhdsa;
    key.id = set;
    key.name = slhdsa_get_algorithm_name(set);
  } else {
    return false;
  }
  key.pub.assign(buf.begin(), buf.begin() + static_cast<long>(len));
  return true;
}

bool load_private(const char* path, Key& key) {
  std::string pem;
  if (!read_file(path, pem)) return false;
  Secret buf(8192);
  Bytes pub(4096);
  size_t len = buf.b.size(), publen = pub.size();
  bool ok = false;
  if (VORN_MLDSA_import_private_key_pem_format(pem.c_str(), buf.b.data(), &len, pub.data(), &publen) == 0 &&
      mldsa_level(len) != 0) {
    key.family = Family::kMldsa;
    key.id = mldsa_level(len);
    key.name = mldsa_get_algorithm_name(key.id);
    key.pub.assign(pub.begin(), pub.begin() + static_cast<long>(publen));
    key.priv.b.assign(buf.b.begin(), buf.b.begin() + static_cast<long>(len));
    ok = true;
  } else if (int set = 0; len = buf.b.size(), VORN_SLHDSA_import_private_key_pem(&set, pem.c_str(), buf.b.data(), &len) == 0) {
    key.family = Family::kSlhdsa;
    key.id = set;
    key.name = slhdsa_get_algorithm_name(set);
    key.priv.b.assign(buf.b.begin(), buf.b.begin() + static_cast<long>(len));
    key.pub.assign(buf.b.begin() + static_cast<long>(len / 2), buf.b.begin() + static_cast<long>(len));  // PK.seed || PK.root
    ok = true;
  } else if (int level = 0; kem_private_from_pem(pem, level, key.priv, key.pub)) {
    key.family = Family::kMlkem;
    key.id = level;
    key.name = VORN_KEM_get_algorithm_name(level);
    ok = true;
  }
  secure_wipe(pem.data(), pem.size());
  return ok;
}

// Writes the public key and the private key (the library's PEM forms).
int save_pair(const Key& key, const uint8_t* priv_material, size_t priv_len, const char* priv_path,
              const char* pub_path) {
  std::string pub_pem(VORN_KEYS_MAX_PUBLIC_PEM, '\0');
  size_t len = pub_pem.size();
  int rc = key.family == Family::kMlkem    ? VORN_KEM_export_public_key_pem(key.pub.data(), key.pub.size(), pub_pem.data(), &len)
           : key.family == Family::kMldsa ? VORN_MLDSA_export_public_key_pem(key.pub.data(), key.pub.size(), pub_pem.data(), &len)
                                          : VORN_SLHDSA_export_public_key_pem(key.id, key.pub.data(), key.pub.size(), pub_pem.data(), &len);
  if (rc != 0) return fail("cannot encode the public key");
  pub_pem.resize(len);

  std::string priv_pem;
  if (key.family == Family::kMlkem) {
    const k::KeySet* s = nullptr;
    for (auto& row : kKemPrivateSets)
      if (row.id == key.id) s = &row;
    kem_private_to_pem(*s, priv_material, key.priv.b.data(), priv_pem);
  } else {
    priv_pem.assign(VORN_KEYS_MAX_PRIVATE_PEM, '\0');
    len = priv_pem.size();
    rc = key.family == Family::kMldsa
             ? VORN_MLDSA_export_private_key_pem_format(priv_material, priv_len, priv_pem.data(), &len,
                                                        VORN_MLDSA_KEY_FORMAT_SEED_EXPANDED)
             : VORN_SLHDSA_export_private_key_pem(key.id, priv_material, priv_len, priv_pem.data(), &len);
    if (rc != 0) return fail("cannot encode the private key");
    priv_pem.resize(len);
  }
  bool ok = write_file(priv_path, priv_pem.data(), priv_pem.size(), true);
  secure_wipe(priv_pem.data(), priv_pem.size());
  if (!ok) return fail("cannot write %s", priv_path);
  if (!write_file(pub_path, pub_pem.data(), pub_pem.size(), false)) return fail("cannot write %s", pub_path);
  return 0;
}

int cmd_genkey(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: vorn-pqc genkey <algorithm> <private.pem> <public.pem>\n"
                 "  algorithm: ML-KEM-512|768|1024, ML-DSA-44|65|87, SLH-DSA-SHA2-128s ... SLH-DSA-SHAKE-256f\n");
    return 1;
  }
  const std::string alg = argv[1];
  Key key;
  key.name = alg;
  int level = 0;
  if (VORN_KEM_get_level_from_name(alg.c_str(), &level) == 0) {
    VORN_KEM* kem = VORN_KEM_new_by_level(level);
    if (!kem) return fail("cannot initialise ML-KEM");
    key.family = Family::kMlkem;
    key.id = level;
    key.pub.assign(kem->public_key_size, 0);
    key.priv.b.assign(kem->secret_key_size, 0);
    Secret seed(kKemSeed);
    int rc = VORN_KEM_keypair_derand(kem, key.pub.data(), key.priv.b.data(), seed.b.data());
    VORN_KEM_free(kem);
    if (rc != 0) return fail("ML-KEM key generation failed");
    return save_pair(key, seed.b.data(), seed.b.size(), argv[2], argv[3]);
  }
  if (alg == "ML-DSA-44" || alg == "ML-DSA-65" || alg == "ML-DSA-87") {
    VORN_MLDSA* dsa = VORN_MLDSA_new(alg.c_str());
    if (!dsa) return fail("cannot initialise ML-DSA");
    key.family = Family::kMldsa;
    key.id = dsa->level;
    key.pub.assign(dsa->public_key_size, 0);
    // The seed is kept with the key: seed || expanded key.
    Secret seed_sk(VORN_MLDSA_SEED_BYTES + dsa->secret_key_size);
    int rc = VORN_MLDSA_randombytes(seed_sk.b.data(), VORN_MLDSA_SEED_BYTES);
    if (rc == 0)
      rc = VORN_MLDSA_keypair_internal(dsa, key.pub.data(), seed_sk.b.data() + VORN_MLDSA_SEED_BYTES, seed_sk.b.data());
    VORN_MLDSA_free(dsa);
    if (rc != 0) return fail("ML-DSA key generation failed");
    return save_pair(key, seed_sk.b.data(), seed_sk.b.size(), argv[2], argv[3]);
  }
  if (int set = slhdsa_get_parameter_set(alg.c_str()); set != 0) {
    VORN_SLHDSA* slh = VORN_SLHDSA_new(alg.c_str());
    if (!slh) return fail("cannot initialise SLH-DSA");
    key.family = Family::kSlhdsa;
    key.id = set;
    key.pub.assign(slh->public_key_size, 0);
    key.priv.b.assign(slh->secret_key_size, 0);
    int rc = VORN_SLHDSA_keypair(slh, key.pub.data(), key.priv.b.data());
    VORN_SLHDSA_free(slh);
    if (rc != 0) return fail("SLH-DSA key generation failed");
    return save_pair(key, key.priv.b.data(), key.priv.b.size(), argv[2], argv[3]);
  }
  return fail("unknown algorithm '%s'", alg.c_str());
}

// Positional arguments with an optional "--context <text>" anywhere.
struct Args {
  std::vector<const char*> pos;
  std::string context;
  bool ok = true;
};

Args parse_args(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--context")) {
      if (i + 1 >= argc) a.ok = false;
      else a.context = argv[++i];
    } else {
      a.pos.push_back(argv[i]);
    }
  }
  if (a.context.size() > 255) a.ok = false;
  return a;
}

int cmd_sign(int argc, char** argv) {
  Args a = parse_args(argc, argv);
  if (!a.ok || a.pos.size() != 3) {
    std::fprintf(stderr, "usage: vorn-pqc sign <private.pem> <message> <signature> [--context <text up to 255 bytes>]\n");
    return 1;
  }
  Key key;
  if (!load_private(a.pos[0], key)) return fail("%s: not a private key this tool reads", a.pos[0]);
  std::string msg;
  if (!read_file(a.pos[1], msg)) return fail("cannot read %s", a.pos[1]);
  const auto* m = reinterpret_cast<const uint8_t*>(msg.data());
  const auto* ctx = reinterpret_cast<const uint8_t*>(a.context.data());
  Bytes sig;
  size_t siglen = 0;
  int rc;
  if (key.family == Family::kMldsa) {
    VORN_MLDSA* dsa = VORN_MLDSA_new(key.name.c_str());
    if (!dsa) return fail("cannot initialise ML-DSA");
    sig.assign(dsa->signature_size, 0);
    siglen = sig.size();
    rc = VORN_MLDSA_sign_with_context(dsa, sig.data(), &siglen, m, msg.size(), ctx, a.context.size(), key.priv.b.data());
    VORN_MLDSA_free(dsa);
  } else if (key.family == Family::kSlhdsa) {
    VORN_SLHDSA* slh = VORN_SLHDSA_new(key.name.c_str());
    if (!slh) return fail("cannot initialise SLH-DSA");
    sig.assign(slh->signature_size, 0);
    siglen = sig.size();
    rc = VORN_SLHDSA_sign_with_ctx_str(slh, sig.data(), &siglen, m, msg.size(), ctx, a.context.size(),
                                       key.priv.b.data());
    VORN_SLHDSA_free(slh);
  } else {
    return fail("%s is an ML-KEM key; it does not sign", a.pos[0]);
  }
  if (rc != 0) return fail("signing failed");
  if (!write_file(a.pos[2], sig.data(), siglen, false)) return fail("cannot write %s", a.pos[2]);
  std::printf("%s signature of %zu bytes written to %s\n", key.name.c_str(), siglen, a.pos[2]);
  return 0;
}

int cmd_verify(int argc, char** argv) {
  Args a = parse_args(argc, argv);
  if (!a.ok || a.pos.size() != 3) {
    std::fprintf(stderr, "usage: vorn-pqc verify <public.pem> <message> <signature> [--context <text>]\n");
    return 1;
  }
  Key key;
  if (!load_public(a.pos[0], key)) return fail("%s: not a public key this tool reads", a.pos[0]);
  std::string msg, sig;
  if (!read_file(a.pos[1], msg)) return fail("cannot read %s", a.pos[1]);
  if (!read_file(a.pos[2], sig)) return fail("cannot read %s", a.pos[2]);
  const auto* m = reinterpret_cast<const uint8_t*>(msg.data());
  const auto* s = reinterpret_cast<const uint8_t*>(sig.data());
  const auto* ctx = reinterpret_cast<const uint8_t*>(a.context.data());
  int rc;
  if (key.family == Family::kMldsa) {
    VORN_MLDSA* dsa = VORN_MLDSA_new(key.name.c_str());
    if (!dsa) return fail("cannot initialise ML-DSA");
    rc = VORN_MLDSA_verify_with_context(dsa, s, sig.size(), m, msg.size(), ctx, a.context.size(), key.pub.data());
    VORN_MLDSA_free(dsa);
  } else if (key.family == Family::kSlhdsa) {
    VORN_SLHDSA* slh = VORN_SLHDSA_new(key.name.c_str());
    if (!slh) return fail("cannot initialise SLH-DSA");
    rc = VORN_SLHDSA_verify_with_ctx_str(slh, m, msg.size(), s, sig.size(), ctx, a.context.size(), key.pub.data());
    VORN_SLHDSA_free(slh);
  } else {
    return fail("%s is an ML-KEM key; it does not verify", a.pos[0]);
  }
  if (rc != 0) {
    std::printf("%s signature: verification FAILED\n", key.name.c_str());
    return 1;
  }
  std::printf("%s signature: OK\n", key.name.c_str());
  return 0;
}

int cmd_encap(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vorn-pqc encap <public.pem> <ciphertext> <shared-secret>\n");
    return 1;
  }
  Key key;
  if (!load_public(argv[1], key) || key.family != Family::kMlkem) return fail("%s: not an ML-KEM public key", argv[1]);
  Bytes ct(VORN_KEM_get_ciphertext_size(key.id));
  Secret ss(VORN_KEM_get_shared_secret_size());
  if (VORN_KEM_encapsulate(key.id, ct.data(), ss.b.data(), key.pub.data()) != 0)
    return fail("encapsulation failed (public key rejected)");
  if (!write_file(argv[2], ct.data(), ct.size(), false)) return fail("cannot write %s", argv[2]);
  if (!write_file(argv[3], ss.b.data(), ss.b.size(), true)) return fail("cannot write %s", argv[3]);
  std::printf("%s: %zu-byte ciphertext in %s, shared secret in %s\n", key.name.c_str(), ct.size(), argv[2], argv[3]);
  return 0;
}

int cmd_decap(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vorn-pqc decap <private.pem> <ciphertext> <shared-secret>\n");
    return 1;
  }
  Key key;
  if (!load_private(argv[1], key) || key.family != Family::kMlkem) return fail("%s: not an ML-KEM private key", argv[1]);
  std::string ct;
  if (!read_file(argv[2], ct)) return fail("cannot read %s", argv[2]);
  if (ct.size() != VORN_KEM_get_ciphertext_size(key.id)) return fail("%s: wrong ciphertext length", argv[2]);
  Secret ss(VORN_KEM_get_shared_secret_size());
  if (VORN_KEM_decapsulate(key.id, ss.b.data(), reinterpret_cast<const uint8_t*>(ct.data()), key.priv.b.data()) != 0)
    return fail("decapsulation failed (private key rejected)");
  if (!write_file(argv[3], ss.b.data(), ss.b.size(), true)) return fail("cannot write %s", argv[3]);
  std::printf("%s: shared secret in %s\n", key.name.c_str(), argv[3]);
  return 0;
}

VORN_TOOL_COMMAND("genkey", "new key pair as PEM files (genkey <alg> <priv.pem> <pub.pem>)", cmd_genkey);
VORN_TOOL_COMMAND("sign", "sign a file with an ML-DSA or SLH-DSA PEM key", cmd_sign);
VORN_TOOL_COMMAND("verify", "verify a signature with a PEM public key", cmd_verify);
VORN_TOOL_COMMAND("encap", "ML-KEM encapsulation to a PEM public key", cmd_encap);
VORN_TOOL_COMMAND("decap", "ML-KEM decapsulation with a PEM private key", cmd_decap);

}  // namespace
}  // namespace vorn::tools
