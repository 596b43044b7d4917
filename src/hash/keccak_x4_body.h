#pragma once
// The body of the four-way Keccak-f[1600]: lane j of the four states forms
// one 4 x 64-bit vector, so every step of a round is one vector operation
// for all four states. Plain C++ on GCC/Clang vector types; each translation
// unit that includes it compiles its own copy for its own target (the
// generic one in keccak_x4.cpp, the AVX2 and AVX-512 ones under x86_64/),
// so everything here has internal linkage. With AVX-512VL the compiler
// turns the rotations into VPROLQ and chi's and theta's three-input logic
// into VPTERNLOGQ. Keccak has no data-dependent branch or index,
// and neither does this.
#include <cstdint>

#include "hash/fips202.h"

namespace vorn::hash {
namespace {

typedef uint64_t Lanes4 __attribute__((vector_size(32)));

// A macro, not a function: passing vectors by value between functions of
// different targets would change their ABI.
#define VORN_ROL4(x, n) (((x) << (n)) | ((x) >> (64 - (n))))

// One round on A[x + 5y]: theta, rho and pi into B, chi back into A, iota.
#define VORN_CHI_ROW(y, b0, b1, b2, b3, b4) \
  A[5 * (y) + 0] = b0 ^ (~b1 & b2);         \
  A[5 * (y) + 1] = b1 ^ (~b2 & b3);         \
  A[5 * (y) + 2] = b2 ^ (~b3 & b4);         \
  A[5 * (y) + 3] = b3 ^ (~b4 & b0);         \
  A[5 * (y) + 4] = b4 ^ (~b0 & b1)

__attribute__((always_inline)) inline void permute4(uint64_t* s) noexcept {
  Lanes4 A[25];
  for (int j = 0; j < 25; j++) A[j] = Lanes4{s[j], s[25 + j], s[50 + j], s[75 + j]};

  for (int round = 0; round < 24; round++) {
    const Lanes4 C0 = A[0] ^ A[5] ^ A[10] ^ A[15] ^ A[20];
    const Lanes4 C1 = A[1] ^ A[6] ^ A[11] ^ A[16] ^ A[21];
    const Lanes4 C2 = A[2] ^ A[7] ^ A[12] ^ A[17] ^ A[22];
    const Lanes4 C3 = A[3] ^ A[8] ^ A[13] ^ A[18] ^ A[23];
    const Lanes4 C4 = A[4] ^ A[9] ^ A[14] ^ A[19] ^ A[24];
    const Lanes4 D0 = C4 ^ VORN_ROL4(C1, 1);
    const Lanes4 D1 = C0 ^ VORN_ROL4(C2, 1);
    const Lanes4 D2 = C1 ^ VORN_ROL4(C3, 1);
    const Lanes4 D3 = C2 ^ VORN_ROL4(C4, 1);
    const Lanes4 D4 = C3 ^ VORN_ROL4(C0, 1);

    // Row y of B takes the lanes that pi moves there, each rotated by rho.
    const Lanes4 b00 = A[0] ^ D0, b01 = VORN_ROL4(A[6] ^ D1, 44), b02 = VORN_ROL4(A[12] ^ D2, 43),
                 b03 = VORN_ROL4(A[18] ^ D3, 21), b04 = VORN_ROL4(A[24] ^ D4, 14);
    const Lanes4 b10 = VORN_ROL4(A[3] ^ D3, 28), b11 = VORN_ROL4(A[9] ^ D4, 20), b12 = VORN_ROL4(A[10] ^ D0, 3),
                 b13 = VORN_ROL4(A[16] ^ D1, 45), b14 = VORN_ROL4(A[22] ^ D2, 61);
    const Lanes4 b20 = VORN_ROL4(A[1] ^ D1, 1), b21 = VORN_ROL4(A[7] ^ D2, 6), b22 = VORN_ROL4(A[13] ^ D3, 25),
                 b23 = VORN_ROL4(A[19] ^ D4, 8), b24 = VORN_ROL4(A[20] ^ D0, 18);
    const Lanes4 b30 = VORN_ROL4(A[4] ^ D4, 27), b31 = VORN_ROL4(A[5] ^ D0, 36), b32 = VORN_ROL4(A[11] ^ D1, 10),
                 b33 = VORN_ROL4(A[17] ^ D2, 15), b34 = VORN_ROL4(A[23] ^ D3, 56);
    const Lanes4 b40 = VORN_ROL4(A[2] ^ D2, 62), b41 = VORN_ROL4(A[8] ^ D3, 55), b42 = VORN_ROL4(A[14] ^ D4, 39),
                 b43 = VORN_ROL4(A[15] ^ D0, 41), b44 = VORN_ROL4(A[21] ^ D1, 2);

    VORN_CHI_ROW(0, b00, b01, b02, b03, b04);
    VORN_CHI_ROW(1, b10, b11, b12, b13, b14);
    VORN_CHI_ROW(2, b20, b21, b22, b23, b24);
    VORN_CHI_ROW(3, b30, b31, b32, b33, b34);
    VORN_CHI_ROW(4, b40, b41, b42, b43, b44);
    A[0] ^= kKeccakRoundConstants[round];
  }

  for (int j = 0; j < 25; j++) {
    s[j] = A[j][0];
    s[25 + j] = A[j][1];
    s[50 + j] = A[j][2];
    s[75 + j] = A[j][3];
  }
}

#undef VORN_CHI_ROW
#undef VORN_ROL4

}  // namespace
}  // namespace vorn::hash
