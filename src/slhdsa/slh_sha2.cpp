// SHA-2 instantiation of the SLH-DSA hash functions (FIPS 205 section 11.2).
//
// Every tweakable hash starts from the per-key midstate that has already
// compressed PK.seed || 0^(64-n) (or 0^(128-n) for SHA-512), so F, H and PRF
// cost one compression: the padded final block is built by hand here and
// handed to sha2_*_compress. WOTS+ chains pad once and then patch the hash
// address and the value into the same block for every step. Where the hash
// layer has multi-lane compressions, the independent hashes (WOTS+ chains,
// FORS leaves, tree nodes) go through them up to kMaxLanes at a time.
#include <algorithm>

#include "hash/sha2_lanes.h"
#include "platform/secure.h"
#include "slhdsa/slh_internal.h"

namespace vorn::slhdsa {

namespace {

// Computes the SHA-2 based hashes by resuming from midstates kept in the key context. sha2_mk_var
// has to run first: it loads the keys, points the address at a zeroed buffer and prepares the
// midstates that the tweakable hashes copy. The address in the context is a hidden input of f,
// prf, h, t and chain, so it must be set before the call. These functions also share the scratch
// area v->work, so one context cannot serve two calls at the same time. With N = 16 all hashing is
// SHA-256; larger N moves h, t and the message functions to SHA-512.
constexpr size_t kAdrsc = 22;

// Pads a one-block message of `used` bytes after a one-block midstate: 0x80,
// zeros and the bit length of both blocks (in the low 8 bytes of SHA-512's
// 16-byte length field; the high ones are zero).
template <size_t kBlock>
inline void pad_block(uint8_t* b, size_t used) {
  b[used] = 0x80;
  std::memset(b + used + 1, 0, kBlock - 8 - used - 1);
  store_be64(b + kBlock - 8, (kBlock + used) * 8);
}

// Hashes ADRSc || in1 [|| in2] as the one block after the SHA-256 midstate.
template <unsigned N, unsigned Inputs>
inline void sha256_block(slh_var* v, uint8_t* out, const uint8_t* in1, const uint8_t* in2) {
  constexpr size_t used = kAdrsc + Inputs * N;
  static_assert(used + 9 <= 64, "input, 0x80 and the length must fit one block");
  sha2_256_ctx& w = v->work.s256;
  uint8_t* b = w.buf;
  adrs_compress(b, v->adrs);
  std::memcpy(b + kAdrsc, in1, N);
  if constexpr (Inputs == 2) std::memcpy(b + kAdrsc + N, in2, N);
  pad_block<64>(b, used);
  std::memcpy(w.state, v->sha256_mid.state, 32);
  sha2_256_compress(&w);
  std::memcpy(out, w.state, N);
}

// ADRSc || left || right after the SHA-512 midstate; 22 + 2n <= 86 bytes
// always fits one 128-byte block with its 16-byte length.
template <unsigned N>
inline void sha512_block(slh_var* v, uint8_t* out, const uint8_t* left, const uint8_t* right) {
  sha2_512_ctx& w = v->work.s512;
  uint8_t* b = w.buf;
  adrs_compress(b, v->adrs);
  std::memcpy(b + kAdrsc, left, N);
  std::memcpy(b + kAdrsc + N, right, N);
  pad_block<128>(b, kAdrsc + 2 * N);
  std::memcpy(w.state, v->sha512_mid.state, 64);
  sha2_512_compress(&w);
  std::memcpy(out, w.state, N);
}

template <class Ctx, void (*Update)(Ctx*, const uint8_t*, size_t)>
struct Absorber {
  Ctx* c;
  void operator()(const uint8_t* p, size_t len) const { Update(c, p, len); }
};

// HMAC (FIPS 198-1) keyed with SK.prf, the key zero-padded to one block.
template <class Ctx, size_t Block, size_t Digest, void (*Init)(Ctx*), void (*Update)(Ctx*, const uint8_t*, size_t),
          void (*Final)(Ctx*, uint8_t*, size_t)>
void hmac_prf_msg(const uint8_t* key, size_t n, uint8_t* out, const uint8_t* opt_rand, const uint8_t* msg,
                  size_t msglen, const uint8_t* ctx, size_t ctxlen) {
  uint8_t kb[Block];
  uint8_t inner[Digest];
  Ctx c;
  // Filling the whole block with 0x36 before mixing in the key gives the bytes after the key the
  // value that zero padding would produce.
  std::memset(kb, 0x36, Block);
  for (size_t i = 0; i < n; i++) kb[i] ^= key[i];
  Init(&c);
  Update(&c, kb, Block);
  Update(&c, opt_rand, n);
  absorb_message(Absorber<Ctx, Update>{&c}, msg, msglen, ctx, ctxlen);
  Final(&c, inner, Digest);
  // Turns the inner pad into the outer pad in place, without reading the key again: a padding byte
  // 0x36 becomes 0x5c.
  for (size_t i = 0; i < Block; i++) kb[i] ^= 0x36 ^ 0x5c;
  Init(&c);
  Update(&c, kb, Block);
  Update(&c, inner, Digest);
  Final(&c, out, n);
  secure_wipe(kb, sizeof kb);
  secure_wipe(inner, sizeof inner);
  secure_wipe(&c, sizeof c);
}

// H_msg: MGF1(R || PK.seed || Hash(R || PK.seed || PK.root || M'), m).
template <class Ctx, size_t Digest, void (*Init)(Ctx*), void (*Update)(Ctx*, const uint8_t*, size_t),
          void (*Final)(Ctx*, uint8_t*, size_t), void (*Copy)(Ctx*, const Ctx*)>
void mgf1_h_msg(const slh_var* v, size_t n, size_t m, uint8_t* out, const uint8_t* r, const uint8_t* msg,
                size_t msglen, const uint8_t* ctx, size_t ctxlen) {
  Ctx c;
  uint8_t d[Digest];
  Init(&c);
  Update(&c, r, n);
  Update(&c, v->pk_seed, n);
  Update(&c, v->pk_root, n);
  absorb_message(Absorber<Ctx, Update>{&c}, msg, msglen, ctx, ctxlen);
  Final(&c, d, Digest);

  // The prefix common to all output blocks is absorbed once; each round copies this context and
  // adds only its counter.
  Ctx seed;
  Init(&seed);
  Update(&seed, r, n);
  Update(&seed, v->pk_seed, n);
  Update(&seed, d, Digest);
  uint8_t block[Digest];
  for (uint32_t j = 0, done = 0; done < m; j++) {
    uint8_t counter[4];
    store_be32(counter, j);
    Copy(&c, &seed);
    Update(&c, counter, 4);
    Final(&c, block, Digest);
    // The last block is cut to what is still missing. With Digest = 32 and m = 34 the rounds take
    // 32 and then 2 bytes.
    size_t take = std::min<size_t>(Digest, m - done);
    std::memcpy(out + done, block, take);
    done += static_cast<uint32_t>(take);
  }
}

}  // namespace

void sha2_mk_var(slh_var* v, const uint8_t* pk, const uint8_t* sk, const slh_param* prm) {
  const size_t n = prm->n;
  load_keys(v, pk, sk, prm);

  static const uint8_t zeros[128] = {0};
  sha2_256_init(&v->sha256_mid);
  sha2_256_update(&v->sha256_mid, v->pk_seed, n);
  sha2_256_update(&v->sha256_mid, zeros, 64 - n);
  if (n > 16) {
    sha2_512_init(&v->sha512_mid);
    sha2_512_update(&v->sha512_mid, v->pk_seed, n);
    sha2_512_update(&v->sha512_mid, zeros, 128 - n);
  }
}

template <unsigned N>
void Sha2Hash<N>::f(slh_var* v, uint8_t* out, const uint8_t* in) {
  sha256_block<N, 1>(v, out, in, nullptr);
}

template <unsigned N>
void Sha2Hash<N>::prf(slh_var* v, uint8_t* out) {
  sha256_block<N, 1>(v, out, v->sk_seed, nullptr);
}

template <unsigned N>
void Sha2Hash<N>::h(slh_var* v, uint8_t* out, const uint8_t* left, const uint8_t* right) {
  if constexpr (N == 16) {
    sha256_block<N, 2>(v, out, left, right);
  } else {
    sha512_block<N>(v, out, left, right);
  }
}

// The input length varies and may span several blocks, so this uses the ordinary update and final
// calls on a copy of the midstate.
template <unsigned N>
void Sha2Hash<N>::t(slh_var* v, uint8_t* out, const uint8_t* in, size_t inlen) {
  uint8_t c[kAdrsc];
  adrs_compress(c, v->adrs);
  if constexpr (N == 16) {
    sha2_256_ctx& w = v->work.s256;
    sha2_256_copy(&w, &v->sha256_mid);
    sha2_256_update(&w, c, kAdrsc);
    sha2_256_update(&w, in, inlen);
    sha2_256_final_len(&w, out, N);
  } else {
    sha2_512_ctx& w = v->work.s512;
    sha2_512_copy(&w, &v->sha512_mid);
    sha2_512_update(&w, c, kAdrsc);
    sha2_512_update(&w, in, inlen);
    sha2_512_final_len(&w, out, N);
  }
}

template <unsigned N>
void Sha2Hash<N>::chain(slh_var* v, uint8_t* out, const uint8_t* in, uint32_t start, uint32_t steps) {
  if (steps == 0) {
    if (out != in) std::memcpy(out, in, N);
    return;
  }
  // Pad once: ADRSc in bytes 0..21 (hash address at 18..21), the value at
  // 22.., then 0x80, zeros and the bit length of midstate block + 22 + n.
  sha2_256_ctx& w = v->work.s256;
  uint8_t* b = w.buf;
  adrs_set_hash(v, start);
  adrs_compress(b, v->adrs);
  std::memcpy(b + kAdrsc, in, N);
  pad_block<64>(b, kAdrsc + N);
  for (uint32_t i = 1;; i++) {
    std::memcpy(w.state, v->sha256_mid.state, 32);
    sha2_256_compress(&w);
    if (i == steps) break;
    std::memcpy(b + kAdrsc, w.state, N);
    store_be32(b + 18, start + i);
  }
  std::memcpy(out, w.state, N);
  adrs_set_hash(v, start + steps - 1);
}

template <unsigned N>
void Sha2Hash<N>::prf_msg(slh_var* v, uint8_t* out, const uint8_t* opt_rand, const uint8_t* msg, size_t msglen,
                          const uint8_t* ctx, size_t ctxlen) {
  if constexpr (N == 16) {
    hmac_prf_msg<sha2_256_ctx, 64, 32, sha2_256_init, sha2_256_update, sha2_256_final_len>(
        v->sk_prf, N, out, opt_rand, msg, msglen, ctx, ctxlen);
  } else {
    hmac_prf_msg<sha2_512_ctx, 128, 64, sha2_512_init, sha2_512_update, sha2_512_final_len>(
        v->sk_prf, N, out, opt_rand, msg, msglen, ctx, ctxlen);
  }
}

template <unsigned N>
void Sha2Hash<N>::h_msg(slh_var* v, uint8_t* out, const uint8_t* r, const uint8_t* msg, size_t msglen,
                        const uint8_t* ctx, size_t ctxlen) {
  const size_t m = v->prm->m;
  if constexpr (N == 16) {
    mgf1_h_msg<sha2_256_ctx, 32, sha2_256_init, sha2_256_update, sha2_256_final_len, sha2_256_copy>(
        v, N, m, out, r, msg, msglen, ctx, ctxlen);
  } else {
    mgf1_h_msg<sha2_512_ctx, 64, sha2_512_init, sha2_512_update, sha2_512_final_len, sha2_512_copy>(
        v, N, m, out, r, msg, msglen, ctx, ctxlen);
  }
}

template struct Sha2Hash<16>;
template struct Sha2Hash<24>;
template struct Sha2Hash<32>;

// ---- many lanes ----
//
// The same one-block hashes, up to kMaxLanes at a time, through the hash
// layer's multi-lane compressions: each lane has its own padded block and
// its own copy of the midstate. The blocks and states live on this stack
// (not in the key context the caller wipes), so each function wipes its own.

namespace {

struct Sha2Lanes {
  alignas(64) uint8_t block[kMaxLanes][128];
  alignas(64) uint8_t state[kMaxLanes][64];
  ~Sha2Lanes() {
    secure_wipe(block, sizeof block);
    secure_wipe(state, sizeof state);
  }
};

template <unsigned N>
struct Sha2X {
  // SHA-256 of every lane's block from the midstate, lanes 0..count-1.
  static void run256(slh_var* v, Sha2Lanes& x, const unsigned* lane, unsigned count) {
    uint8_t* st[kMaxLanes] = {};
    const uint8_t* in[kMaxLanes] = {};
    for (unsigned i = 0; i < count; i++) {
      std::memcpy(x.state[lane[i]], v->sha256_mid.state, 32);
      st[i] = x.state[lane[i]];
      in[i] = x.block[lane[i]];
    }
    hash::sha256_blocks_many(st, in, count, 1);
  }

  // The lanes of run_chains: each lane's block is ADRSc || value, padded
  // once; bytes 9 (type) and 18..21 (hash address) change between hashes,
  // and the running value is kept in place in the block.
  struct ChainLanes {
    slh_var* v;
    Sha2Lanes x;
    uint8_t adrsc[kAdrsc];
    void begin(unsigned i, unsigned c, const uint8_t* from) {
      uint8_t* b = x.block[i];
      std::memcpy(b, adrsc, kAdrsc);
      store_be32(b + 14, c);
      std::memcpy(b + kAdrsc, from != nullptr ? from : v->sk_seed, N);
      pad_block<64>(b, kAdrsc + N);
    }
    void prepare(unsigned i, bool prf, uint32_t pos) {
      x.block[i][9] = prf ? WOTS_PRF : WOTS_HASH;
      store_be32(x.block[i] + 18, prf ? 0 : pos);
    }
    void idle(unsigned) {}
    void hash(const unsigned* busy, unsigned nbusy) { run256(v, x, busy, nbusy); }
    void keep(unsigned i) { std::memcpy(x.block[i] + kAdrsc, x.state[i], N); }
    const uint8_t* value(unsigned i) const { return x.block[i] + kAdrsc; }
  };

  static void chains(slh_var* v, uint8_t* out, const uint8_t* in, const uint32_t* start, const uint32_t* steps,
                     unsigned count) {
    ChainLanes h{v, {}, {}};
    adrs_compress(h.adrsc, v->adrs);
    run_chains<kMaxLanes, N>(h, out, in, start, steps, count);
  }

  static void fors_leaves(slh_var* v, uint8_t* const out[], const uint32_t idx[], unsigned lanes) {
    Sha2Lanes x;
    unsigned all[kMaxLanes];
    uint8_t adrsc[kAdrsc];
    adrs_compress(adrsc, v->adrs);
    adrsc[9] = FORS_PRF;
    store_be32(adrsc + 14, 0);
    for (unsigned i = 0; i < lanes; i++) {
      all[i] = i;
      uint8_t* b = x.block[i];
      std::memcpy(b, adrsc, kAdrsc);
      store_be32(b + 18, idx[i]);
      std::memcpy(b + kAdrsc, v->sk_seed, N);
      pad_block<64>(b, kAdrsc + N);
    }
    run256(v, x, all, lanes);
    for (unsigned i = 0; i < lanes; i++) {
      x.block[i][9] = FORS_TREE;
      std::memcpy(x.block[i] + kAdrsc, x.state[i], N);
    }
    run256(v, x, all, lanes);
    for (unsigned i = 0; i < lanes; i++) std::memcpy(out[i], x.state[i], N);
  }

  static void nodes(slh_var* v, uint8_t* const out[], const uint8_t* const left[], const uint8_t* const right[],
                    uint32_t height, const uint32_t idx[], unsigned lanes) {
    Sha2Lanes x;
    uint8_t adrsc[kAdrsc];
    adrs_compress(adrsc, v->adrs);
    store_be32(adrsc + 14, height);
    uint8_t* st[kMaxLanes] = {};
    const uint8_t* in[kMaxLanes] = {};
    for (unsigned i = 0; i < lanes; i++) {
      uint8_t* b = x.block[i];
      std::memcpy(b, adrsc, kAdrsc);
      store_be32(b + 18, idx[i]);
      std::memcpy(b + kAdrsc, left[i], N);
      std::memcpy(b + kAdrsc + N, right[i], N);
      st[i] = x.state[i];
      in[i] = b;
    }
    if constexpr (N == 16) {
      for (unsigned i = 0; i < lanes; i++) {
        pad_block<64>(x.block[i], kAdrsc + 2 * N);
        std::memcpy(x.state[i], v->sha256_mid.state, 32);
      }
      hash::sha256_blocks_many(st, in, lanes, 1);
    } else {
      for (unsigned i = 0; i < lanes; i++) {
        pad_block<128>(x.block[i], kAdrsc + 2 * N);
        std::memcpy(x.state[i], v->sha512_mid.state, 64);
      }
      hash::sha512_blocks_many(st, in, lanes, 1);
    }
    for (unsigned i = 0; i < lanes; i++) std::memcpy(out[i], x.state[i], N);
  }
};

constexpr Lanes kSha2Lanes[3] = {
    {kMaxLanes, Sha2X<16>::chains, Sha2X<16>::fors_leaves, Sha2X<16>::nodes},
    {kMaxLanes, Sha2X<24>::chains, Sha2X<24>::fors_leaves, Sha2X<24>::nodes},
    {kMaxLanes, Sha2X<32>::chains, Sha2X<32>::fors_leaves, Sha2X<32>::nodes},
};

}  // namespace

// Many lanes pay where the hash layer has a multi-lane SHA-256 (interleaved
// SHA-NI, or AVX2 / AVX-512 without it); the tree nodes of the n > 16 sets
// then go through its multi-lane SHA-512 as well, which falls back to one
// lane at a time where it has none.
const Lanes* sha2_lanes(const slh_param* p) {
  if (p->mk_var != sha2_mk_var || hash::sha256_lanes_width() <= 1) return nullptr;
  switch (p->n) {
    case 16: return &kSha2Lanes[0];
    case 24: return &kSha2Lanes[1];
    case 32: return &kSha2Lanes[2];
    default: return nullptr;
  }
}

}  // namespace vorn::slhdsa
