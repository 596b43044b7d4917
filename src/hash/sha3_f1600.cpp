// Keccak-f[1600] of the stand-alone SHA-3. One round per loop pass with the
// round written out in full; the 25 lanes stay in locals for all 24 rounds.
// Lane a<i> is lane (x, y) with i = x + 5y. Each output plane is computed
// from its five rotated inputs (rho and pi) into e<i>, which keeps only a
// few temporaries alive at once; the copy back to a<i> costs nothing once
// the compiler has renamed the registers.
#include <cstdint>
#include <cstring>

#include "vorn/sha3.h"

namespace {

constexpr uint64_t keccak_rc[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

inline uint64_t rotl(uint64_t v, unsigned n) { return (v << n) | (v >> (64 - n)); }

// The state is a byte string with little-endian lanes and may sit at any
// alignment, so lanes are read and written through memcpy.
inline uint64_t load_lane(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void store_lane(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "lanes are stored little-endian");

// As in the lattice layer's permutation: a BMI1 copy for x86 processors
// that have and-not, chosen once by the loader. The exported name stays an
// ordinary function that calls it. Not under ThreadSanitizer (see
// keccak_f1600.cpp).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("default", "bmi")))
#endif
void keccak_permute(uint8_t* p) {
  uint64_t a0 = load_lane(p + 0);
  uint64_t a1 = load_lane(p + 8);
  uint64_t a2 = load_lane(p + 16);
  uint64_t a3 = load_lane(p + 24);
  uint64_t a4 = load_lane(p + 32);
  uint64_t a5 = load_lane(p + 40);
  uint64_t a6 = load_lane(p + 48);
  uint64_t a7 = load_lane(p + 56);
  uint64_t a8 = load_lane(p + 64);
  uint64_t a9 = load_lane(p + 72);
  uint64_t a10 = load_lane(p + 80);
  uint64_t a11 = load_lane(p + 88);
  uint64_t a12 = load_lane(p + 96);
  uint64_t a13 = load_lane(p + 104);
  uint64_t a14 = load_lane(p + 112);
  uint64_t a15 = load_lane(p + 120);
  uint64_t a16 = load_lane(p + 128);
  uint64_t a17 = load_lane(p + 136);
  uint64_t a18 = load_lane(p + 144);
  uint64_t a19 = load_lane(p + 152);
  uint64_t a20 = load_lane(p + 160);
  uint64_t a21 = load_lane(p + 168);
  uint64_t a22 = load_lane(p + 176);
  uint64_t a23 = load_lane(p + 184);
  uint64_t a24 = load_lane(p + 192);

  for (int r = 0; r < 24; r++) {
    uint64_t e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12;
    uint64_t e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24;
    const uint64_t c0 = a0 ^ a5 ^ a10 ^ a15 ^ a20;
    const uint64_t c1 = a1 ^ a6 ^ a11 ^ a16 ^ a21;
    const uint64_t c2 = a2 ^ a7 ^ a12 ^ a17 ^ a22;
    const uint64_t c3 = a3 ^ a8 ^ a13 ^ a18 ^ a23;
    const uint64_t c4 = a4 ^ a9 ^ a14 ^ a19 ^ a24;
    const uint64_t d0 = c4 ^ rotl(c1, 1);
    const uint64_t d1 = c0 ^ rotl(c2, 1);
    const uint64_t d2 = c1 ^ rotl(c3, 1);
    const uint64_t d3 = c2 ^ rotl(c4, 1);
    const uint64_t d4 = c3 ^ rotl(c0, 1);
    {
      const uint64_t b0 = a0 ^ d0;
      const uint64_t b1 = rotl(a6 ^ d1, 44);
      const uint64_t b2 = rotl(a12 ^ d2, 43);
      const uint64_t b3 = rotl(a18 ^ d3, 21);
      const uint64_t b4 = rotl(a24 ^ d4, 14);
      e0 = b0 ^ (~b1 & b2) ^ keccak_rc[r];
      e1 = b1 ^ (~b2 & b3);
      e2 = b2 ^ (~b3 & b4);
      e3 = b3 ^ (~b4 & b0);
      e4 = b4 ^ (~b0 & b1);
    }
    {
      const uint64_t b0 = rotl(a3 ^ d3, 28);
      const uint64_t b1 = rotl(a9 ^ d4, 20);
      const uint64_t b2 = rotl(a10 ^ d0, 3);
      const uint64_t b3 = rotl(a16 ^ d1, 45);
      const uint64_t b4 = rotl(a22 ^ d2, 61);
      e5 = b0 ^ (~b1 & b2);
      e6 = b1 ^ (~b2 & b3);
      e7 = b2 ^ (~b3 & b4);
      e8 = b3 ^ (~b4 & b0);
      e9 = b4 ^ (~b0 & b1);
    }
    {
      const uint64_t b0 = rotl(a1 ^ d1, 1);
      const uint64_t b1 = rotl(a7 ^ d2, 6);
      const uint64_t b2 = rotl(a13 ^ d3, 25);
      const uint64_t b3 = rotl(a19 ^ d4, 8);
      const uint64_t b4 = rotl(a20 ^ d0, 18);
      e10 = b0 ^ (~b1 & b2);
      e11 = b1 ^ (~b2 & b3);
      e12 = b2 ^ (~b3 & b4);
      e13 = b3 ^ (~b4 & b0);
      e14 = b4 ^ (~b0 & b1);
    }
    {
      const uint64_t b0 = rotl(a4 ^ d4, 27);
      const uint64_t b1 = rotl(a5 ^ d0, 36);
      const uint64_t b2 = rotl(a11 ^ d1, 10);
      const uint64_t b3 = rotl(a17 ^ d2, 15);
      const uint64_t b4 = rotl(a23 ^ d3, 56);
      e15 = b0 ^ (~b1 & b2);
      e16 = b1 ^ (~b2 & b3);
      e17 = b2 ^ (~b3 & b4);
      e18 = b3 ^ (~b4 & b0);
      e19 = b4 ^ (~b0 & b1);
    }
    {
      const uint64_t b0 = rotl(a2 ^ d2, 62);
      const uint64_t b1 = rotl(a8 ^ d3, 55);
      const uint64_t b2 = rotl(a14 ^ d4, 39);
      const uint64_t b3 = rotl(a15 ^ d0, 41);
      const uint64_t b4 = rotl(a21 ^ d1, 2);
      e20 = b0 ^ (~b1 & b2);
      e21 = b1 ^ (~b2 & b3);
      e22 = b2 ^ (~b3 & b4);
      e23 = b3 ^ (~b4 & b0);
      e24 = b4 ^ (~b0 & b1);
    }
    a0 = e0;
    a1 = e1;
    a2 = e2;
    a3 = e3;
    a4 = e4;
    a5 = e5;
    a6 = e6;
    a7 = e7;
    a8 = e8;
    a9 = e9;
    a10 = e10;
    a11 = e11;
    a12 = e12;
    a13 = e13;
    a14 = e14;
    a15 = e15;
    a16 = e16;
    a17 = e17;
    a18 = e18;
    a19 = e19;
    a20 = e20;
    a21 = e21;
    a22 = e22;
    a23 = e23;
    a24 = e24;
  }

  store_lane(p + 0, a0);
  store_lane(p + 8, a1);
  store_lane(p + 16, a2);
  store_lane(p + 24, a3);
  store_lane(p + 32, a4);
  store_lane(p + 40, a5);
  store_lane(p + 48, a6);
  store_lane(p + 56, a7);
  store_lane(p + 64, a8);
  store_lane(p + 72, a9);
  store_lane(p + 80, a10);
  store_lane(p + 88, a11);
  store_lane(p + 96, a12);
  store_lane(p + 104, a13);
  store_lane(p + 112, a14);
  store_lane(p + 120, a15);
  store_lane(p + 128, a16);
  store_lane(p + 136, a17);
  store_lane(p + 144, a18);
  store_lane(p + 152, a19);
  store_lane(p + 160, a20);
  store_lane(p + 168, a21);
  store_lane(p + 176, a22);
  store_lane(p + 184, a23);
  store_lane(p + 192, a24);
}

}  // namespace

extern "C" VORN_API void keccak_f1600(void* state) { keccak_permute(static_cast<uint8_t*>(state)); }
