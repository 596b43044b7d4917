#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::test {

using Bytes = std::vector<uint8_t>;

Bytes from_hex(std::string_view hex);
std::string to_hex(const uint8_t* p, size_t n);
inline std::string to_hex(const Bytes& b) { return to_hex(b.data(), b.size()); }

// Deterministic pseudo-random bytes for reproducible random-input tests.
Bytes random_bytes(size_t n, uint64_t seed);

}  // namespace vorn::test
