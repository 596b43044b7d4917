#pragma once
// The KEM family's view of the ML-KEM engine builds: one table of entry
// points per level and backend, chosen on every call from the CPU.
#include <cstddef>
#include <cstdint>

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

// The build for `level` (1, 3 or 5) on this CPU, or nullptr for any other
// level. Asks the platform's backend rule (platform::backend, which
// mlk_cpu_has_extension reports) each time; the forced-portable setting is
// read on every call, so forcing the portable build takes effect at once.
const KemEngine* kem_engine(int level) noexcept;

}  // namespace vorn::api
