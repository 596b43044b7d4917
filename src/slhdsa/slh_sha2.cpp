// SHA-2 instantiation of the SLH-DSA hash functions (FIPS 205 section 11.2).
//
// Every tweakable hash starts from the per-key midstate that has already
// compressed PK.seed || 0^(64-n) (or 0^(128-n) for SHA-512), so F, H and PRF
// cost one compression: the padded final block is built by hand here and
// handed to sha2_*_compress. WOTS+ chains pad once and then patch the hash
// address and the value into the same block for every step.
#include <algorithm>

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

// Hashes ADRSc || in1 [|| in2] as the one block after the SHA-256 midstate.
template <unsigned N, unsigned Inputs>
inline void sha256_block(slh_var* v, uint8_t* out, const uint8_t* in1, const uint8_t* in2) {
  // One input of N = 32 uses 22 + 32 = 54 bytes and leaves room for 0x80 and the 8-byte length.
  // Two inputs fit only for N = 16, also 54 bytes; N = 24 would need 70, which is why h switches
  // to SHA-512 there.
  constexpr size_t used = kAdrsc + Inputs * N;
  static_assert(used + 9 <= 64, "input, 0x80 and the length must fit one block");
  sha2_256_ctx& w = v->work.s256;
  uint8_t* b = w.buf;
  adrs_compress(b, v->adrs);
  std::memcpy(b + kAdrsc, in1, N);
  if constexpr (Inputs == 2) std::memcpy(b + kAdrsc + N, in2, N);
  b[used] = 0x80;
  std::memset(b + used + 1, 0, 56 - used - 1);
  // The length counts the 64-byte seed block already inside the midstate: one input of N = 16
  // gives (64 + 38) * 8 = 816 bits.
  store_be64(b + 56, (64 + used) * 8);
  // Compression overwrites the working state, so it is reloaded for each hash while the stored
  // midstate stays unchanged.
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
  constexpr size_t used = kAdrsc + 2 * N;
  b[used] = 0x80;
  std::memset(b + used + 1, 0, 120 - used - 1);
  // The zero fill above runs up to byte 120 and so covers the upper half of the 16-byte length.
  // For N = 32 the lower half is (128 + 86) * 8 = 1712.
  store_be64(b + 120, (128 + used) * 8);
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

// A secret key takes precedence over pk and holds four n-byte parts, the last two being the public
// key. With only pk given, the secret fields are not written, so prf and prf_msg need a context
// made from sk.
void sha2_mk_var(slh_var* v, const uint8_t* pk, const uint8_t* sk, const slh_param* prm) {
  const size_t n = prm->n;
  v->prm = prm;
  if (sk != nullptr) {
    std::memcpy(v->sk_seed, sk, n);
    std::memcpy(v->sk_prf, sk + n, n);
    std::memcpy(v->pk_seed, sk + 2 * n, n);
    std::memcpy(v->pk_root, sk + 3 * n, n);
  } else if (pk != nullptr) {
    std::memcpy(v->pk_seed, pk, n);
    std::memcpy(v->pk_root, pk + n, n);
  }
  // adrs points into this same object, so a bytewise copy of the context would still refer to the
  // original's buffer.
  v->adrs = v->adrs_buf;
  std::memset(v->adrs_buf, 0, sizeof v->adrs_buf);

  static const uint8_t zeros[128] = {0};
  sha2_256_init(&v->sha256_mid);
  sha2_256_update(&v->sha256_mid, v->pk_seed, n);
  // Seed and zeros fill exactly one block, which leaves nothing buffered; the block functions rely
  // on that when they take the state alone.
  sha2_256_update(&v->sha256_mid, zeros, 64 - n);
  // The branches for N = 16 never read sha512_mid, so it is left unset for that size.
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
    // Zero steps return the input unchanged; memcpy must not be given identical source and
    // destination.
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
  b[kAdrsc + N] = 0x80;
  std::memset(b + kAdrsc + N + 1, 0, 56 - (kAdrsc + N + 1));
  store_be64(b + 56, (64 + kAdrsc + N) * 8);
  for (uint32_t i = 1;; i++) {
    std::memcpy(w.state, v->sha256_mid.state, 32);
    sha2_256_compress(&w);
    // Leaves before patching, since the final value is not hashed again. With start = 2 and steps
    // = 3 the addresses used are 2, 3 and 4, with two patches in between.
    if (i == steps) break;
    std::memcpy(b + kAdrsc, w.state, N);
    store_be32(b + 18, start + i);
  }
  std::memcpy(out, w.state, N);
  // Only the compressed copy was advanced in the loop, so the full address is now set to the last
  // step's value, as separate calls of f would leave it.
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

}  // namespace vorn::slhdsa
