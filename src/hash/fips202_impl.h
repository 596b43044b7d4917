/*
 * Implements SHAKE and SHA-3 as a sponge over a 200-byte state, in one-shot, block-wise,
 * incremental and four-way forms. The helpers in detail take the permutation, the rate R and the
 * domain byte D as template parameters, and the Fips202 members choose those values and unwrap the
 * state struct. Absorbing leaves the padded last block unpermuted and squeezing permutes before it
 * reads, so the two must run in that order. The incremental form keeps its place within the block
 * in pos, where the value R means that a permutation is due before more output. A four-way state
 * is four plain states, 25 words apart.
 */
#pragma once
// Template bodies of the Keccak layer (see fips202.h). Header-only so that
// each engine/backend instantiates its own copy with its own permutation.
#include <cstring>

#include "hash/fips202.h"
#include "platform/secure.h"

namespace vorn::hash {

// The byte view of a state is the memory of its lanes on a little-endian
// machine; every target we build for is one.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "Keccak byte view assumes little-endian lanes");

namespace detail {

inline uint64_t load64(const uint8_t* p) noexcept {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void store64(uint8_t* p, uint64_t v) noexcept { std::memcpy(p, &v, 8); }

// xors len bytes into the byte view of s from byte offset on; inputs may be
// unaligned, so words go through memcpy (one load each once compiled).
inline void xor_lanes(uint64_t* s, const uint8_t* in, unsigned offset, unsigned len) noexcept {
  auto* b = reinterpret_cast<uint8_t*>(s);
  // Byte steps up to the next lane boundary, so that the word loop updates whole lanes. For offset
  // 5 and len 20 this takes 3 bytes, the word loop takes 16 from offset 8, and the last loop takes
  // the one byte at offset 24. The caller keeps offset + len within 200, as nothing here checks
  // it.
  while (len > 0 && (offset & 7) != 0) {
    b[offset++] ^= *in++;
    len--;
  }
  uint64_t* w = s + offset / 8;
  for (; len >= 8; len -= 8, in += 8, offset += 8) *w++ ^= load64(in);
  while (len > 0) {
    b[offset++] ^= *in++;
    len--;
  }
}

// Copies from any byte offset without permuting; a zero len touches neither pointer, so memcpy is
// not called with a possibly null out.
inline void extract_lanes(const uint64_t* s, uint8_t* out, unsigned offset, unsigned len) noexcept {
  if (len != 0) std::memcpy(out, reinterpret_cast<const uint8_t*>(s) + offset, len);
}

inline void xor_byte(uint64_t* s, unsigned offset, uint8_t v) noexcept {
  reinterpret_cast<uint8_t*>(s)[offset] ^= v;
}

// Clear, absorb whole blocks, then the tail and the padding; no permutation
// after the padding (the first squeeze permutes). When the tail is R-1 bytes
// long the domain byte and the final bit share one byte.
template <class P, unsigned R, uint8_t D>
inline void absorb_once(uint64_t* s, const uint8_t* in, size_t inlen) noexcept {
  std::memset(s, 0, 200);
  // A message that is an exact multiple of R, the empty one included, leaves a tail of 0 bytes.
  // The padding then fills a block of its own, with D at byte 0 and 0x80 at byte R-1.
  while (inlen >= R) {
    xor_lanes(s, in, 0, R);
    P::permute(s);
    in += R;
    inlen -= R;
  }
  xor_lanes(s, in, 0, static_cast<unsigned>(inlen));
  if (inlen == R - 1) {
    xor_byte(s, R - 1, static_cast<uint8_t>(D | 0x80));
  } else {
    xor_byte(s, static_cast<unsigned>(inlen), D);
    xor_byte(s, R - 1, 0x80);
  }
}

// Permuting before each block, and not after the last, lets calls be chained: 3 blocks and then 1
// give the same bytes as 4 at once. Output comes in whole blocks, so out must hold nblocks * R
// bytes.
template <class P, unsigned R>
inline void squeezeblocks(uint8_t* out, size_t nblocks, uint64_t* s) noexcept {
  for (; nblocks > 0; nblocks--, out += R) {
    P::permute(s);
    extract_lanes(s, out, 0, R);
  }
}

// The four-way counterpart of absorb_once. One shared inlen keeps the four sponges in step, so a
// single permute_x4 serves them all and their padding falls at the same offset.
template <class P, unsigned R, uint8_t D>
inline void absorb_once_x4(uint64_t* s, const uint8_t* in0, const uint8_t* in1, const uint8_t* in2,
                           const uint8_t* in3, size_t inlen) noexcept {
  std::memset(s, 0, 800);
  size_t off = 0;
  // off never passes inlen, so the subtraction cannot wrap, whereas off + R could for a huge
  // inlen.
  for (; inlen - off >= R; off += R) {
    xor_lanes(s, in0 + off, 0, R);
    xor_lanes(s + 25, in1 + off, 0, R);
    xor_lanes(s + 50, in2 + off, 0, R);
    xor_lanes(s + 75, in3 + off, 0, R);
    P::permute_x4(s);
  }
  const auto n = static_cast<unsigned>(inlen - off);
  xor_lanes(s, in0 + off, 0, n);
  xor_lanes(s + 25, in1 + off, 0, n);
  xor_lanes(s + 50, in2 + off, 0, n);
  xor_lanes(s + 75, in3 + off, 0, n);
  for (int i = 0; i < 4; i++) {
    if (n == R - 1) {
      xor_byte(s + 25 * i, R - 1, static_cast<uint8_t>(D | 0x80));
    } else {
      xor_byte(s + 25 * i, n, D);
      xor_byte(s + 25 * i, R - 1, 0x80);
    }
  }
}

template <class P, unsigned R>
inline void squeezeblocks_x4(uint8_t* o0, uint8_t* o1, uint8_t* o2, uint8_t* o3, size_t nblocks,
                             uint64_t* s) noexcept {
  for (size_t i = 0; i < nblocks; i++) {
    P::permute_x4(s);
    extract_lanes(s, o0 + i * R, 0, R);
    extract_lanes(s + 25, o1 + i * R, 0, R);
    extract_lanes(s + 50, o2 + i * R, 0, R);
    extract_lanes(s + 75, o3 + i * R, 0, R);
  }
}

// pos counts the bytes already absorbed into the current block. With R = 168 and pos = 160, an
// input of 20 bytes puts 8 in, permutes, and leaves 12 with pos = 12. However the message is split
// over calls, the state ends up the same.
template <class P, unsigned R>
inline void inc_absorb(KeccakIncState* st, const uint8_t* in, size_t inlen) noexcept {
  // A chunk that exactly fills the block is permuted at once, so pos < R
  // holds after every call.
  while (inlen >= R - st->pos) {
    const unsigned take = R - st->pos;
    xor_lanes(st->s, in, st->pos, take);
    P::permute(st->s);
    st->pos = 0;
    in += take;
    inlen -= take;
  }
  xor_lanes(st->s, in, st->pos, static_cast<unsigned>(inlen));
  st->pos += static_cast<uint32_t>(inlen);
}

template <unsigned R>
inline void inc_finalize(KeccakIncState* st) noexcept {
  // pos < R here, so this byte lies inside the block. When pos is R-1 both xors hit the same byte
  // and give 0x9F, since 0x1F and 0x80 share no bits; no special case is needed. The fixed 0x1F
  // makes this SHAKE padding.
  xor_byte(st->s, st->pos, 0x1F);
  xor_byte(st->s, R - 1, 0x80);
  // Marks the block as used up, so the first squeeze permutes the padded block before it gives out
  // any bytes.
  st->pos = R;
}

// While squeezing, pos counts the bytes of the current block already handed out. After finalize
// with R = 168, a request for 200 bytes permutes, copies 168, permutes again, copies 32 and stops
// with pos = 32; the next call goes on from byte 32. Splitting a request over several calls does
// not change the stream.
template <class P, unsigned R>
inline void inc_squeeze(uint8_t* out, size_t outlen, KeccakIncState* st) noexcept {
  if (outlen == 0) return;
  if (st->pos == R) {
    P::permute(st->s);
    st->pos = 0;
  }
  for (;;) {
    const unsigned avail = R - st->pos;
    if (outlen < avail) {
      extract_lanes(st->s, out, st->pos, static_cast<unsigned>(outlen));
      st->pos += static_cast<uint32_t>(outlen);
      return;
    }
    extract_lanes(st->s, out, st->pos, avail);
    // Permuting is put off until more output is wanted, so a request that ends on a block boundary
    // costs no extra permutation.
    if (outlen == avail) {
      // The block is used up; the next call permutes first.
      st->pos = R;
      return;
    }
    P::permute(st->s);
    st->pos = 0;
    out += avail;
    outlen -= avail;
  }
}

}  // namespace detail

template <class P>
void Fips202<P>::xor_bytes(KeccakState* st, const uint8_t* data, unsigned offset, unsigned len) noexcept {
  detail::xor_lanes(st->s, data, offset, len);
}

template <class P>
void Fips202<P>::extract_bytes(const KeccakState* st, uint8_t* out, unsigned offset, unsigned len) noexcept {
  detail::extract_lanes(st->s, out, offset, len);
}

// The same offset and len apply to all four states; each takes its own input.
template <class P>
void Fips202<P>::x4_xor_bytes(KeccakStateX4* st, const uint8_t* d0, const uint8_t* d1, const uint8_t* d2,
                              const uint8_t* d3, unsigned offset, unsigned len) noexcept {
  detail::xor_lanes(st->s, d0, offset, len);
  detail::xor_lanes(st->s + 25, d1, offset, len);
  detail::xor_lanes(st->s + 50, d2, offset, len);
  detail::xor_lanes(st->s + 75, d3, offset, len);
}

template <class P>
void Fips202<P>::x4_extract_bytes(const KeccakStateX4* st, uint8_t* o0, uint8_t* o1, uint8_t* o2, uint8_t* o3,
                                  unsigned offset, unsigned len) noexcept {
  detail::extract_lanes(st->s, o0, offset, len);
  detail::extract_lanes(st->s + 25, o1, offset, len);
  detail::extract_lanes(st->s + 50, o2, offset, len);
  detail::extract_lanes(st->s + 75, o3, offset, len);
}

template <class P>
void Fips202<P>::permute(KeccakState* st) noexcept {
  P::permute(st->s);
}

template <class P>
void Fips202<P>::x4_permute(KeccakStateX4* st) noexcept {
  P::permute_x4(st->s);
}

// Clears the state itself, so a reused or uninitialised one is fine, but the whole message must
// come in this one call.
template <class P>
void Fips202<P>::shake128_absorb_once(KeccakState* st, const uint8_t* in, size_t inlen) noexcept {
  detail::absorb_once<P, kShake128Rate, 0x1F>(st->s, in, inlen);
}

template <class P>
void Fips202<P>::shake128_squeezeblocks(uint8_t* out, size_t nblocks, KeccakState* st) noexcept {
  detail::squeezeblocks<P, kShake128Rate>(out, nblocks, st->s);
}

template <class P>
void Fips202<P>::release(KeccakState* st) noexcept {
  secure_wipe(st, sizeof *st);
}

template <class P>
void Fips202<P>::shake256(uint8_t* out, size_t outlen, const uint8_t* in, size_t inlen) noexcept {
  KeccakState st;
  detail::absorb_once<P, kShake256Rate, 0x1F>(st.s, in, inlen);
  while (outlen > 0) {
    P::permute(st.s);
    // For outlen 200 the rounds copy 136 and then 64 bytes, so out is never written past outlen. A
    // zero outlen skips the loop altogether.
    const unsigned n = outlen < kShake256Rate ? static_cast<unsigned>(outlen) : kShake256Rate;
    detail::extract_lanes(st.s, out, 0, n);
    out += n;
    outlen -= n;
  }
  secure_wipe(&st, sizeof st);
}

template <class P>
void Fips202<P>::sha3_256(uint8_t out[32], const uint8_t* in, size_t inlen) noexcept {
  KeccakState st;
  // 0x06 is the SHA-3 domain byte, where the SHAKE functions use 0x1F; with the same 136-byte
  // rate, it alone sets this state apart from that of shake256.
  detail::absorb_once<P, kSha3_256Rate, 0x06>(st.s, in, inlen);
  // The 32-byte digest fits within one 136-byte block, so a single permutation is enough.
  P::permute(st.s);
  detail::extract_lanes(st.s, out, 0, 32);
  secure_wipe(&st, sizeof st);
}

template <class P>
void Fips202<P>::sha3_512(uint8_t out[64], const uint8_t* in, size_t inlen) noexcept {
  KeccakState st;
  detail::absorb_once<P, kSha3_512Rate, 0x06>(st.s, in, inlen);
  // The rate is just 72 bytes, yet the 64-byte digest still fits in one block.
  P::permute(st.s);
  detail::extract_lanes(st.s, out, 0, 64);
  secure_wipe(&st, sizeof st);
}

template <class P>
void Fips202<P>::shake128x4_absorb_once(KeccakStateX4* st, const uint8_t* in0, const uint8_t* in1,
                                        const uint8_t* in2, const uint8_t* in3, size_t inlen) noexcept {
  detail::absorb_once_x4<P, kShake128Rate, 0x1F>(st->s, in0, in1, in2, in3, inlen);
}

template <class P>
void Fips202<P>::shake128x4_squeezeblocks(uint8_t* o0, uint8_t* o1, uint8_t* o2, uint8_t* o3, size_t nblocks,
                                          KeccakStateX4* st) noexcept {
  detail::squeezeblocks_x4<P, kShake128Rate>(o0, o1, o2, o3, nblocks, st->s);
}

template <class P>
void Fips202<P>::shake256x4_absorb_once(KeccakStateX4* st, const uint8_t* in0, const uint8_t* in1,
                                        const uint8_t* in2, const uint8_t* in3, size_t inlen) noexcept {
  detail::absorb_once_x4<P, kShake256Rate, 0x1F>(st->s, in0, in1, in2, in3, inlen);
}

template <class P>
void Fips202<P>::shake256x4_squeezeblocks(uint8_t* o0, uint8_t* o1, uint8_t* o2, uint8_t* o3, size_t nblocks,
                                          KeccakStateX4* st) noexcept {
  detail::squeezeblocks_x4<P, kShake256Rate>(o0, o1, o2, o3, nblocks, st->s);
}

template <class P>
void Fips202<P>::shake256x4(uint8_t* o0, uint8_t* o1, uint8_t* o2, uint8_t* o3, size_t outlen,
                            const uint8_t* in0, const uint8_t* in1, const uint8_t* in2, const uint8_t* in3,
                            size_t inlen) noexcept {
  constexpr unsigned R = kShake256Rate;
  KeccakStateX4 st;
  detail::absorb_once_x4<P, R, 0x1F>(st.s, in0, in1, in2, in3, inlen);
  // For outlen 300 this gives 2 blocks (272 bytes) and a tail of 28; below 136 there are no whole
  // blocks and all output comes from the tail.
  const size_t blocks = outlen / R;
  const size_t tail = outlen % R;
  detail::squeezeblocks_x4<P, R>(o0, o1, o2, o3, blocks, st.s);
  if (tail != 0) {
    // The last partial block goes through whole-block buffers so the
    // outputs are never written past their end.
    uint8_t t[4][R];
    P::permute_x4(st.s);
    detail::extract_lanes(st.s, t[0], 0, R);
    detail::extract_lanes(st.s + 25, t[1], 0, R);
    detail::extract_lanes(st.s + 50, t[2], 0, R);
    detail::extract_lanes(st.s + 75, t[3], 0, R);
    const size_t off = blocks * R;
    std::memcpy(o0 + off, t[0], tail);
    std::memcpy(o1 + off, t[1], tail);
    std::memcpy(o2 + off, t[2], tail);
    std::memcpy(o3 + off, t[3], tail);
    // The buffers hold a full block each, including output bytes past tail that the caller did not
    // ask for, so they are wiped as well as the state.
    secure_wipe(t, sizeof t);
  }
  secure_wipe(&st, sizeof st);
}

template <class P>
void Fips202<P>::release_x4(KeccakStateX4* st) noexcept {
  secure_wipe(st, sizeof *st);
}

// Needed before the first absorb, as inc_absorb adds to whatever the state and pos hold. It also
// readies a finalized or released state for a new message.
template <class P>
void Fips202<P>::shake128_init(KeccakIncState* st) noexcept {
  std::memset(st->s, 0, sizeof st->s);
  st->pos = 0;
}

template <class P>
void Fips202<P>::shake128_absorb(KeccakIncState* st, const uint8_t* in, size_t inlen) noexcept {
  detail::inc_absorb<P, kShake128Rate>(st, in, inlen);
}

template <class P>
void Fips202<P>::shake128_finalize(KeccakIncState* st) noexcept {
  detail::inc_finalize<kShake128Rate>(st);
}

template <class P>
void Fips202<P>::shake128_squeeze(uint8_t* out, size_t outlen, KeccakIncState* st) noexcept {
  detail::inc_squeeze<P, kShake128Rate>(out, outlen, st);
}

template <class P>
void Fips202<P>::shake256_init(KeccakIncState* st) noexcept {
  std::memset(st->s, 0, sizeof st->s);
  st->pos = 0;
}

template <class P>
void Fips202<P>::shake256_absorb(KeccakIncState* st, const uint8_t* in, size_t inlen) noexcept {
  detail::inc_absorb<P, kShake256Rate>(st, in, inlen);
}

template <class P>
void Fips202<P>::shake256_finalize(KeccakIncState* st) noexcept {
  detail::inc_finalize<kShake256Rate>(st);
}

template <class P>
void Fips202<P>::shake256_squeeze(uint8_t* out, size_t outlen, KeccakIncState* st) noexcept {
  detail::inc_squeeze<P, kShake256Rate>(out, outlen, st);
}

// Covers the whole struct, pos included, and serves both rates because the wipe does not depend on
// R.
template <class P>
void Fips202<P>::release(KeccakIncState* st) noexcept {
  secure_wipe(st, sizeof *st);
}

}  // namespace vorn::hash
