#include <stdlib.h>
#include <sys/auxv.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "platform/services.h"
#include "vorn/platform.h"

namespace vorn::platform {

int cpu_has_neon() noexcept {
#if defined(__aarch64__)
  return (getauxval(AT_HWCAP) & (1ul << 1)) ? 1 : 0;  // HWCAP_ASIMD
#else
  return 0;
#endif
}

#if defined(__aarch64__)
namespace {

// The AT_HWCAP bits of the Linux arm64 ABI; older headers lack some of them.
constexpr unsigned long kHwcapSha2 = 1ul << 6;
constexpr unsigned long kHwcapSha3 = 1ul << 17;
constexpr unsigned long kHwcapSha512 = 1ul << 21;

// -1: not yet known. Every first call computes the same value, so relaxed
// atomics suffice.
int cached_hwcap(std::atomic<int>& slot, unsigned long bit) noexcept {
  int v = slot.load(std::memory_order_relaxed);
  if (v < 0) {
    v = (getauxval(AT_HWCAP) & bit) ? 1 : 0;
    slot.store(v, std::memory_order_relaxed);
  }
  return v;
}

std::atomic<int> g_sha2{-1}, g_sha512{-1}, g_sha3{-1};

}  // namespace

int cpu_has_sha2() noexcept { return cached_hwcap(g_sha2, kHwcapSha2); }
int cpu_has_sha512() noexcept { return cached_hwcap(g_sha512, kHwcapSha512); }
int cpu_has_sha3() noexcept { return cached_hwcap(g_sha3, kHwcapSha3); }
#else
int cpu_has_sha2() noexcept { return 0; }
int cpu_has_sha512() noexcept { return 0; }
int cpu_has_sha3() noexcept { return 0; }
#endif

namespace {

#if defined(__x86_64__)
// AVX2 is usable when the processor has it and the kernel saves the YMM
// registers (OSXSAVE set and XCR0 enabling the SSE and AVX state).
int detect_avx2() noexcept {
  unsigned a, b, c, d;
  if (__get_cpuid_max(0, nullptr) < 7) return 0;
  __cpuid(1, a, b, c, d);
  const bool osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
  if (!osxsave || !avx) return 0;
  unsigned xcr0_lo, xcr0_hi;
  __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
  if ((xcr0_lo & 6u) != 6u) return 0;
  __cpuid_count(7, 0, a, b, c, d);
  return (b >> 5) & 1;
}

// AVX-512F with VL (the 256-bit forms of its instructions) is usable when
// the processor has both and the kernel saves the whole AVX-512 state: XCR0
// bits 1, 2 (SSE, AVX), 5, 6 and 7 (opmask, upper halves of ZMM0-15,
// ZMM16-31). Valgrind's synthetic cpuid reports no AVX-512, so under it the
// AVX2 copies run.
int detect_avx512() noexcept {
  if (!detect_avx2()) return 0;
  unsigned a, b, c, d;
  __cpuid_count(7, 0, a, b, c, d);
  const bool f = (b >> 16) & 1, vl = (b >> 31) & 1;
  if (!f || !vl) return 0;
  unsigned xcr0_lo, xcr0_hi;
  __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
  return (xcr0_lo & 0xe6u) == 0xe6u ? 1 : 0;
}
#else
int detect_avx2() noexcept { return 0; }
int detect_avx512() noexcept { return 0; }
#endif

// -1: not yet known. Every first call computes the same value.
std::atomic<int> g_avx2{-1};
std::atomic<int> g_avx512{-1};
std::atomic<int> g_force_portable{-1};

// VORN_FORCE_PORTABLE set to anything but "" or "0" selects the portable
// builds. secure_getenv: a set-user-ID program does not take it from its
// caller.
int env_force_portable() noexcept {
  const char* v = secure_getenv("VORN_FORCE_PORTABLE");
  return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0 ? 1 : 0;
}

}  // namespace

int cpu_has_avx2() noexcept {
  int v = g_avx2.load(std::memory_order_relaxed);
  if (v < 0) {
    v = detect_avx2();
    g_avx2.store(v, std::memory_order_relaxed);
  }
  return v;
}

int cpu_has_avx512() noexcept {
  int v = g_avx512.load(std::memory_order_relaxed);
  if (v < 0) {
    v = detect_avx512();
    g_avx512.store(v, std::memory_order_relaxed);
  }
  return v;
}

int force_portable() noexcept {
  int v = g_force_portable.load(std::memory_order_relaxed);
  if (v < 0) {
    int expected = -1;
    v = env_force_portable();
    // A setting made through vorn_cpu_force_portable meanwhile wins.
    if (!g_force_portable.compare_exchange_strong(expected, v, std::memory_order_relaxed)) v = expected;
  }
  return v;
}

int set_force_portable(int on) noexcept {
  const int old = force_portable();
  g_force_portable.store(on != 0 ? 1 : 0, std::memory_order_relaxed);
  return old;
}

namespace {
std::atomic<int> g_cpu_backend{-1};
}  // namespace

Backend cpu_backend() noexcept {
  int v = g_cpu_backend.load(std::memory_order_relaxed);
  if (v < 0) {
    Backend b = Backend::kPortable;
#if defined(__x86_64__)
    if (cpu_has_avx2()) b = Backend::kAvx2;
#elif defined(__aarch64__)
    if (cpu_has_neon()) b = Backend::kNeon;
#endif
    v = static_cast<int>(b);
    g_cpu_backend.store(v, std::memory_order_relaxed);
  }
  return static_cast<Backend>(v);
}

Backend backend() noexcept { return force_portable() ? Backend::kPortable : cpu_backend(); }

const char* backend_name(Backend b) noexcept {
  switch (b) {
    case Backend::kAvx2: return "AVX2";
    case Backend::kNeon: return "NEON";
    case Backend::kPortable: break;
  }
  return "portable";
}

int use_avx2() noexcept { return backend() == Backend::kAvx2 ? 1 : 0; }
int use_sha3() noexcept { return backend() == Backend::kNeon && cpu_has_sha3() ? 1 : 0; }

const char* architecture_name() noexcept {
#if defined(__aarch64__)
  return "aarch64";
#elif defined(__x86_64__)
  return "x86_64";
#elif defined(__i386__)
  return "i386";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv)
  return "riscv64";
#else
  return "unknown";
#endif
}

const char* cpu_arch_label() noexcept {
#if defined(__aarch64__)
  return "ARM64";
#else
  return architecture_name();
#endif
}

}  // namespace vorn::platform

namespace {

// Word 0: initialised; word 1: AVX2; word 2: Advanced SIMD; each set when
// the platform's backend rule picks that build on this processor.
// Every first call computes the same values, so relaxed atomics suffice.
std::atomic<uint32_t> cpu_ext_data[3];

void fill_cpu_ext_data() {
  if (cpu_ext_data[0].load(std::memory_order_acquire) != 0) return;
  const vorn::platform::Backend b = vorn::platform::cpu_backend();
  cpu_ext_data[1].store(b == vorn::platform::Backend::kAvx2 ? 1 : 0, std::memory_order_relaxed);
  cpu_ext_data[2].store(b == vorn::platform::Backend::kNeon ? 1 : 0, std::memory_order_relaxed);
  cpu_ext_data[0].store(1, std::memory_order_release);
}

// Both lattice families ask this: extension 1 is the AVX2 build, 2 the
// NEON build. A forced portable build hides every extension.
int has_extension(unsigned ext) {
  fill_cpu_ext_data();
  if ((ext == 1 || ext == 2) && !vorn::platform::force_portable())
    return static_cast<int>(cpu_ext_data[ext].load(std::memory_order_relaxed));
  return 0;
}

const char* active_build_text() {
  switch (vorn::platform::backend()) {
    case vorn::platform::Backend::kAvx2: return "AVX2 Optimized";
    case vorn::platform::Backend::kNeon: return "NEON Optimized";
    case vorn::platform::Backend::kPortable: break;
  }
  return "Reference (Portable C)";
}

}  // namespace

extern "C" {

VORN_API void mlk_cpu_init(void) { fill_cpu_ext_data(); }

VORN_API int mlk_cpu_has_extension(unsigned ext) { return has_extension(ext); }

VORN_API const char* mlk_cpu_get_os(void) { return "Linux"; }
VORN_API const char* mlk_cpu_get_arch(void) { return vorn::platform::cpu_arch_label(); }

VORN_API void mlk_cpu_print_info(void) {
  fill_cpu_ext_data();
  const bool neon = vorn::platform::cpu_has_neon() != 0;
  const bool avx2 = vorn::platform::cpu_has_avx2() != 0;
  const bool forced = vorn::platform::force_portable() != 0;
  std::printf("\n");
  std::printf("╔══════════════════════════════════════════════════════════════╗\n");
  std::printf("║          VORN ML-KEM Runtime System Information             ║\n");
  std::printf("╚══════════════════════════════════════════════════════════════╝\n");
  std::printf("OS:                   %s\n", mlk_cpu_get_os());
  std::printf("Architecture:         %s\n", mlk_cpu_get_arch());
#if defined(__x86_64__)
  std::printf("AVX2 Detected:        %s\n", avx2 ? "YES" : "NO");
  std::printf("AVX2 Variant Built:   YES\n");
  std::printf("AVX-512F/VL Detected: %s\n", vorn::platform::cpu_has_avx512() ? "YES" : "NO");
#else
  (void)avx2;
#endif
  std::printf("NEON Detected:        %s\n", neon ? "YES" : "NO");
#if defined(__aarch64__)
  std::printf("NEON Variant Built:   YES\n");
  std::printf("SHA-3 Instructions:   %s\n", vorn::platform::cpu_has_sha3() ? "YES" : "NO");
#else
  std::printf("NEON Variant Built:   NO\n");  // only AArch64 builds carry it
#endif
  std::printf("Active Implementation: %s%s\n", active_build_text(), forced ? " (forced)" : "");
  std::printf("══════════════════════════════════════════════════════════════\n\n");
}

VORN_API int vorn_cpu_force_portable(int on) { return vorn::platform::set_force_portable(on); }
VORN_API int vorn_cpu_portable_forced(void) { return vorn::platform::force_portable(); }

// The ML-DSA family follows the same rule as the KEM family: its dispatch
// selects the AVX2 build on x86-64 and the NEON build on AArch64.
VORN_API void mld_cpu_init(void) { fill_cpu_ext_data(); }
VORN_API int mld_cpu_has_extension(unsigned ext) { return has_extension(ext); }
VORN_API const char* mld_cpu_get_os(void) { return "Linux"; }
VORN_API const char* mld_cpu_get_arch(void) { return vorn::platform::cpu_arch_label(); }
VORN_API void mld_cpu_print_info(void) {
  const vorn::platform::Backend b = vorn::platform::backend();
  if (b == vorn::platform::Backend::kPortable)
    std::printf("Runtime dispatch: portable build%s\n", vorn::platform::force_portable() ? " (forced)" : "");
  else
    std::printf("Runtime dispatch: %s build\n", vorn::platform::backend_name(b));
}

}  // extern "C"
