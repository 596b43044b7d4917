#pragma once
// The KEM family's view of the ML-KEM engine builds: one table of entry
// points per level and backend, chosen on every call from the CPU.
#include <cstddef>
#include <cstdint>
#include <span>

#include "mlkem/params.h"
#include "platform/services.h"

namespace vorn::api {

struct KemEngine {
  int (*keypair_derand)(uint8_t* pk, uint8_t* sk, const uint8_t* seed);
  int (*keypair)(uint8_t* pk, uint8_t* sk);
  int (*enc_derand)(uint8_t* c, uint8_t* ss, const uint8_t* pk, const uint8_t* coins);
  int (*enc)(uint8_t* c, uint8_t* ss, const uint8_t* pk);
  int (*dec)(uint8_t* ss, const uint8_t* c, const uint8_t* sk);
  int (*check_pk)(const uint8_t* pk);  // FIPS 203 modulus check
  int (*check_sk)(const uint8_t* sk);  // FIPS 203 hash check
  // Expanded keys: expanded_bytes() bytes, 32-byte aligned; the same layout
  // for every backend of a level.
  size_t (*expanded_bytes)();
  int (*expand_pk)(void* e, const uint8_t* pk);
  int (*expand_sk)(void* e, const uint8_t* sk);
  // keypair_derand that also fills e with the new key's expanded form.
  int (*keypair_expanded_derand)(uint8_t* pk, uint8_t* sk, const uint8_t* seed, void* e);
  int (*enc_expanded)(uint8_t* c, uint8_t* ss, const void* e);
  int (*enc_expanded_derand)(uint8_t* c, uint8_t* ss, const void* e, const uint8_t* coins);
  int (*dec_expanded)(uint8_t* ss, const uint8_t* c, const void* e);
};

// The three parameter sets, in level order: what every build's level[i] is.
struct KemLevel {
  const char* name;  // "ML-KEM-768"
  int level;         // 1, 3, 5
  int k;
  size_t pk_bytes, sk_bytes, ct_bytes;
};
template <class P>
constexpr KemLevel kem_level(const char* name) {
  return {name, P::level, P::k, P::public_key_bytes, P::secret_key_bytes, P::ciphertext_bytes};
}
inline constexpr KemLevel kKemLevels[3] = {kem_level<mlkem::MlKem512>("ML-KEM-512"),
                                           kem_level<mlkem::MlKem768>("ML-KEM-768"),
                                           kem_level<mlkem::MlKem1024>("ML-KEM-1024")};

// One build of the engine: a backend's entry points for the three levels.
struct KemBuild {
  platform::Backend backend;
  KemEngine level[3];
};

// Every build this library carries, the portable one first. A build other
// than the portable one runs only where platform::cpu_backend() names it.
std::span<const KemBuild> kem_builds() noexcept;

// The build for `level` (1, 3 or 5) on this CPU, or nullptr for any other
// level. Asks the platform's backend rule (platform::backend, which
// mlk_cpu_has_extension reports) each time; the forced-portable setting is
// read on every call, so forcing the portable build takes effect at once.
const KemEngine* kem_engine(int level) noexcept;

}  // namespace vorn::api
