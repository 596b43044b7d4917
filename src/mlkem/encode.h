#pragma once
// Bit packing (ByteEncode_d / ByteDecode_d of FIPS 203) and the scalar
// compression maps. Every formula is exact for canonical input in [0, q)
// and uses neither division nor a branch, so secret coefficients can pass.
#include <cstddef>
#include <cstdint>

#include "mlkem/params.h"

namespace vorn::mlkem {

namespace detail {

// Little-endian byte views of a 64-bit group, whatever the host order.
inline void put_le(uint8_t* out, uint64_t x, int nbytes) {
  for (int b = 0; b < nbytes; b++) out[b] = static_cast<uint8_t>(x >> (8 * b));
}
inline uint64_t get_le(const uint8_t* in, int nbytes) {
  uint64_t x = 0;
  for (int b = 0; b < nbytes; b++) x |= static_cast<uint64_t>(in[b]) << (8 * b);
  return x;
}

// The widths ML-KEM compresses to, one whole-byte group at a time: D = 4
// and 10 (2 and 4 values, 1 and 5 bytes), 5 and 11 (8 values, 5 and 11
// bytes). Same bit order as the general loop below.
template <int D>
inline constexpr bool kGrouped = D == 4 || D == 5 || D == 10 || D == 11;
template <int D>
inline constexpr int kGroupValues = D == 4 ? 2 : D == 10 ? 4 : 8;

template <int D>
inline void pack_group(uint8_t* o, const uint16_t* v) {
  constexpr uint64_t m = (1u << D) - 1;
  if constexpr (D == 4) {
    o[0] = static_cast<uint8_t>((v[0] & m) | (v[1] & m) << 4);
  } else if constexpr (D == 10) {
    put_le(o, (v[0] & m) | (v[1] & m) << 10 | (v[2] & m) << 20 | (v[3] & m) << 30, 5);
  } else if constexpr (D == 5) {
    uint64_t x = 0;
    for (int i = 0; i < 8; i++) x |= (v[i] & m) << (5 * i);
    put_le(o, x, 5);
  } else {
    static_assert(D == 11);
    uint64_t lo = 0;
    for (int i = 0; i < 5; i++) lo |= (v[i] & m) << (11 * i);
    lo |= (v[5] & m) << 55;  // the low 9 bits of the sixth value
    const uint64_t hi = (v[5] & m) >> 9 | (v[6] & m) << 2 | (v[7] & m) << 13;
    put_le(o, lo, 8);
    put_le(o + 8, hi, 3);
  }
}

template <int D>
inline void unpack_group(uint16_t* v, const uint8_t* in) {
  constexpr uint64_t m = (1u << D) - 1;
  if constexpr (D == 4) {
    v[0] = static_cast<uint16_t>(in[0] & m);
    v[1] = static_cast<uint16_t>(in[0] >> 4);
  } else if constexpr (D == 10 || D == 5) {
    const uint64_t x = get_le(in, 5);
    for (int i = 0; i < kGroupValues<D>; i++) v[i] = static_cast<uint16_t>((x >> (D * i)) & m);
  } else {
    static_assert(D == 11);
    const uint64_t lo = get_le(in, 8), hi = get_le(in + 8, 3);
    for (int i = 0; i < 5; i++) v[i] = static_cast<uint16_t>((lo >> (11 * i)) & m);
    v[5] = static_cast<uint16_t>((lo >> 55 | hi << 9) & m);
    v[6] = static_cast<uint16_t>((hi >> 2) & m);
    v[7] = static_cast<uint16_t>((hi >> 13) & m);
  }
}

}  // namespace detail

// Packs n values of D bits each, least significant bit first. The loops
// depend on D and n only.
template <int D>
inline void pack_bits(uint8_t* out, const uint16_t* v, int n) {
  static_assert(D >= 1 && D <= 12);
  if constexpr (detail::kGrouped<D>) {
    constexpr int G = detail::kGroupValues<D>;
    if (n % G == 0) {
      for (int g = 0; g < n / G; g++) detail::pack_group<D>(out + g * (G * D / 8), v + g * G);
      return;
    }
  }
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
  if constexpr (detail::kGrouped<D>) {
    constexpr int G = detail::kGroupValues<D>;
    if (n % G == 0) {
      for (int g = 0; g < n / G; g++) detail::unpack_group<D>(v + g * G, in + g * (G * D / 8));
      return;
    }
  }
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
