// vorn-pqc genkey / sign / verify / encap / decap: key pairs of every family
// in PEM files (SubjectPublicKeyInfo and PKCS#8, the forms OpenSSL 3.5
// reads), signatures and KEM ciphertexts in binary files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// The whole file; false with errno set when it cannot be read. Key files
// pass through here, so the string is sized once (no stray copies left by
// reallocation) and the read buffer is wiped.
bool read_file(const char* path, std::string& out) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = e;
    return false;
  }
  out.clear();
  if (S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size) + 1);
  char buf[16384];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  const int e = errno;
  secure_wipe(buf, sizeof buf);
  ::close(fd);
  errno = e;
  return ok;
}

int cannot_read(const char* path) { return file_failure(path, std::strerror(errno)); }

// Private keys are created readable by their owner only. False with errno
// set on failure.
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
  const int e = errno;
  if (::close(fd) != 0) ok = false;
  else errno = e;
  return ok;
}

int cannot_write(const char* path) { return file_failure(path, std::strerror(errno)); }

// ---- ML-KEM private keys ----
// The library's containers carry ML-KEM public keys only; the tool writes
// the private key as OpenSSL does (PKCS#8 with SEQUENCE { seed d || z,
// decapsulation key }) and reads that form, the seed alone, or the
// decapsulation key alone.

constexpr k::KeySet kKemPrivateSets[] = {
    {1, "ML-KEM-512", 4, 1, 800, 1632, nullptr, nullptr},
    {3, "ML-KEM-768", 4, 2, 1184, 2400, nullptr, nullptr},
    {5, "ML-KEM-1024", 4, 3, 1568, 3168, nullptr, nullptr},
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
  der::Input content, given_ek;
  if (k::parse_pkcs8(kKemPrivate, 0, decoded.b.data(), derlen, s, content, given_ek) != k::kOk) return false;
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
  // A [1] public key that is not this key's is refused, not ignored.
  if (given_ek.p && std::memcmp(given_ek.p, ek.data(), s->pk_bytes) != 0) return false;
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

// Why a key file was refused: nullptr when it was read, else the reason.
using LoadError = const char*;
constexpr LoadError kNotPublic = "not a public key this tool reads (PEM SubjectPublicKeyInfo of ML-KEM, ML-DSA or SLH-DSA)";
constexpr LoadError kNotPrivate = "not a private key this tool reads (PEM PKCS#8 of ML-KEM, ML-DSA or SLH-DSA)";

LoadError load_public(const char* path, Key& key) {
  std::string pem;
  if (!read_file(path, pem)) return std::strerror(errno);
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
    return kNotPublic;
  }
  key.pub.assign(buf.begin(), buf.begin() + static_cast<long>(len));
  return nullptr;
}

LoadError load_private(const char* path, Key& key) {
  std::string pem;
  if (!read_file(path, pem)) return std::strerror(errno);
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
  return ok ? nullptr : kNotPrivate;
}

// Writes the public key and the private key (the library's PEM forms).
int save_pair(const Key& key, const uint8_t* priv_material, size_t priv_len, const char* priv_path,
              const char* pub_path) {
  std::string pub_pem(VORN_KEYS_MAX_PUBLIC_PEM, '\0');
  size_t len = pub_pem.size();
  int rc = key.family == Family::kMlkem    ? VORN_KEM_export_public_key_pem(key.pub.data(), key.pub.size(), pub_pem.data(), &len)
           : key.family == Family::kMldsa ? VORN_MLDSA_export_public_key_pem(key.pub.data(), key.pub.size(), pub_pem.data(), &len)
                                          : VORN_SLHDSA_export_public_key_pem(key.id, key.pub.data(), key.pub.size(), pub_pem.data(), &len);
  if (rc != 0) return failure("cannot encode the %s public key", key.name.c_str());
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
    if (rc != 0) return failure("cannot encode the %s private key", key.name.c_str());
    priv_pem.resize(len);
  }
  bool ok = write_file(priv_path, priv_pem.data(), priv_pem.size(), true);
  secure_wipe(priv_pem.data(), priv_pem.size());
  if (!ok) return cannot_write(priv_path);
  if (!write_file(pub_path, pub_pem.data(), pub_pem.size(), false)) return cannot_write(pub_path);
  return kExitOk;
}

int cmd_genkey(int argc, char** argv) {
  if (argc != 4) return usage_error("genkey", "expected an algorithm and two file names");
  const std::string alg = argv[1];
  Key key;
  key.name = alg;
  int level = 0;
  if (VORN_KEM_get_level_from_name(alg.c_str(), &level) == 0) {
    VORN_KEM* kem = VORN_KEM_new_by_level(level);
    if (!kem) return failure("cannot initialise ML-KEM");
    key.family = Family::kMlkem;
    key.id = level;
    key.pub.assign(kem->public_key_size, 0);
    key.priv.b.assign(kem->secret_key_size, 0);
    Secret seed(kKemSeed);
    int rc = VORN_KEM_keypair_derand(kem, key.pub.data(), key.priv.b.data(), seed.b.data());
    VORN_KEM_free(kem);
    if (rc != 0) return failure("ML-KEM key generation failed");
    return save_pair(key, seed.b.data(), seed.b.size(), argv[2], argv[3]);
  }
  if (alg == "ML-DSA-44" || alg == "ML-DSA-65" || alg == "ML-DSA-87") {
    VORN_MLDSA* dsa = VORN_MLDSA_new(alg.c_str());
    if (!dsa) return failure("cannot initialise ML-DSA");
    key.family = Family::kMldsa;
    key.id = dsa->level;
    key.pub.assign(dsa->public_key_size, 0);
    // The seed is kept with the key: seed || expanded key.
    Secret seed_sk(VORN_MLDSA_SEED_BYTES + dsa->secret_key_size);
    int rc = VORN_MLDSA_randombytes(seed_sk.b.data(), VORN_MLDSA_SEED_BYTES);
    if (rc == 0)
      rc = VORN_MLDSA_keypair_internal(dsa, key.pub.data(), seed_sk.b.data() + VORN_MLDSA_SEED_BYTES, seed_sk.b.data());
    VORN_MLDSA_free(dsa);
    if (rc != 0) return failure("ML-DSA key generation failed");
    return save_pair(key, seed_sk.b.data(), seed_sk.b.size(), argv[2], argv[3]);
  }
  if (int set = slhdsa_get_parameter_set(alg.c_str()); set != 0) {
    VORN_SLHDSA* slh = VORN_SLHDSA_new(alg.c_str());
    if (!slh) return failure("cannot initialise SLH-DSA");
    key.family = Family::kSlhdsa;
    key.id = set;
    key.pub.assign(slh->public_key_size, 0);
    key.priv.b.assign(slh->secret_key_size, 0);
    int rc = VORN_SLHDSA_keypair(slh, key.pub.data(), key.priv.b.data());
    VORN_SLHDSA_free(slh);
    if (rc != 0) return failure("SLH-DSA key generation failed");
    return save_pair(key, key.priv.b.data(), key.priv.b.size(), argv[2], argv[3]);
  }
  return usage_error("genkey", "unknown algorithm '%s'", alg.c_str());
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
  if (!a.ok) return usage_error("sign", "--context needs a text of at most 255 bytes");
  if (a.pos.size() != 3) return usage_error("sign", "expected a key, a message and a signature file");
  Key key;
  if (LoadError e = load_private(a.pos[0], key)) return file_failure(a.pos[0], e);
  std::string msg;
  if (!read_file(a.pos[1], msg)) return cannot_read(a.pos[1]);
  const auto* m = reinterpret_cast<const uint8_t*>(msg.data());
  const auto* ctx = reinterpret_cast<const uint8_t*>(a.context.data());
  Bytes sig;
  size_t siglen = 0;  // set to the buffer's size below: capacity in, length out
  int rc;
  if (key.family == Family::kMldsa) {
    VORN_MLDSA* dsa = VORN_MLDSA_new(key.name.c_str());
    if (!dsa) return failure("cannot initialise ML-DSA");
    sig.assign(dsa->signature_size, 0);
    siglen = sig.size();
    rc = VORN_MLDSA_sign_with_context(dsa, sig.data(), &siglen, m, msg.size(), ctx, a.context.size(), key.priv.b.data());
    VORN_MLDSA_free(dsa);
  } else if (key.family == Family::kSlhdsa) {
    VORN_SLHDSA* slh = VORN_SLHDSA_new(key.name.c_str());
    if (!slh) return failure("cannot initialise SLH-DSA");
    sig.assign(slh->signature_size, 0);
    siglen = sig.size();
    rc = VORN_SLHDSA_sign_with_ctx_str(slh, sig.data(), &siglen, m, msg.size(), ctx, a.context.size(),
                                       key.priv.b.data());
    VORN_SLHDSA_free(slh);
  } else {
    return file_failure(a.pos[0], "an ML-KEM key; it does not sign");
  }
  if (rc != 0) return failure("%s signing failed (code %d)", key.name.c_str(), rc);
  if (!write_file(a.pos[2], sig.data(), siglen, false)) return cannot_write(a.pos[2]);
  std::printf("%s signature of %zu bytes written to %s\n", key.name.c_str(), siglen, a.pos[2]);
  return kExitOk;
}

int cmd_verify(int argc, char** argv) {
  Args a = parse_args(argc, argv);
  if (!a.ok) return usage_error("verify", "--context needs a text of at most 255 bytes");
  if (a.pos.size() != 3) return usage_error("verify", "expected a key, a message and a signature file");
  Key key;
  if (LoadError e = load_public(a.pos[0], key)) return file_failure(a.pos[0], e);
  std::string msg, sig;
  if (!read_file(a.pos[1], msg)) return cannot_read(a.pos[1]);
  if (!read_file(a.pos[2], sig)) return cannot_read(a.pos[2]);
  const auto* m = reinterpret_cast<const uint8_t*>(msg.data());
  const auto* s = reinterpret_cast<const uint8_t*>(sig.data());
  const auto* ctx = reinterpret_cast<const uint8_t*>(a.context.data());
  int rc;
  if (key.family == Family::kMldsa) {
    VORN_MLDSA* dsa = VORN_MLDSA_new(key.name.c_str());
    if (!dsa) return failure("cannot initialise ML-DSA");
    rc = VORN_MLDSA_verify_with_context(dsa, s, sig.size(), m, msg.size(), ctx, a.context.size(), key.pub.data());
    VORN_MLDSA_free(dsa);
  } else if (key.family == Family::kSlhdsa) {
    VORN_SLHDSA* slh = VORN_SLHDSA_new(key.name.c_str());
    if (!slh) return failure("cannot initialise SLH-DSA");
    rc = VORN_SLHDSA_verify_with_ctx_str(slh, m, msg.size(), s, sig.size(), ctx, a.context.size(), key.pub.data());
    VORN_SLHDSA_free(slh);
  } else {
    return file_failure(a.pos[0], "an ML-KEM key; it does not verify");
  }
  if (rc != 0) {
    std::printf("%s signature: verification FAILED\n", key.name.c_str());
    return kExitFailed;
  }
  std::printf("%s signature: OK\n", key.name.c_str());
  return kExitOk;
}

int cmd_encap(int argc, char** argv) {
  if (argc != 4) return usage_error("encap", "expected a public key and two output files");
  Key key;
  if (LoadError e = load_public(argv[1], key)) return file_failure(argv[1], e);
  if (key.family != Family::kMlkem) return file_failure(argv[1], "not an ML-KEM public key");
  Bytes ct(VORN_KEM_get_ciphertext_size(key.id));
  Secret ss(VORN_KEM_get_shared_secret_size());
  if (VORN_KEM_encapsulate(key.id, ct.data(), ss.b.data(), key.pub.data()) != 0)
    return file_failure(argv[1], "encapsulation failed: the public key was rejected");
  if (!write_file(argv[2], ct.data(), ct.size(), false)) return cannot_write(argv[2]);
  if (!write_file(argv[3], ss.b.data(), ss.b.size(), true)) return cannot_write(argv[3]);
  std::printf("%s: %zu-byte ciphertext in %s, shared secret in %s\n", key.name.c_str(), ct.size(), argv[2], argv[3]);
  return kExitOk;
}

int cmd_decap(int argc, char** argv) {
  if (argc != 4) return usage_error("decap", "expected a private key, a ciphertext and an output file");
  Key key;
  if (LoadError e = load_private(argv[1], key)) return file_failure(argv[1], e);
  if (key.family != Family::kMlkem) return file_failure(argv[1], "not an ML-KEM private key");
  std::string ct;
  if (!read_file(argv[2], ct)) return cannot_read(argv[2]);
  if (ct.size() != VORN_KEM_get_ciphertext_size(key.id)) {
    char why[96];
    std::snprintf(why, sizeof why, "%zu bytes, not the %zu of a %s ciphertext", ct.size(),
                  VORN_KEM_get_ciphertext_size(key.id), key.name.c_str());
    return file_failure(argv[2], why);
  }
  Secret ss(VORN_KEM_get_shared_secret_size());
  if (VORN_KEM_decapsulate(key.id, ss.b.data(), reinterpret_cast<const uint8_t*>(ct.data()), key.priv.b.data()) != 0)
    return file_failure(argv[1], "decapsulation failed: the private key was rejected");
  if (!write_file(argv[3], ss.b.data(), ss.b.size(), true)) return cannot_write(argv[3]);
  std::printf("%s: shared secret in %s\n", key.name.c_str(), argv[3]);
  return kExitOk;
}

VORN_TOOL_COMMAND_USAGE("genkey", "new key pair as PEM files (genkey <alg> <priv.pem> <pub.pem>)",
                        "usage: vorn-pqc genkey <algorithm> <private.pem> <public.pem>\n"
                        "\n"
                        "Generates a key pair and writes the private key as PKCS#8 PEM (readable by\n"
                        "its owner only) and the public key as SubjectPublicKeyInfo PEM, the forms\n"
                        "OpenSSL 3.5 reads.\n"
                        "  algorithm: ML-KEM-512, ML-KEM-768, ML-KEM-1024, ML-DSA-44, ML-DSA-65,\n"
                        "             ML-DSA-87, SLH-DSA-SHA2-128s ... SLH-DSA-SHAKE-256f\n",
                        cmd_genkey);
VORN_TOOL_COMMAND_USAGE("sign", "sign a file with an ML-DSA or SLH-DSA PEM key",
                        "usage: vorn-pqc sign <private.pem> <message> <signature> [--context <text>]\n"
                        "\n"
                        "Signs the message file (pure ML-DSA or SLH-DSA, hedged) and writes the\n"
                        "signature to a binary file. --context: a context string of up to 255 bytes.\n",
                        cmd_sign);
VORN_TOOL_COMMAND_USAGE("verify", "verify a signature with a PEM public key",
                        "usage: vorn-pqc verify <public.pem> <message> <signature> [--context <text>]\n"
                        "\n"
                        "Verifies a signature of the message file; prints OK or FAILED. A signature\n"
                        "that does not verify exits with 1.\n",
                        cmd_verify);
VORN_TOOL_COMMAND_USAGE("encap", "ML-KEM encapsulation to a PEM public key",
                        "usage: vorn-pqc encap <public.pem> <ciphertext> <shared-secret>\n"
                        "\n"
                        "Encapsulates to an ML-KEM public key: writes the ciphertext and the 32-byte\n"
                        "shared secret (readable by its owner only) to binary files.\n",
                        cmd_encap);
VORN_TOOL_COMMAND_USAGE("decap", "ML-KEM decapsulation with a PEM private key",
                        "usage: vorn-pqc decap <private.pem> <ciphertext> <shared-secret>\n"
                        "\n"
                        "Decapsulates a ciphertext with an ML-KEM private key and writes the 32-byte\n"
                        "shared secret. A ciphertext that was altered gives a different secret, not\n"
                        "an error (implicit rejection).\n",
                        cmd_decap);

}  // namespace
}  // namespace vorn::tools
