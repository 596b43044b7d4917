// Four Keccak-f[1600] states at once: the generic copy of the vector body
// (keccak_x4_body.h) and the run-time choice between the copies. The
// compiler maps the generic copy to pairs of SSE2 or NEON registers, or to
// scalar code.
#include "hash/keccak_x4.h"

#include <atomic>

#include "platform/services.h"

#if defined(__aarch64__)
#include "hash/aarch64/keccak_neon.h"
#endif

#if defined(__GNUC__)
#include "hash/keccak_x4_body.h"
#endif

namespace vorn::hash {

#if defined(__GNUC__)

void keccak_f1600_x4_generic(uint64_t s[100]) noexcept { permute4(s); }

#else  // no vector types: the states one after the other

void keccak_f1600_x4_generic(uint64_t s[100]) noexcept {
  for (int i = 0; i < 4; i++) keccak_f1600_portable(s + 25 * i);
}

#endif

#if defined(__x86_64__)

namespace {

using X4Fn = void (*)(uint64_t*) noexcept;

// Null until the first call; every thread resolves the same copy, so a
// relaxed race between first calls stores one value twice.
std::atomic<X4Fn> g_vector_copy{nullptr};

X4Fn resolve_vector_copy() noexcept {
  X4Fn f = g_vector_copy.load(std::memory_order_relaxed);
  if (f == nullptr) {
    f = platform::cpu_has_avx512() ? keccak_f1600_x4_avx512 : keccak_f1600_x4_avx2;
    g_vector_copy.store(f, std::memory_order_relaxed);
  }
  return f;
}

}  // namespace

void keccak_f1600_x4_vector(uint64_t s[100]) noexcept { resolve_vector_copy()(s); }

#endif

#if defined(__aarch64__)

void keccak_f1600_x4_sha3(uint64_t s[100]) noexcept {
  vorn_keccak_f1600_x2_sha3(s, kKeccakRoundConstants);
  vorn_keccak_f1600_x2_sha3(s + 50, kKeccakRoundConstants);
}

#endif

// On AVX2 processors about half the time of four single permutations, on
// AVX-512 a third; on AArch64 with the SHA-3 instructions about a third of
// four scalar permutations. The generic copy runs while the portable
// builds are forced.
void keccak_f1600_x4(uint64_t s[100]) noexcept {
#if defined(__x86_64__)
  if (platform::use_avx2()) {
    resolve_vector_copy()(s);
    return;
  }
#elif defined(__aarch64__)
  if (platform::use_sha3()) {
    keccak_f1600_x4_sha3(s);
    return;
  }
#endif
  keccak_f1600_x4_generic(s);
}

const char* keccak_f1600_x4_copy() noexcept {
#if defined(__x86_64__)
  if (platform::use_avx2()) return resolve_vector_copy() == keccak_f1600_x4_avx512 ? "AVX-512" : "AVX2";
#elif defined(__aarch64__)
  if (platform::use_sha3()) return "SHA-3";
#endif
  return "generic";
}

bool keccak_x4_pays() noexcept {
#if defined(__x86_64__)
  return platform::use_avx2() != 0;
#elif defined(__aarch64__)
  return platform::use_sha3() != 0;
#else
  return false;
#endif
}

}  // namespace vorn::hash
