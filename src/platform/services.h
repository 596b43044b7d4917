#pragma once
// One implementation of the platform services; services.cpp exports it
// under each family's prefix.
#include <cstddef>
#include <cstdint>

#include "platform/secure.h"

namespace vorn::platform {

int random_bytes(uint8_t* buf, size_t len) noexcept;
int random_self_test() noexcept;

// Advanced SIMD as the kernel reports it; always 0 off AArch64, where bit 1
// of AT_HWCAP means something else.
int cpu_has_neon() noexcept;
const char* architecture_name() noexcept;  // "aarch64", "x86_64", ...
const char* cpu_arch_label() noexcept;     // "ARM64" on AArch64, else the real name

}  // namespace vorn::platform
