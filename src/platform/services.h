#pragma once
// One implementation of the platform services; services.cpp exports it
// under each family's prefix.
#include <cstddef>
#include <cstdint>

#include "platform/secure.h"
#include "vorn/platform.h"

namespace vorn::platform {

int random_bytes(uint8_t* buf, size_t len) noexcept;
// The start-up test: 32 bytes from `source` (the library's own when NULL)
// must not all be zero.
int random_self_test(VORN_RANDOM_SOURCE source = nullptr, void* arg = nullptr) noexcept;

// Advanced SIMD as the kernel reports it; always 0 off AArch64, where bit 1
// of AT_HWCAP means something else.
int cpu_has_neon() noexcept;
// AVX2 present and enabled by the kernel (cpuid + xgetbv); 0 off x86-64.
int cpu_has_avx2() noexcept;
// AVX-512F and VL present and their state saved by the kernel (cpuid +
// xgetbv); implies cpu_has_avx2. 0 off x86-64 and under valgrind.
int cpu_has_avx512() noexcept;
// The portable builds are forced: VORN_FORCE_PORTABLE in the environment
// (read once) or vorn_cpu_force_portable.
int force_portable() noexcept;
int set_force_portable(int on) noexcept;  // returns the previous setting
// The AVX2 routines may run: present and not forced off.
int use_avx2() noexcept;
const char* architecture_name() noexcept;  // "aarch64", "x86_64", ...
const char* cpu_arch_label() noexcept;     // "ARM64" on AArch64, else the real name

}  // namespace vorn::platform
