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
// The Armv8 cryptographic extensions as the kernel reports them (AT_HWCAP,
// read once); always 0 off AArch64. SHA-2: SHA256H and friends; SHA-512:
// SHA512H and friends; SHA-3: EOR3, RAX1, XAR and BCAX.
int cpu_has_sha2() noexcept;
int cpu_has_sha512() noexcept;
int cpu_has_sha3() noexcept;
// AVX2 present and enabled by the kernel (cpuid + xgetbv); 0 off x86-64.
int cpu_has_avx2() noexcept;
// AVX-512F and VL present and their state saved by the kernel (cpuid +
// xgetbv); implies cpu_has_avx2. 0 off x86-64 and under valgrind.
int cpu_has_avx512() noexcept;
// The portable builds are forced: VORN_FORCE_PORTABLE in the environment
// (read once) or vorn_cpu_force_portable.
int force_portable() noexcept;
int set_force_portable(int on) noexcept;  // returns the previous setting
// The builds of the lattice engines (ML-KEM, ML-DSA). One rule picks the
// build for both families, at initialisation and on every call:
enum class Backend { kPortable, kAvx2, kNeon };
// the fastest build the processor runs, decided once: AVX2 on x86-64 where
// cpu_has_avx2, NEON on AArch64 where cpu_has_neon, else portable;
Backend cpu_backend() noexcept;
// and that build unless the portable builds are forced (checked each call).
Backend backend() noexcept;
const char* backend_name(Backend b) noexcept;  // "portable", "AVX2", "NEON"
// The AVX2 routines may run: backend() is kAvx2.
int use_avx2() noexcept;
// Keccak with the SHA-3 instructions may run outside the NEON builds (the
// four-way layer): backend() is kNeon and the processor has them.
int use_sha3() noexcept;
const char* architecture_name() noexcept;  // "aarch64", "x86_64", ...
const char* cpu_arch_label() noexcept;     // "ARM64" on AArch64, else the real name

}  // namespace vorn::platform
