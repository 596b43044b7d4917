// SHA-384, SHA-512, SHA-512/224 and SHA-512/256 (FIPS 180-4). The
// compression uses the processor's SHA-512 instructions when it has them
// (Armv8.2 SHA512) and the portable code otherwise; both give the same bytes.
#include <atomic>
#include <cstring>
#include <utility>

#include "hash/sha2_internal.h"
#include "hash/sha2_lanes_body.h"
#include "platform/secure.h"
#include "platform/services.h"
#include "vorn/sha2.h"

#if defined(__aarch64__)
#include <arm_neon.h>
#define VORN_SHA512_ARM 1
#endif

namespace vorn::hash {

// Stored in round order, so that the Armv8 code can load the constants of rounds 2i and 2i+1 as
// one vector.
alignas(64) constinit const uint64_t kSha512K[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};

namespace {

constexpr uint64_t kIv512[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                                0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};
constexpr uint64_t kIv384[8] = {0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL,
                                0x152fecd8f70e5939ULL, 0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL,
                                0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL};
// The truncated variants have initial values of their own, so SHA-512/256 of a message is not the
// first half of its SHA-512.
constexpr uint64_t kIv512_224[8] = {0x8c3d37c819544da2ULL, 0x73e1996689dcd4d6ULL, 0x1dfab7ae32ff9c82ULL,
                                    0x679dd514582f9fcfULL, 0x0f6d2b697bd44da8ULL, 0x77e36f7304c48942ULL,
                                    0x3f9d85a86a1d36c8ULL, 0x1112e6ad91d692a1ULL};
constexpr uint64_t kIv512_256[8] = {0x22312194fc2bf72cULL, 0x9f555fa3c84c64c2ULL, 0x2393b86b6f53b151ULL,
                                    0x963877195940eabdULL, 0x96283ee2a88effe3ULL, 0xbe5e1e2553863992ULL,
                                    0x2b0199fc2c85b8aaULL, 0x0eb72ddc81c52ca2ULL};


// Writes the words as big-endian bytes, the form the block functions load. Clearing pos is enough
// to discard anything left in the buffer.
void set_iv(sha2_512_ctx* ctx, const uint64_t iv[8]) {
  for (int i = 0; i < 8; i++) Sha2Shape<uint64_t>::store(ctx->state + 8 * i, iv[i]);
  ctx->pos = 0;
  ctx->total = 0;
}

#if defined(VORN_SHA512_ARM)

// Two rounds per step on register pairs (low element first): ab = (a, b),
// cd, ef, gh likewise. SHA512H gives the two rounds' T1 values from (d, e),
// (f, g) and (g, h) plus K + W; SHA512H2 the two new a values from them and
// (a, b), c. The message words come in pairs, eight pairs in flight.
__attribute__((target("arch=armv8.2-a+sha3"))) void sha512_blocks_armv8(uint8_t state[64],
                                                                        const uint8_t* data,
                                                        size_t nblocks) noexcept {
  // vrev64q_u8 turns the big-endian bytes into native 64-bit words. The state stays in this form
  // across all blocks and is turned back only at the end.
  uint64x2_t ab = vreinterpretq_u64_u8(vrev64q_u8(vld1q_u8(state)));
  uint64x2_t cd = vreinterpretq_u64_u8(vrev64q_u8(vld1q_u8(state + 16)));
  uint64x2_t ef = vreinterpretq_u64_u8(vrev64q_u8(vld1q_u8(state + 32)));
  uint64x2_t gh = vreinterpretq_u64_u8(vrev64q_u8(vld1q_u8(state + 48)));
  for (; nblocks > 0; nblocks--, data += 128) {
    // Kept for the addition that closes each block.
    const uint64x2_t save_ab = ab, save_cd = cd, save_ef = ef, save_gh = gh;
    uint64x2_t m[8];
    for (int i = 0; i < 8; i++) m[i] = vreinterpretq_u64_u8(vrev64q_u8(vld1q_u8(data + 16 * i)));
#pragma GCC unroll 40
    for (int i = 0; i < 40; i++) {
      // The first eight pairs are the message itself. From then on slot i & 7 still holds the pair
      // eight back, which the new one replaces. At i = 8, W[16] and W[17] come from W[0..2] in
      // slots 0 and 1, W[14] and W[15] in slot 7, and W[9] and W[10], which vextq_u64 takes from
      // slots 4 and 5.
      if (i >= 8) {
        // (W[2i], W[2i+1]) from the pairs 8, 7, 4..3 and 1 back.
        m[i & 7] = vsha512su1q_u64(vsha512su0q_u64(m[i & 7], m[(i + 1) & 7]), m[(i + 7) & 7],
                                   vextq_u64(m[(i + 4) & 7], m[(i + 5) & 7], 1));
      }
      const uint64x2_t kw = vaddq_u64(m[i & 7], vld1q_u64(kSha512K + 2 * i));
      // The halves of kw are swapped because h, which the first of the two rounds consumes, sits
      // in the high element of gh. W[2i] + K[2i] therefore has to be in the high element too. The
      // two other extracts form (f, g) and (d, e), which straddle the register pairs.
      const uint64x2_t sum = vsha512hq_u64(vaddq_u64(gh, vextq_u64(kw, kw, 1)), vextq_u64(ef, gh, 1),
                                           vextq_u64(cd, ef, 1));
      // The order of these steps matters: each register is read for its old value before it is
      // overwritten. After two rounds the old (e, f) is the new (g, h), and the old (c, d) plus
      // the two T1 values is the new (e, f).
      gh = ef;
      ef = vaddq_u64(cd, sum);
      // cd briefly holds the new (a, b), as its old value is no longer needed after this call. The
      // swap then puts it in ab and moves the old (a, b) to cd, where it is the new (c, d).
      cd = vsha512h2q_u64(sum, cd, ab);
      std::swap(ab, cd);
    }
    // Adds the state from before the block, without which the rounds could be run backwards.
    ab = vaddq_u64(ab, save_ab);
    cd = vaddq_u64(cd, save_cd);
    ef = vaddq_u64(ef, save_ef);
    gh = vaddq_u64(gh, save_gh);
  }
  vst1q_u8(state, vrev64q_u8(vreinterpretq_u8_u64(ab)));
  vst1q_u8(state + 16, vrev64q_u8(vreinterpretq_u8_u64(cd)));
  vst1q_u8(state + 32, vrev64q_u8(vreinterpretq_u8_u64(ef)));
  vst1q_u8(state + 48, vrev64q_u8(vreinterpretq_u8_u64(gh)));
}

#endif

// Null until the first call of sha512_blocks. Internal linkage keeps it apart from the SHA-256
// pointer of the same name.
std::atomic<Sha512BlocksFn> g_blocks{nullptr};

}  // namespace

// Null here makes choose_blocks store the portable function instead, so the cache never stays null
// after a call.
Sha512BlocksFn sha512_blocks_accelerated() noexcept {
#if defined(VORN_SHA512_ARM)
  return platform::cpu_has_sha512() ? sha512_blocks_armv8 : nullptr;
#else
  return nullptr;
#endif
}

void sha512_blocks(uint8_t state[64], const uint8_t* data, size_t nblocks) noexcept {
  choose_blocks<Sha512BlocksFn, sha512_blocks_accelerated, sha512_blocks_portable>(g_blocks)(state, data, nblocks);
}

// One lane of the multi-lane body: the same rounds on scalar words.
void sha512_blocks_portable(uint8_t state[64], const uint8_t* data, size_t nblocks) noexcept {
  // The lane code takes arrays of pointers, one entry per stream; a single stream needs arrays of
  // one.
  uint8_t* const st[1] = {state};
  const uint8_t* const in[1] = {data};
  sha2_lanes<uint64_t, uint64_t, 1>(st, in, nblocks);
}

}  // namespace vorn::hash


namespace {

// Shared by the four one-shot functions, which differ only in initial value and output length. An
// empty message may come with a null data pointer, since update copies nothing when len is 0.
void sha2_512_oneshot(const uint64_t iv[8], uint8_t* out, size_t outlen, const uint8_t* data, size_t len) {
  sha2_512_ctx ctx;
  vorn::hash::set_iv(&ctx, iv);
  sha2_512_update(&ctx, data, len);
  sha2_512_final_len(&ctx, out, outlen);
  // Clears the chaining value and any buffered message bytes from the stack.
  vorn::secure_wipe(&ctx, sizeof ctx);
}

}  // namespace

using Buffer = vorn::hash::Sha2Buffer<sha2_512_ctx, 128, 16, 64, vorn::hash::sha512_blocks>;

extern "C" {

// The four variants share one context type and differ only in the starting state. The context does
// not remember which was chosen, so the caller must pass the matching length to
// sha2_512_final_len.
VORN_API void sha2_512_init(sha2_512_ctx* ctx) { vorn::hash::set_iv(ctx, vorn::hash::kIv512); }
VORN_API void sha2_384_init(sha2_512_ctx* ctx) { vorn::hash::set_iv(ctx, vorn::hash::kIv384); }
VORN_API void sha2_512_224_init(sha2_512_ctx* ctx) { vorn::hash::set_iv(ctx, vorn::hash::kIv512_224); }
VORN_API void sha2_512_256_init(sha2_512_ctx* ctx) { vorn::hash::set_iv(ctx, vorn::hash::kIv512_256); }

// With 100 bytes buffered and 200 more given, the first 28 complete a block, the next 128 are
// compressed from data directly and the last 44 are buffered.
VORN_API void sha2_512_update(sha2_512_ctx* ctx, const uint8_t* data, size_t len) { Buffer::update(ctx, data, len); }

// The length field takes 16 bytes, so padding fits in the current block up to 111 buffered bytes.
// From 112 on, that block is compressed here and a fresh one is filled.
VORN_API void sha2_512_final_pad(sha2_512_ctx* ctx) { Buffer::final_pad(ctx); }

// Does not pad or advance any counter; the buffer must already hold the finished block.
VORN_API void sha2_512_compress(sha2_512_ctx* ctx) { vorn::hash::sha512_blocks(ctx->state, ctx->buf, 1); }

// Cuts len to 64. The call pads and compresses in the context itself, so to go on hashing
// afterwards, take a copy first.
VORN_API void sha2_512_final_len(sha2_512_ctx* ctx, uint8_t* out, size_t len) { Buffer::final_len(ctx, out, len); }

// Lets a common prefix be hashed once and continued in several ways. Copying a context onto itself
// changes nothing.
VORN_API void sha2_512_copy(sha2_512_ctx* dst, const sha2_512_ctx* src) { Buffer::copy(dst, src); }

VORN_API void sha2_512(uint8_t out[64], const uint8_t* data, size_t len) {
  sha2_512_oneshot(vorn::hash::kIv512, out, 64, data, len);
}
VORN_API void sha2_384(uint8_t out[48], const uint8_t* data, size_t len) {
  sha2_512_oneshot(vorn::hash::kIv384, out, 48, data, len);
}
// 28 bytes end in the middle of the fourth 64-bit word. A plain byte copy is still right, because
// the state is kept in digest byte order.
VORN_API void sha2_512_224(uint8_t out[28], const uint8_t* data, size_t len) {
  sha2_512_oneshot(vorn::hash::kIv512_224, out, 28, data, len);
}
VORN_API void sha2_512_256(uint8_t out[32], const uint8_t* data, size_t len) {
  sha2_512_oneshot(vorn::hash::kIv512_256, out, 32, data, len);
}

}  // extern "C"
