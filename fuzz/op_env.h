#pragma once
// What the operation fuzzers share: one library context holding
// vornprovider (compiled in, registered as a built-in provider) beside
// OpenSSL's default provider, the catalogue rows of each kind, one fixed key
// per row made on first use from fixed bytes, an input reader, and the seed
// writer (VORN_FUZZ_WRITE_SEEDS=<dir> makes a target write its seed corpus
// there and exit, instead of fuzzing).
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "ossl/holders.h"

namespace vorn::fuzz {

using Bytes = std::vector<uint8_t>;
using ossl::MdCtxPtr;
using ossl::PkeyCtxPtr;
using ossl::PkeyPtr;
using ossl::SignaturePtr;
using prov::KeyType;
using prov::Kind;
using prov::row_index;

inline constexpr const char* kVorn = "provider=vornprovider";
inline constexpr const char* kDefault = "provider=default";

OSSL_LIB_CTX* lib();

bool is_kem(const KeyType& row);
bool is_sig(const KeyType& row);
// The SLH-DSA sets whose signing and key generation are fast ("f").
bool is_fast_slh(const KeyType& row);
// Rows whose key generation costs no more than a few milliseconds here:
// not RSA, not the small SLH-DSA sets.
bool cheap_keygen(const KeyType& row);
// The catalogue rows a predicate picks, in catalogue order.
std::vector<const KeyType*> rows_where(bool (*pred)(const KeyType&));

// n bytes that depend on the row and the label only.
Bytes fixed_bytes(const KeyType& row, const char* label, size_t n);

// The row's key pair in vornprovider, the same on every run (seeded
// generation where the provider takes a seed, fixed private parts
// otherwise). Made on first use and kept; aborts when it cannot be made.
EVP_PKEY* fixed_key(const KeyType& row);
// The same key pair in OpenSSL's default provider, for the rows it has
// (ML-KEM, ML-DSA, SLH-DSA and the IETF hybrids it reads), else NULL.
EVP_PKEY* default_twin(const KeyType& row);

// Encapsulation to and decapsulation with `key` by the provider that
// `props` picks, with `params` (may be NULL) given to the init call.
struct Encapsulated {
  Bytes ct, ss;
};
std::optional<Encapsulated> encapsulate(EVP_PKEY* key, const char* props, const OSSL_PARAM* params);
std::optional<Bytes> decapsulate(EVP_PKEY* key, const char* props, const Bytes& ct);
// A key of the row with no key material, as the TLS stack makes one for a
// peer's key share (parameter generation with the group name), or NULL.
PkeyPtr empty_kem_key(const KeyType& row, const char* props);

// An octet-string parameter of a key, empty when it has none.
Bytes octets(const EVP_PKEY* key, const char* name);
// A pointer for the bytes that is never NULL, even when they are empty.
const uint8_t* ptr(const Bytes& b);
uint8_t* ptr(Bytes& b);

// A finding: prints what went wrong with which row and aborts, so that
// libFuzzer writes the reproducer.
[[noreturn]] void finding(const KeyType& row, const char* what);

// Reads the fuzzer input front to back; past the end it gives zeros and
// empty byte strings.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  uint8_t u8();
  size_t u16();
  // Up to n bytes, fewer when the input ends first.
  Bytes take(size_t n);
  Bytes rest() { return take(n_); }
  size_t left() const { return n_; }

 private:
  const uint8_t* p_;
  size_t n_;
};

// The writer side of Reader, for the seeds.
struct Seed {
  Bytes b;
  Seed& u8(unsigned v);
  Seed& u16(size_t v);
  Seed& put(const Bytes& v);
  Seed& put(const char* text);
};

// Called from LLVMFuzzerInitialize: when VORN_FUZZ_WRITE_SEEDS is set,
// `write` stores the target's seeds in that directory (through
// write_seed) and the process exits.
void maybe_write_seeds(void (*write)());

}  // namespace vorn::fuzz

// The target's libFuzzer initialisation: writes its seeds when asked.
#define VORN_FUZZ_SEEDS(write)                            \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {   \
    ::vorn::fuzz::maybe_write_seeds(write);                \
    return 0;                                              \
  }

namespace vorn::fuzz {
void write_seed(const std::string& name, const Bytes& content);

}  // namespace vorn::fuzz
