#include <sys/auxv.h>

#include <atomic>
#include <cstdio>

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

// Word 0: initialised; word 1: unassigned extension; word 2: Advanced SIMD.
// Every first call computes the same values, so relaxed atomics suffice.
std::atomic<uint32_t> cpu_ext_data[3];

}  // namespace

extern "C" {

VORN_API void mlk_cpu_init(void) {
  if (cpu_ext_data[0].load(std::memory_order_acquire) != 0) return;
  cpu_ext_data[2].store(vorn::platform::cpu_has_neon() ? 1 : 0, std::memory_order_relaxed);
  cpu_ext_data[0].store(1, std::memory_order_release);
}

VORN_API int mlk_cpu_has_extension(unsigned ext) {
  if (cpu_ext_data[0].load(std::memory_order_acquire) == 0) mlk_cpu_init();
  if (ext == 1 || ext == 2) return static_cast<int>(cpu_ext_data[ext].load(std::memory_order_relaxed));
  return 0;
}

VORN_API const char* mlk_cpu_get_os(void) { return "Linux"; }
VORN_API const char* mlk_cpu_get_arch(void) { return vorn::platform::cpu_arch_label(); }

VORN_API void mlk_cpu_print_info(void) {
  if (cpu_ext_data[0].load(std::memory_order_acquire) == 0) mlk_cpu_init();
  bool neon = cpu_ext_data[2].load(std::memory_order_relaxed) != 0;
  std::printf("\n");
  std::printf("╔══════════════════════════════════════════════════════════════╗\n");
  std::printf("║          VORN ML-KEM Runtime System Information             ║\n");
  std::printf("╚══════════════════════════════════════════════════════════════╝\n");
  std::printf("OS:                   %s\n", mlk_cpu_get_os());
  std::printf("Architecture:         %s\n", mlk_cpu_get_arch());
  std::printf("NEON Detected:        %s\n", neon ? "YES" : "NO");
#if defined(__aarch64__)
  std::printf("NEON Variant Built:   YES\n");
#else
  std::printf("NEON Variant Built:   NO\n");  // only AArch64 builds carry it
#endif
  std::printf("Active Implementation: %s\n", neon ? "NEON Optimized" : "Reference (Portable C)");
  std::printf("══════════════════════════════════════════════════════════════\n\n");
}

VORN_API void mld_cpu_init(void) {}
VORN_API int mld_cpu_has_extension(unsigned) { return 0; }
VORN_API const char* mld_cpu_get_os(void) { return "Linux"; }
VORN_API const char* mld_cpu_get_arch(void) { return vorn::platform::cpu_arch_label(); }
VORN_API void mld_cpu_print_info(void) { std::printf("Runtime dispatch disabled (static build)\n"); }

}  // extern "C"
