#pragma once
// The body of the multi-lane SHA-256 and SHA-512 compressions: word i of L
// independent chaining values forms one vector of L words, so every step of
// a round is one vector operation for all L lanes. Plain C++ on GCC/Clang
// vector types; each translation unit that includes it compiles its own copy
// for its own target (x86_64/sha2_lanes_avx2.cpp, ..._avx512.cpp), so
// everything here has internal linkage. With AVX-512 the compiler turns the
// rotations into VPRORD/VPRORQ and the three-input logic of Ch, Maj and the
// sigma functions into VPTERNLOG. No branch or index depends on the data.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hash/sha2_internal.h"
#include "platform/secure.h"

namespace vorn::hash {
namespace {

template <class Word>
struct Sha2Shape;

template <>
struct Sha2Shape<uint32_t> {
  static constexpr int kRounds = 64;
  static constexpr size_t kBlock = 64;
  static constexpr unsigned kBits = 32;
  static constexpr unsigned kS0[3] = {2, 13, 22}, kS1[3] = {6, 11, 25};  // Sigma0, Sigma1
  static constexpr unsigned kM0[3] = {7, 18, 3}, kM1[3] = {17, 19, 10};  // sigma0, sigma1 (last: shift)
  static const uint32_t* k() { return kSha256K; }
  static uint32_t load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
  }
  static void store(uint8_t* p, uint32_t v) {
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
  }
};

template <>
struct Sha2Shape<uint64_t> {
  static constexpr int kRounds = 80;
  static constexpr size_t kBlock = 128;
  static constexpr unsigned kBits = 64;
  static constexpr unsigned kS0[3] = {28, 34, 39}, kS1[3] = {14, 18, 41};
  static constexpr unsigned kM0[3] = {1, 8, 7}, kM1[3] = {19, 61, 6};
  static const uint64_t* k() { return kSha512K; }
  static uint64_t load(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
  }
  static void store(uint8_t* p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
  }
};

// Macros, not functions: passing vectors by value between functions would
// depend on the target's vector ABI.
#define VORN_SHA2_ROR(x, n) (((x) >> (n)) | ((x) << (S::kBits - (n))))
#define VORN_SHA2_SIG(x, r) (VORN_SHA2_ROR(x, r[0]) ^ VORN_SHA2_ROR(x, r[1]) ^ VORN_SHA2_ROR(x, r[2]))
#define VORN_SHA2_MSIG(x, r) (VORN_SHA2_ROR(x, r[0]) ^ VORN_SHA2_ROR(x, r[1]) ^ ((x) >> r[2]))

// Lane l compresses nblocks consecutive blocks from data[l] into state[l]
// (digest byte order, as the contexts keep it). V is a vector of L Words.
template <class Word, class V, unsigned L>
inline void sha2_lanes(uint8_t* const state[], const uint8_t* const data[], size_t nblocks) {
  using S = Sha2Shape<Word>;
  static_assert(sizeof(V) == L * sizeof(Word));
  constexpr size_t wb = sizeof(Word);
  // Transposition buffer: row i holds word i of every lane.
  alignas(64) Word t[16][L];
  V h[8];
  for (unsigned l = 0; l < L; l++)
    for (int i = 0; i < 8; i++) t[i][l] = S::load(state[l] + wb * i);
  for (int i = 0; i < 8; i++) std::memcpy(&h[i], t[i], sizeof(V));
  const Word* k = S::k();
  for (size_t blk = 0; blk < nblocks; blk++) {
    const size_t off = blk * S::kBlock;
    for (unsigned l = 0; l < L; l++)
      for (int i = 0; i < 16; i++) t[i][l] = S::load(data[l] + off + wb * i);
    V w[16];
    for (int i = 0; i < 16; i++) std::memcpy(&w[i], t[i], sizeof(V));
    V a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
#pragma GCC unroll 80
    for (int r = 0; r < S::kRounds; r++) {
      if (r >= 16) {
        const V x = w[(r - 15) & 15], y = w[(r - 2) & 15];
        w[r & 15] += VORN_SHA2_MSIG(x, S::kM0) + VORN_SHA2_MSIG(y, S::kM1) + w[(r - 7) & 15];
      }
      const V t1 = hh + VORN_SHA2_SIG(e, S::kS1) + (g ^ (e & (f ^ g))) + k[r] + w[r & 15];
      const V t2 = VORN_SHA2_SIG(a, S::kS0) + ((a & b) | (c & (a | b)));
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
  for (int i = 0; i < 8; i++) std::memcpy(t[i], &h[i], sizeof(V));
  for (unsigned l = 0; l < L; l++)
    for (int i = 0; i < 8; i++) S::store(state[l] + wb * i, t[i][l]);
  // The rows held message and chaining words.
  secure_wipe(t, sizeof t);
}

#undef VORN_SHA2_ROR
#undef VORN_SHA2_SIG
#undef VORN_SHA2_MSIG

}  // namespace
}  // namespace vorn::hash
