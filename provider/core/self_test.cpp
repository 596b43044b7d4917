// Pairwise-consistency checks of the three library families with fresh
// keys: ML-KEM-768 encapsulation, ML-DSA-65 and SLH-DSA-SHA2-128f signing.
#include "core/self_test.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <memory>

#include "core/holders.h"
#include "vorn/kem.h"
#include "vorn/mldsa.h"
#include "vorn/slhdsa.h"

namespace {

using vorn::prov::FreeWith;
using vorn::prov::SecureBytes;

constexpr unsigned char kMessage[] = {'V', 'O', 'R', 'N', ' ', 's', 'e', 'l', 'f', '-', 't', 'e', 's', 't'};
static_assert(sizeof kMessage == 14);

// Public bytes; no wipe needed.
struct PublicBytes {
  explicit PublicBytes(size_t n) : p(static_cast<unsigned char*>(OPENSSL_zalloc(n))) {}
  std::unique_ptr<unsigned char, vorn::prov::OpensslFree> p;
};

bool kem_cycle() {
  std::unique_ptr<VORN_KEM, FreeWith<VORN_KEM_free>> kem(VORN_KEM_new("ML-KEM-768"));
  if (!kem) return false;
  PublicBytes pk(kem->public_key_size), ct(kem->ciphertext_size);
  SecureBytes sk(kem->secret_key_size), ss1(kem->shared_secret_size), ss2(kem->shared_secret_size);
  if (!pk.p || !ct.p || !sk || !ss1 || !ss2) return false;
  const int level = kem->level;
  return VORN_KEM_keypair_generate(level, pk.p.get(), sk.data()) == 0 &&
         VORN_KEM_encapsulate(level, ct.p.get(), ss1.data(), pk.p.get()) == 0 &&
         VORN_KEM_decapsulate(level, ss2.data(), ct.p.get(), sk.data()) == 0 &&
         CRYPTO_memcmp(ss1.data(), ss2.data(), kem->shared_secret_size) == 0;
}

// The two signature families differ only in names and argument order.
struct MlDsa {
  using Obj = VORN_MLDSA;
  static Obj* make(const char* n) { return VORN_MLDSA_new(n); }
  static void release(Obj* o) { VORN_MLDSA_free(o); }
  static int keypair(const Obj* o, uint8_t* pk, uint8_t* sk) { return VORN_MLDSA_keypair(o, pk, sk); }
  static int sign(const Obj* o, uint8_t* sig, size_t* siglen, const uint8_t* sk) {
    return VORN_MLDSA_sign(o, sig, siglen, kMessage, sizeof kMessage, sk);
  }
  static int verify(const Obj* o, const uint8_t* sig, size_t siglen, const uint8_t* pk) {
    return VORN_MLDSA_verify(o, sig, siglen, kMessage, sizeof kMessage, pk);
  }
};

struct SlhDsa {
  using Obj = VORN_SLHDSA;
  static Obj* make(const char* n) { return VORN_SLHDSA_new(n); }
  static void release(Obj* o) { VORN_SLHDSA_free(o); }
  static int keypair(const Obj* o, uint8_t* pk, uint8_t* sk) { return VORN_SLHDSA_keypair(o, pk, sk); }
  static int sign(const Obj* o, uint8_t* sig, size_t* siglen, const uint8_t* sk) {
    return VORN_SLHDSA_sign(o, sig, siglen, kMessage, sizeof kMessage, sk);
  }
  static int verify(const Obj* o, const uint8_t* sig, size_t siglen, const uint8_t* pk) {
    return VORN_SLHDSA_verify(o, kMessage, sizeof kMessage, sig, siglen, pk);
  }
};

template <class F>
bool signature_cycle(const char* name) {
  std::unique_ptr<typename F::Obj, FreeWith<F::release>> obj(F::make(name));
  if (!obj) return false;
  PublicBytes pk(obj->public_key_size), sig(obj->signature_size);
  SecureBytes sk(obj->secret_key_size);
  if (!pk.p || !sig.p || !sk) return false;
  size_t siglen = obj->signature_size;
  return F::keypair(obj.get(), pk.p.get(), sk.data()) == 0 &&
         F::sign(obj.get(), sig.p.get(), &siglen, sk.data()) == 0 && siglen <= obj->signature_size &&
         F::verify(obj.get(), sig.p.get(), siglen, pk.p.get()) == 0;
}

}  // namespace

extern "C" int vorn_self_test(void*) {
  return kem_cycle() && signature_cycle<MlDsa>("ML-DSA-65") && signature_cycle<SlhDsa>("SLH-DSA-SHA2-128f") ? 1 : 0;
}
