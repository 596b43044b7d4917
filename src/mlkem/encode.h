#pragma once
// Bit packing (ByteEncode_d / ByteDecode_d of FIPS 203) and the scalar
// compression maps. Every formula is exact for canonical input in [0, q)
// and uses neither division nor a branch, so secret coefficients can pass.
#include <cstddef>
#include <cstdint>

#include "mlkem/params.h"

namespace vorn::mlkem {

// Packs n values of D bits each, least significant bit first. The loops
// depend on D and n only.
template <int D>
inline void pack_bits(uint8_t* out, const uint16_t* v, int n) {
  static_assert(D >= 1 && D <= 12);
  uint64_t acc = 0;
  int bits = 0;
  size_t o = 0;
  for (int i = 0; i < n; i++) {
    acc |= static_cast<uint64_t>(v[i] & ((1u << D) - 1)) << bits;
    bits += D;
    while (bits >= 8) {
      out[o++] = static_cast<uint8_t>(acc);
      acc >>= 8;
      bits -= 8;
    }
  }
}

template <int D>
inline void unpack_bits(uint16_t* v, const uint8_t* in, int n) {
  static_assert(D >= 1 && D <= 12);
  uint64_t acc = 0;
  int bits = 0;
  size_t o = 0;
  for (int i = 0; i < n; i++) {
    while (bits < D) {
      acc |= static_cast<uint64_t>(in[o++]) << bits;
      bits += 8;
    }
    v[i] = static_cast<uint16_t>(acc & ((1u << D) - 1));
    acc >>= D;
    bits -= D;
  }
}

// round(2^d * u / q) mod 2^d for u in [0, q). The 32-bit forms rely on the
// wrap-around of the sum to perform the final reduction mod 2^d.
template <int D>
constexpr uint16_t compress(uint32_t u) {
  if constexpr (D == 1) {
    return static_cast<uint16_t>((u * 1290168u + (1u << 30)) >> 31);
  } else if constexpr (D == 4) {
    return static_cast<uint16_t>(((u * 1290160u + (1u << 27)) >> 28) & 15u);
  } else if constexpr (D == 5) {
    return static_cast<uint16_t>(((u * 1290176u + (1u << 26)) >> 27) & 31u);
  } else if constexpr (D == 10) {
    return static_cast<uint16_t>(((static_cast<uint64_t>(u) * 2642263040ull + (1ull << 32)) >> 33) & 1023u);
  } else {
    static_assert(D == 11, "unsupported compression width");
    return static_cast<uint16_t>(((static_cast<uint64_t>(u) * 5284526080ull + (1ull << 32)) >> 33) & 2047u);
  }
}

// round(q * y / 2^d), in [0, q).
template <int D>
constexpr int16_t decompress(uint32_t y) {
  return static_cast<int16_t>((y * kQ + (1u << (D - 1))) >> D);
}

inline uint32_t load32_le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t load24_le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

}  // namespace vorn::mlkem
