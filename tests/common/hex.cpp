/*
 * Converts between byte vectors and hex text for the tests and generates seeded input bytes;
 * malformed hex throws instead of yielding partial data.
 */
#include "common/hex.h"

#include <stdexcept>

namespace vorn::test {

static int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::invalid_argument("bad hex digit");
}

Bytes from_hex(std::string_view hex) {
  if (hex.size() % 2) throw std::invalid_argument("odd hex length");
  Bytes out(hex.size() / 2);
  // The high digit comes first, so "3a" becomes 3 << 4 | 10 = 0x3a.
  for (size_t i = 0; i < out.size(); i++)
    out[i] = static_cast<uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  return out;
}

std::string to_hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s(2 * n, '0');
  for (size_t i = 0; i < n; i++) {
    s[2 * i] = digits[p[i] >> 4];
    s[2 * i + 1] = digits[p[i] & 15];
  }
  return s;
}

Bytes random_bytes(size_t n, uint64_t seed) {
  // splitmix64: good enough to vary test inputs, and reproducible.
  Bytes out(n);
  uint64_t x = seed;
  for (size_t i = 0; i < n; i += 8) {
    x += 0x9E3779B97F4A7C15ull;
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Each state step supplies eight bytes, low byte first; the second bound trims the last word,
    // so n = 13 takes 8 bytes and then 5.
    for (size_t j = 0; j < 8 && i + j < n; j++) out[i + j] = static_cast<uint8_t>(z >> (8 * j));
  }
  return out;
}

}  // namespace vorn::test
