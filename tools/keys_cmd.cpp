// vorn-pqc genkey / sign / verify / encap / decap: key pairs of every type
// vornprovider serves, through OpenSSL with the module loaded, so the files
// are those `openssl` reads and writes (PKCS#8, encrypted or not, and
// SubjectPublicKeyInfo PEM); signatures, ciphertexts and shared secrets are
// binary files.
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ossl/holders.h"
#include "tools/commands.h"
#include "tools/files.h"
#include "tools/provider_dir.h"

namespace vorn::tools {
namespace {

// Property query for the fetches below: it matches vornprovider's implementations alone, so an
// algorithm of the same name in the default provider is not picked up by mistake.
constexpr const char* kVorn = "provider=vornprovider";

using DecoderCtxPtr = std::unique_ptr<OSSL_DECODER_CTX, ossl::FreeWith<OSSL_DECODER_CTX_free>>;
using EncoderCtxPtr = std::unique_ptr<OSSL_ENCODER_CTX, ossl::FreeWith<OSSL_ENCODER_CTX_free>>;
using KeymgmtPtr = std::unique_ptr<EVP_KEYMGMT, ossl::FreeWith<EVP_KEYMGMT_free>>;
using KemPtr = std::unique_ptr<EVP_KEM, ossl::FreeWith<EVP_KEM_free>>;

// ---- passphrases, in the forms openssl's -passin and -passout take ----

// pass:TEXT, env:VAR, file:PATH (its first line), fd:N (its first line),
// stdin (the first line of standard input). The empty string is a
// passphrase like any other; there is no built-in one.
int read_passphrase(const char* command, const char* option, const std::string& spec, Secret& pass) {
  // Reads the whole source into a wiped buffer and keeps what stands before the first CR or LF:
  // "abc\r\nrest" gives "abc". A source without a line end is taken whole, and an empty one gives
  // the empty passphrase.
  auto first_line = [&](const char* path) -> int {
    Secret all;
    if (!read_all(path, all)) return file_failure(shown(path), std::strerror(errno));
    const size_t end = all.s.find_first_of("\r\n");
    pass.s.assign(all.s, 0, end == std::string::npos ? all.s.size() : end);
    return kExitOk;
  };
  // rfind with position 0 is a prefix test. "pass:" with nothing after it is accepted as the empty
  // passphrase, unlike "file:" and "fd:" below, which need something after the colon.
  if (spec.rfind("pass:", 0) == 0) {
    pass.s.assign(spec, 5);
    return kExitOk;
  }
  // A variable that is set but empty gives the empty passphrase; an unset one is a failure (status
  // 1), since the command line itself was well formed.
  if (spec.rfind("env:", 0) == 0) {
    const char* v = std::getenv(spec.c_str() + 4);
    if (v == nullptr) return failure("%s: the environment variable %s is not set", option, spec.c_str() + 4);
    pass.s.assign(v);
    return kExitOk;
  }
  if (spec.rfind("file:", 0) == 0 && spec.size() > 5) return first_line(spec.c_str() + 5);
  if (spec == "stdin") return first_line(kStdio);
  if (spec.rfind("fd:", 0) == 0 && spec.size() > 3) {
    // The size test above ensures there is text to convert, and the check of *end refuses trailing
    // characters: "fd:3" reads /dev/fd/3, while "fd:3x" and "fd:-1" fall through to the usage
    // error.
    char* end = nullptr;
    const long fd = std::strtol(spec.c_str() + 3, &end, 10);
    if (*end == '\0' && fd >= 0 && fd < 65536)
      return first_line(("/dev/fd/" + std::to_string(fd)).c_str());
  }
  return usage_error(command, "%s: '%s' is not pass:TEXT, env:VAR, file:PATH, fd:N or stdin", option,
                     spec.rfind("pass:", 0) == 0 ? "pass:..." : spec.c_str());
}

// ---- the command line ----

struct Options {
  // These point into argv and are not copied, so they stay valid for the whole command.
  std::vector<const char*> pos;
  std::string context;
  // Tells an empty context given on the command line from no context at all; signing_ctx passes a
  // parameter only in the first case. The two passphrase flags below serve the same purpose.
  bool has_context = false;
  std::string passin, passout, provider_dir;
  bool has_passin = false, has_passout = false;
  bool force = false;
};

// Which options a command takes.
enum Allow : unsigned { kContext = 1, kPassin = 2, kPassout = 4, kForce = 8 };

// Options may come anywhere; "--name value" and "--name=value" both work;
// "--" ends them. Returns kExitOk or the usage error's status.
int parse(const char* command, int argc, char** argv, unsigned allow, Options& o) {
  bool options_done = false;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    // A lone "-" starts like an option but names standard input or output, so it counts as a
    // positional argument.
    if (options_done || a[0] != '-' || is_stdio(a)) {
      o.pos.push_back(a);
      continue;
    }
    if (!std::strcmp(a, "--")) {
      options_done = true;
      continue;
    }
    std::string name = a;
    const char* value = nullptr;
    // Splits at the first "=" only, so "--passin=pass:a=b" gives the name "--passin" and the value
    // "pass:a=b". The value points into argv, not into name, and survives the resize.
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = a + eq + 1;
      name.resize(eq);
    }
    // Takes the value after "=" if there was one, otherwise the next argument, whatever it looks
    // like: "--context --force" makes "--force" the context. Advancing i here keeps the loop from
    // parsing that argument again.
    auto take = [&](std::string& dst) -> bool {
      if (value == nullptr) {
        if (i + 1 >= argc) return false;
        value = argv[++i];
      }
      dst = value;
      return true;
    };
    if (name == "--context" && (allow & kContext)) {
      // ML-DSA and SLH-DSA encode the context's length in a single byte, hence 255. The size
      // counts bytes, not characters, so accented text reaches the limit sooner.
      if (!take(o.context) || o.context.size() > 255)
        return usage_error(command, "--context needs a text of at most 255 bytes");
      o.has_context = true;
    } else if (name == "--passin" && (allow & kPassin)) {
      if (!take(o.passin)) return usage_error(command, "--passin needs a source (pass:, env:, file:, fd: or stdin)");
      o.has_passin = true;
    } else if (name == "--passout" && (allow & kPassout)) {
      if (!take(o.passout)) return usage_error(command, "--passout needs a source (pass:, env:, file:, fd: or stdin)");
      // --force takes no value: "--force=yes" fails this test and ends as an unknown option.
      o.has_passout = true;
    } else if (name == "--force" && (allow & kForce) && value == nullptr) {
      o.force = true;
    } else if (name == "--provider-dir") {
      if (!take(o.provider_dir)) return usage_error(command, "--provider-dir needs a directory");
    } else {
      // An option that exists but is not in this command's allow mask ends here too, for example
      // --context given to genkey.
      return usage_error(command, "unknown option '%s'", name.c_str());
    }
  }
  return kExitOk;
}

// At most one of the inputs may be standard input.
int one_stdin(const char* command, std::initializer_list<const char*> inputs) {
  // Standard input can be read through once, so a second reader would find it empty. A null entry
  // stands for an input that is not in use, such as a passphrase that comes from elsewhere. "sign
  // - - out.sig" counts 2 and is refused.
  int n = 0;
  for (const char* p : inputs) n += p != nullptr && is_stdio(p);
  return n > 1 ? usage_error(command, "only one input can be standard input ('-')") : kExitOk;
}

// Two outputs that are one file would overwrite each other.
int distinct_outputs(const char* command, const char* a, const char* b) {
  // Two "-" are let through: both outputs then go to standard output, one after the other in the
  // order the command writes them.
  if (!is_stdio(a) && !std::strcmp(a, b)) return usage_error(command, "the two output files are the same");
  return kExitOk;
}

// ---- OpenSSL with vornprovider ----

// vornprovider and, beside it, the default provider (the module takes
// ciphers and key derivations for encrypted keys, and the classical halves
// of hybrids, from it). Returns an exit status, having said why it failed.
int load_providers(const std::string& given, Providers& p) {
  // Filled by the search and used to word the message when no directory is found.
  std::string tried;
  const std::string dir = find_provider_dir(given, &tried);
  if (dir.empty()) return failure("%s", module_not_found(tried).c_str());
  switch (p.load(dir)) {
    case Providers::Status::kOk: return kExitOk;
    case Providers::Status::kNoContext: return failure("cannot set up an OpenSSL library context");
    case Providers::Status::kNotLoaded: break;
  }
  // OpenSSL's own error queue is printed after this line because it holds the loader's reason,
  // which the status value does not carry.
  std::fprintf(stderr, "vorn-pqc: %s/vornprovider.so: OpenSSL cannot load it with the default provider\n", dir.c_str());
  ERR_print_errors_fp(stderr);
  return kExitFailed;
}

// What a key can do, as found by describe and compared by open_key with what the command needs.
// kOther remains when neither fetch succeeds.
enum class Kind { kKem, kSignature, kOther };

// A loaded key with its type's name and use; load_key fills it only after decoding has succeeded.
struct Key {
  ossl::PkeyPtr pkey;
  std::string name;  // the catalogue's name of its type
  Kind kind = Kind::kOther;
};

// Finds the key's use by asking the module for a KEM of the type's name, then for a signature
// algorithm. A signature key makes the first fetch fail as a matter of course, so the mark removes
// the errors these probes leave while keeping earlier ones in the queue.
void describe(Providers& p, Key& key) {
  key.name = EVP_PKEY_get0_type_name(key.pkey.get());
  ERR_set_mark();
  if (KemPtr kem(EVP_KEM_fetch(p.lib(), key.name.c_str(), kVorn)); kem) {
    key.kind = Kind::kKem;
  } else if (ossl::SignaturePtr sig(EVP_SIGNATURE_fetch(p.lib(), key.name.c_str(), kVorn)); sig) {
    key.kind = Kind::kSignature;
  }
  ERR_pop_to_mark();
}

// The decoder's passphrase callback: hands over --passin when there is one
// and notes that the key was encrypted.
struct PassRequest {
  // Null when no passphrase was given; an empty passphrase is a non-null Secret of length 0.
  const Secret* pass = nullptr;
  bool asked = false;
};

// Returning 0 makes the decoding fail. asked is set before that check, so load_key can still tell
// an encrypted file from one that is no key at all. A passphrase longer than the decoder's buffer
// is refused rather than cut short, since a cut one would be a different passphrase.
int give_passphrase(char* buf, size_t size, size_t* len, const OSSL_PARAM[], void* arg) {
  auto* r = static_cast<PassRequest*>(arg);
  r->asked = true;
  if (r->pass == nullptr || r->pass->s.size() > size) return 0;
  std::memcpy(buf, r->pass->s.data(), r->pass->s.size());
  *len = r->pass->s.size();
  return 1;
}

constexpr const char* kNotPublic =
    "not a public key this tool reads (SubjectPublicKeyInfo, or PKCS#8, of a vornprovider type)";
constexpr const char* kNotPrivate = "not a private key this tool reads (PKCS#8 of a vornprovider type)";

// Reads a key file (PEM or DER) through vornprovider's decoders alone, so
// every key ends up in the module. Where a public key is wanted a private
// key file serves too, as with openssl. Returns an exit status, having said why.
int load_key(Providers& p, const char* path, bool priv, const Secret* pass, Key& key) {
  Secret data;
  if (!read_all(path, data)) return cannot_read(path);
  EVP_PKEY* raw = nullptr;
  // The three nulls leave the input format, the structure and the key type open, so the decoders
  // work out for themselves whether they have PEM or DER and which algorithm it is. raw belongs to
  // this function until key.pkey takes it over.
  DecoderCtxPtr dctx(OSSL_DECODER_CTX_new_for_pkey(&raw, nullptr, nullptr, nullptr,
                                                   priv ? EVP_PKEY_PRIVATE_KEY : EVP_PKEY_KEYPAIR, p.lib(), kVorn));
  PassRequest req{pass, false};
  if (!dctx || !OSSL_DECODER_CTX_set_passphrase_cb(dctx.get(), give_passphrase, &req))
    return failure("cannot set up OpenSSL's key decoder");
  const auto* in = reinterpret_cast<const unsigned char*>(data.s.data());
  size_t left = data.s.size();
  const bool ok = OSSL_DECODER_from_data(dctx.get(), &in, &left) == 1 && raw != nullptr;
  // The messages below replace OpenSSL's errors, so the queue is emptied to keep them out of later
  // output.
  ERR_clear_error();
  if (!ok) {
    EVP_PKEY_free(raw);
    // The order of these tests matters. open_key passes no passphrase for a public key, so without
    // this test coming first the next one would suggest --passin to verify and encap, which do not
    // accept it.
    if (req.asked && !priv) return file_failure(shown(path), "an encrypted private key; give the public key file");
    if (req.asked && pass == nullptr)
      return file_failure(shown(path), "an encrypted key; give its passphrase with --passin");
    if (req.asked) return file_failure(shown(path), "cannot decrypt the key (wrong passphrase or damaged file)");
    return file_failure(shown(path), priv ? kNotPrivate : kNotPublic);
  }
  key.pkey.reset(raw);
  describe(p, key);
  return kExitOk;
}

// The key a command works with: its passphrase read (private keys, with
// --passin), the providers loaded, the file decoded, and its kind checked
// against what the command does (`verb`). Returns an exit status, having
// said why it failed.
int open_key(const char* command, const Options& o, const char* path, bool priv, Kind want, const char* verb,
             Providers& p, Key& key) {
  Secret pass;
  // With priv false the pointer given to load_key stays null. The passphrase is read before the
  // providers are loaded, so a wrong source is reported first.
  const bool with_pass = priv && o.has_passin;
  if (with_pass)
    if (int rc = read_passphrase(command, "--passin", o.passin, pass)) return rc;
  if (int rc = load_providers(o.provider_dir, p)) return rc;
  if (int rc = load_key(p, path, priv, with_pass ? &pass : nullptr, key)) return rc;
  if (key.kind == want) return kExitOk;
  // A KEM key given to the sign command, for instance, is reported as "<name> is a KEM; it does
  // not sign".
  const std::string why = key.name + (want == Kind::kSignature ? " is a KEM" : " is a signature algorithm") +
                          "; it does not " + verb;
  return file_failure(shown(path), why.c_str());
}

// The key as PEM through vornprovider's encoders: PKCS#8 (encrypted with
// AES-256-CBC under PBKDF2 when there is a passphrase) or
// SubjectPublicKeyInfo.
bool encode_key(const EVP_PKEY* pkey, bool priv, const Secret* pass, Secret& pem) {
  // The structure name selects the encoder. It depends on whether pass is null, not on its length,
  // so "--passout pass:" still asks for the encrypted form.
  const char* structure = !priv ? "SubjectPublicKeyInfo" : pass ? "EncryptedPrivateKeyInfo" : "PrivateKeyInfo";
  EncoderCtxPtr ectx(OSSL_ENCODER_CTX_new_for_pkey(pkey, priv ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, "PEM",
                                                   structure, kVorn));
  // OpenSSL returns a context even when no encoder fits the key, so the count has to be checked as
  // well.
  if (!ectx || OSSL_ENCODER_CTX_get_num_encoders(ectx.get()) == 0) return false;
  // The null after the cipher's name is its property query: the cipher is not tied to
  // vornprovider, which takes its ciphers from the default provider.
  if (pass != nullptr &&
      (!OSSL_ENCODER_CTX_set_cipher(ectx.get(), "AES-256-CBC", nullptr) ||
       !OSSL_ENCODER_CTX_set_passphrase(ectx.get(), reinterpret_cast<const unsigned char*>(pass->s.data()),
                                        pass->s.size())))
    return false;
  unsigned char* data = nullptr;
  size_t len = 0;
  if (OSSL_ENCODER_to_data(ectx.get(), &data, &len) != 1 || data == nullptr) return false;
  pem.s.assign(reinterpret_cast<const char*>(data), len);
  // OSSL_ENCODER_to_data allocated this buffer for the caller. It may hold a private key in plain
  // PEM, so it is cleared before being freed.
  OPENSSL_clear_free(data, len);
  return true;
}

// Notes go to stdout, unless the command writes its data there.
FILE* notes(std::initializer_list<const char*> outputs) {
  // With "sign key.pem msg -" the signature goes to stdout and the note to stderr, so a pipe
  // receives the signature bytes alone.
  for (const char* o : outputs)
    if (is_stdio(o)) return stderr;
  return stdout;
}

// SLH-DSA's small sets take seconds to sign: say so while it runs, on a
// terminal only.
struct SlowSignNote {
  bool shown = false;
  explicit SlowSignNote(const std::string& name) {
    // "SLH-DSA-SHAKE-128s" passes the name tests and "SLH-DSA-SHAKE-128f" does not. The prefix
    // test comes first and returns for an empty name, for which back() would be undefined.
    if (name.rfind("SLH-DSA", 0) != 0 || name.back() != 's' || isatty(STDERR_FILENO) != 1) return;
    std::fprintf(stderr, "signing with %s ...", name.c_str());
    std::fflush(stderr);
    shown = true;
  }
  ~SlowSignNote() {
    // Goes back to the start of the line and erases to its end, so the unfinished progress line
    // leaves nothing on the terminal.
    if (shown) std::fputs("\r\033[K", stderr);
  }
};

// Settles the algorithm, the passphrase and both output paths before generating, then encodes both
// halves in memory and only then writes. A failure up to and including the encoding therefore
// leaves no file behind.
int cmd_genkey(int argc, char** argv) {
  Options o;
  if (int rc = parse("genkey", argc, argv, kPassout | kForce, o)) return rc;
  if (o.pos.size() != 3) return usage_error("genkey", "expected an algorithm and two file names");
  const char *alg = o.pos[0], *priv_path = o.pos[1], *pub_path = o.pos[2];
  if (int rc = distinct_outputs("genkey", priv_path, pub_path)) return rc;
  // Declared before the key and the contexts made from it, so it is destroyed after them: OpenSSL
  // objects must not outlive the library context they belong to. The other commands keep the same
  // order.
  Providers p;
  if (int rc = load_providers(o.provider_dir, p)) return rc;
  ERR_set_mark();
  // The fetch serves only as a test of the name, so that a misspelled algorithm is a usage error
  // (status 2) instead of a failed generation (status 1). The mark drops the error such a fetch
  // leaves.
  KeymgmtPtr km(EVP_KEYMGMT_fetch(p.lib(), alg, kVorn));
  ERR_pop_to_mark();
  if (!km) return usage_error("genkey", "unknown algorithm '%s' (vorn-pqc list names them)", alg);
  Secret pass;
  if (o.has_passout)
    if (int rc = read_passphrase("genkey", "--passout", o.passout, pass)) return rc;
  // Both outputs are checked before anything is written.
  if (int rc = refuse_existing(priv_path, o.force)) return rc;
  if (int rc = refuse_existing(pub_path, o.force)) return rc;

  ossl::PkeyCtxPtr gctx(EVP_PKEY_CTX_new_from_name(p.lib(), alg, kVorn));
  EVP_PKEY* raw = nullptr;
  if (!gctx || EVP_PKEY_keygen_init(gctx.get()) <= 0 || EVP_PKEY_generate(gctx.get(), &raw) <= 0) {
    ERR_print_errors_fp(stderr);
    return failure("%s key generation failed", alg);
  }
  ossl::PkeyPtr key(raw);
  // Messages from here on use the key's own type name, which may differ in case from what the user
  // typed. The pointer belongs to the key and is valid as long as the key is.
  const char* name = EVP_PKEY_get0_type_name(key.get());
  Secret priv_pem, pub_pem;
  if (!encode_key(key.get(), true, o.has_passout ? &pass : nullptr, priv_pem) ||
      !encode_key(key.get(), false, nullptr, pub_pem)) {
    ERR_print_errors_fp(stderr);
    return failure("cannot encode the %s key", name);
  }
  if (int rc = write_out(priv_path, priv_pem.s.data(), priv_pem.s.size(), true, o.force)) return rc;
  if (int rc = write_out(pub_path, pub_pem.s.data(), pub_pem.s.size(), false, o.force)) return rc;
  std::fprintf(notes({priv_path, pub_path}), "%s key pair: private key%s in %s, public key in %s\n", name,
               o.has_passout ? " (encrypted)" : "", is_stdio(priv_path) ? "standard output" : priv_path,
               is_stdio(pub_path) ? "standard output" : pub_path);
  return kExitOk;
}

// A message-signing context on the key, with the context string if given.
ossl::MdCtxPtr signing_ctx(Providers& p, const Key& key, const Options& o, bool sign) {
  ossl::MdCtxPtr md(EVP_MD_CTX_new());
  // The parameter refers to o.context's bytes without copying them. The const_cast is there
  // because the constructor function takes a plain pointer; the init calls just read from it.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_octet_string(OSSL_SIGNATURE_PARAM_CONTEXT_STRING, const_cast<char*>(o.context.data()),
                                        o.context.size()),
      OSSL_PARAM_construct_end()};
  // Without --context no parameter is passed at all, so key types that take no context string
  // still work.
  OSSL_PARAM* use = o.has_context ? params : nullptr;
  // No digest name is passed: the message itself goes to the algorithm, and vornprovider is named
  // for the signature.
  const int rc = !md ? 0
                 : sign ? EVP_DigestSignInit_ex(md.get(), nullptr, nullptr, p.lib(), kVorn, key.pkey.get(), use)
                        : EVP_DigestVerifyInit_ex(md.get(), nullptr, nullptr, p.lib(), kVorn, key.pkey.get(), use);
  // A null result is the sole sign of failure. OpenSSL's errors stay in the queue for the caller
  // to print.
  if (rc != 1) md.reset();
  return md;
}

// Opens the key, reads the message, then signs in two calls of EVP_DigestSign on one context: the
// first with a null buffer for the size, the second for the signature. The output path is checked
// in between, so a user does not wait for a slow signature that could not be stored.
int cmd_sign(int argc, char** argv) {
  Options o;
  if (int rc = parse("sign", argc, argv, kContext | kPassin | kForce, o)) return rc;
  if (o.pos.size() != 3) return usage_error("sign", "expected a key, a message and a signature file");
  const char *key_path = o.pos[0], *msg_path = o.pos[1], *sig_path = o.pos[2];
  // A passphrase from "stdin" counts as a third input. "sign - msg out.sig --passin stdin" is
  // refused, because key and passphrase would compete for the same stream.
  if (int rc = one_stdin("sign", {key_path, msg_path, o.passin == "stdin" ? kStdio : nullptr})) return rc;
  Providers p;
  Key key;
  if (int rc = open_key("sign", o, key_path, true, Kind::kSignature, "sign", p, key)) return rc;
  Secret msg;  // the message may be as private as the key
  if (!read_all(msg_path, msg)) return cannot_read(msg_path);
  if (int rc = refuse_existing(sig_path, o.force)) return rc;
  ossl::MdCtxPtr md = signing_ctx(p, key, o, true);
  const auto* m = reinterpret_cast<const unsigned char*>(msg.s.data());
  size_t siglen = 0;
  if (!md || EVP_DigestSign(md.get(), nullptr, &siglen, m, msg.s.size()) != 1) {
    ERR_print_errors_fp(stderr);
    return failure("cannot sign with %s%s", key.name.c_str(), o.has_context ? " and this context" : "");
  }
  // siglen is the buffer's size going into the second call and the signature's true length coming
  // out. That may be smaller, so the write and the note below use siglen and not sig.size().
  std::vector<unsigned char> sig(siglen);
  {
    // Lives in a block of its own so that the progress line is erased before write_out or the
    // final note prints anything.
    SlowSignNote note(key.name);
    if (EVP_DigestSign(md.get(), sig.data(), &siglen, m, msg.s.size()) != 1) {
      ERR_print_errors_fp(stderr);
      return o.has_context ? failure("%s signing with a context string failed (composites take none)", key.name.c_str())
                           : failure("%s signing failed", key.name.c_str());
    }
  }
  if (int rc = write_out(sig_path, sig.data(), siglen, false, o.force)) return rc;
  std::fprintf(notes({sig_path}), "%s signature of %zu bytes written to %s\n", key.name.c_str(), siglen,
               is_stdio(sig_path) ? "standard output" : sig_path);
  return kExitOk;
}

// Prints the verdict on stdout and returns it as the status too: 0 for a valid signature, 1 for an
// invalid one. Status 1 also covers unreadable files and unusable keys, which are explained on
// stderr instead.
int cmd_verify(int argc, char** argv) {
  Options o;
  if (int rc = parse("verify", argc, argv, kContext, o)) return rc;
  if (o.pos.size() != 3) return usage_error("verify", "expected a key, a message and a signature file");
  const char *key_path = o.pos[0], *msg_path = o.pos[1], *sig_path = o.pos[2];
  // There is no passphrase to count here, since verify does not accept --passin; the signature
  // file takes that place as the third input.
  if (int rc = one_stdin("verify", {key_path, msg_path, sig_path})) return rc;
  Providers p;
  Key key;
  if (int rc = open_key("verify", o, key_path, false, Kind::kSignature, "verify", p, key)) return rc;
  Secret msg, sig;
  if (!read_all(msg_path, msg)) return cannot_read(msg_path);
  if (!read_all(sig_path, sig)) return cannot_read(sig_path);
  ossl::MdCtxPtr md = signing_ctx(p, key, o, false);
  if (!md) {
    ERR_print_errors_fp(stderr);
    return failure("cannot verify with %s%s", key.name.c_str(), o.has_context ? " and this context" : "");
  }
  // Only 1 means valid. 0 and negative results both end as FAILED, so a malformed signature or one
  // made under another context is reported like a forged one, and the errors it left in the queue
  // are dropped.
  const int rc = EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(sig.s.data()), sig.s.size(),
                                  reinterpret_cast<const unsigned char*>(msg.s.data()), msg.s.size());
  ERR_clear_error();
  if (rc != 1) {
    std::printf("%s signature: verification FAILED\n", key.name.c_str());
    return kExitFailed;
  }
  std::printf("%s signature: OK\n", key.name.c_str());
  return kExitOk;
}

// Its one input is the public key, so no check for a shared standard input is needed. Both output
// paths are checked before encapsulating, so an existing file is reported before any secret has
// been made.
int cmd_encap(int argc, char** argv) {
  Options o;
  if (int rc = parse("encap", argc, argv, kForce, o)) return rc;
  if (o.pos.size() != 3) return usage_error("encap", "expected a public key and two output files");
  const char *key_path = o.pos[0], *ct_path = o.pos[1], *ss_path = o.pos[2];
  if (int rc = distinct_outputs("encap", ct_path, ss_path)) return rc;
  Providers p;
  Key key;
  if (int rc = open_key("encap", o, key_path, false, Kind::kKem, "encapsulate", p, key)) return rc;
  if (int rc = refuse_existing(ct_path, o.force)) return rc;
  if (int rc = refuse_existing(ss_path, o.force)) return rc;
  ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(p.lib(), key.pkey.get(), kVorn));
  size_t ctlen = 0, sslen = 0;
  // With null output buffers the call only reports the two sizes. The second call below does the
  // encapsulation, taking the sizes as capacities and returning the lengths written.
  if (!ctx || EVP_PKEY_encapsulate_init(ctx.get(), nullptr) <= 0 ||
      EVP_PKEY_encapsulate(ctx.get(), nullptr, &ctlen, nullptr, &sslen) <= 0)
    return file_failure(shown(key_path), "encapsulation failed: the public key was rejected");
  std::vector<unsigned char> ct(ctlen);
  ossl::SecureBytes ss(sslen);
  if (EVP_PKEY_encapsulate(ctx.get(), ct.data(), &ctlen, ss.data(), &sslen) <= 0)
    return file_failure(shown(key_path), "encapsulation failed: the public key was rejected");
  if (int rc = write_out(ct_path, ct.data(), ctlen, false, o.force)) return rc;
  // The shared secret is written with secret set and so gets mode 0600; the ciphertext above is
  // meant to be sent on and gets the ordinary mode.
  if (int rc = write_out(ss_path, ss.data(), sslen, true, o.force)) return rc;
  std::fprintf(notes({ct_path, ss_path}), "%s: %zu-byte ciphertext in %s, %zu-byte shared secret in %s\n",
               key.name.c_str(), ctlen, is_stdio(ct_path) ? "standard output" : ct_path, sslen,
               is_stdio(ss_path) ? "standard output" : ss_path);
  return kExitOk;
}

// Works in two stages: a size query on an encapsulation context gives the expected ciphertext
// length and the secret's size, then a second context does the decapsulation. The ciphertext is
// held in a Secret like the other inputs because that is what read_all fills.
int cmd_decap(int argc, char** argv) {
  Options o;
  if (int rc = parse("decap", argc, argv, kPassin | kForce, o)) return rc;
  if (o.pos.size() != 3) return usage_error("decap", "expected a private key, a ciphertext and an output file");
  const char *key_path = o.pos[0], *ct_path = o.pos[1], *ss_path = o.pos[2];
  if (int rc = one_stdin("decap", {key_path, ct_path, o.passin == "stdin" ? kStdio : nullptr})) return rc;
  Providers p;
  Key key;
  if (int rc = open_key("decap", o, key_path, true, Kind::kKem, "decapsulate", p, key)) return rc;
  Secret ct;
  if (!read_all(ct_path, ct)) return cannot_read(ct_path);
  if (int rc = refuse_existing(ss_path, o.force)) return rc;
  // The ciphertext's size, from the key's own encapsulation.
  size_t want = 0, sslen = 0;
  {
    ossl::PkeyCtxPtr ectx(EVP_PKEY_CTX_new_from_pkey(p.lib(), key.pkey.get(), kVorn));
    // Null outputs again ask for sizes only, so nothing is encapsulated. sslen is kept beyond this
    // block as the size of the secret's buffer.
    if (!ectx || EVP_PKEY_encapsulate_init(ectx.get(), nullptr) <= 0 ||
        EVP_PKEY_encapsulate(ectx.get(), nullptr, &want, nullptr, &sslen) <= 0)
      return file_failure(shown(key_path), "decapsulation failed: the private key was rejected");
  }
  // Catches a wrong or truncated file with a clear message. For an ML-KEM-768 key, whose
  // ciphertexts have 1088 bytes, a file of 1087 stops here.
  if (ct.s.size() != want) {
    char why[128];
    std::snprintf(why, sizeof why, "%zu bytes, not the %zu of a %s ciphertext", ct.s.size(), want, key.name.c_str());
    return file_failure(shown(ct_path), why);
  }
  ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(p.lib(), key.pkey.get(), kVorn));
  ossl::SecureBytes ss(sslen);
  const auto* c = reinterpret_cast<const unsigned char*>(ct.s.data());
  // Failures here are ciphertexts or keys the module refuses outright. An altered ML-KEM
  // ciphertext of the right length does not come this way: it yields a different secret and exit
  // status 0, so success does not prove that both sides agree.
  if (!ctx || EVP_PKEY_decapsulate_init(ctx.get(), nullptr) <= 0 ||
      EVP_PKEY_decapsulate(ctx.get(), ss.data(), &sslen, c, ct.s.size()) <= 0) {
    ERR_print_errors_fp(stderr);
    return file_failure(shown(ct_path), "decapsulation failed (a ciphertext this key refuses)");
  }
  if (int rc = write_out(ss_path, ss.data(), sslen, true, o.force)) return rc;
  std::fprintf(notes({ss_path}), "%s: shared secret in %s\n", key.name.c_str(),
               is_stdio(ss_path) ? "standard output" : ss_path);
  return kExitOk;
}

// Expands to string literals that the compiler joins to the usage text before it. The leading
// newline makes the blank line between the two parts.
#define VORN_KEY_FILES_NOTE                                                                  \
  "\n"                                                                                      \
  "Files are read and written through OpenSSL with vornprovider loaded, in the forms the\n"  \
  "openssl command line uses. '-' is standard input or output. An existing output file\n"    \
  "is kept unless --force is given. --provider-dir DIR: where vornprovider.so is (else\n"    \
  "$OPENSSL_MODULES, else beside the tool).\n"
// Appended just for genkey, sign and decap, the commands whose allow mask has a passphrase option.
#define VORN_PASS_NOTE                                                                       \
  "Passphrase sources, as openssl's: pass:TEXT, env:VAR, file:PATH, fd:N, stdin.\n"

// Each of these lines defines a static object whose constructor adds the command to extra_commands
// before main runs, in the order they stand here. The variable's name is built from the line
// number, so two registrations cannot share a line.
VORN_TOOL_COMMAND_USAGE("genkey", "new key pair as PEM files (genkey <alg> <priv.pem> <pub.pem>)",
                        "usage: vorn-pqc genkey <algorithm> <private.pem> <public.pem> [--passout SRC] [--force]\n"
                        "\n"
                        "Generates a key pair of any of vornprovider's 40 types and writes the private\n"
                        "key as PKCS#8 PEM (readable by its owner only; encrypted with AES-256-CBC\n"
                        "under a PBKDF2 key with --passout) and the public key as SubjectPublicKeyInfo\n"
                        "PEM. Names as `vorn-pqc list` shows them, in any case: ML-KEM-768,\n"
                        "x25519_mlkem768, X25519MLKEM768, ML-DSA-65, p256_mldsa44, rsa3072_mldsa65,\n"
                        "SLH-DSA-SHAKE-128f ...\n" VORN_KEY_FILES_NOTE VORN_PASS_NOTE,
                        cmd_genkey);
// The options named in the text repeat by hand the mask cmd_sign gives to parse; a change to one
// needs the same change in the other.
VORN_TOOL_COMMAND_USAGE("sign", "sign a file with a signature key (ML-DSA, composite, SLH-DSA)",
                        "usage: vorn-pqc sign <private.pem> <message> <signature> [--context <text>]\n"
                        "                     [--passin SRC] [--force]\n"
                        "\n"
                        "Signs the message file (pure mode) and writes the signature to a binary\n"
                        "file. --context: a context string of up to 255 bytes. --passin: the\n"
                        "passphrase of an encrypted key. SLH-DSA's small sets take seconds; a\n"
                        "progress line shows on a terminal meanwhile.\n" VORN_KEY_FILES_NOTE VORN_PASS_NOTE,
                        cmd_sign);
// The passphrase note is left out because an encrypted private key is refused here with advice to
// give the public key file.
VORN_TOOL_COMMAND_USAGE("verify", "verify a signature with a PEM public key",
                        "usage: vorn-pqc verify <public.pem> <message> <signature> [--context <text>]\n"
                        "\n"
                        "Verifies a signature of the message file; prints OK or FAILED. A signature\n"
                        "that does not verify exits with 1. A private key file serves as the key\n"
                        "too.\n" VORN_KEY_FILES_NOTE,
                        cmd_verify);
VORN_TOOL_COMMAND_USAGE("encap", "KEM encapsulation to a PEM public key (ML-KEM, hybrids)",
                        "usage: vorn-pqc encap <public.pem> <ciphertext> <shared-secret> [--force]\n"
                        "\n"
                        "Encapsulates to a KEM public key (pure ML-KEM or a hybrid): writes the\n"
                        "ciphertext and the shared secret (readable by its owner only) to binary\n"
                        "files. A private key file serves as the key too.\n" VORN_KEY_FILES_NOTE,
                        cmd_encap);
// The remark on implicit rejection matters to scripts: they cannot take exit status 0 as proof
// that the ciphertext arrived unaltered.
VORN_TOOL_COMMAND_USAGE("decap", "KEM decapsulation with a PEM private key",
                        "usage: vorn-pqc decap <private.pem> <ciphertext> <shared-secret> [--passin SRC]\n"
                        "                      [--force]\n"
                        "\n"
                        "Decapsulates a ciphertext with a KEM private key and writes the shared\n"
                        "secret. An altered ML-KEM ciphertext gives a different secret, not an error\n"
                        "(implicit rejection).\n" VORN_KEY_FILES_NOTE VORN_PASS_NOTE,
                        cmd_decap);

}  // namespace
}  // namespace vorn::tools
