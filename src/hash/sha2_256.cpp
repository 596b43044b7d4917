// SHA-224 and SHA-256 (FIPS 180-4). The compression uses the processor's
// SHA-256 instructions when it has them (x86 SHA-NI, ARMv8 SHA2) and the
// portable code otherwise; both give the same bytes.
#include <atomic>
#include <cstring>

#include "hash/sha2_internal.h"
#include "hash/sha2_lanes_body.h"
#include "hash/sha2_lanes.h"
#include "platform/secure.h"
#include "platform/services.h"
#include "vorn/sha2.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define VORN_SHA256_X86 1
#elif defined(__aarch64__)
#include <arm_neon.h>
#define VORN_SHA256_ARM 1
#endif

namespace vorn::hash {

// The alignment is needed: shani_streams reads the table with _mm_load_si128, which faults on an
// address that is not a multiple of 16.
alignas(64) constinit const uint32_t kSha256K[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

namespace {

constexpr uint32_t kIv256[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
constexpr uint32_t kIv224[8] = {0xc1059ed8u, 0x367cd507u, 0x3070dd17u, 0xf70e5939u,
                                0xffc00b31u, 0x68581511u, 0x64f98fa7u, 0xbefa4fa4u};

// The words go in through Sha2Shape's store so that the state is in digest byte order from the
// start, as the block functions expect. The block buffer is left as it was, because with pos at 0
// none of its bytes count as message.
void set_iv(sha2_256_ctx* ctx, const uint32_t iv[8]) {
  for (int i = 0; i < 8; i++) Sha2Shape<uint32_t>::store(ctx->state + 4 * i, iv[i]);
  ctx->pos = 0;
  ctx->total = 0;
}

#if defined(VORN_SHA256_X86)

// Four rounds per group g; the message words of group g+4 are formed from
// groups g..g+3 with sha256msg1/msg2 as soon as group g+3 is loaded. S
// independent streams run interleaved, round group by round group: one
// stream waits on the latency of sha256rnds2, several keep the unit busy.
template <unsigned S>
__attribute__((target("sha,sse4.1"))) inline void shani_streams(uint8_t* const state[], const uint8_t* const data[],
                                                               size_t nblocks) noexcept {
  // Reverses the bytes inside each 32-bit word. Message bytes 61 62 63 80 load as 0x80636261 on
  // this little-endian machine and become 0x61626380.
  const __m128i bswap_words = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i s0[S], s1[S];
  for (unsigned j = 0; j < S; j++) {
    // state bytes -> words A..D, E..H -> the ABEF/CDGH pairing the instructions use.
    const __m128i abcd = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state[j])), bswap_words);
    __m128i efgh = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state[j] + 16)), bswap_words);
    const __m128i tmp = _mm_shuffle_epi32(abcd, 0xB1);  // C D A B -> lanes (B,A,D,C)
    efgh = _mm_shuffle_epi32(efgh, 0x1B);               // lanes (H,G,F,E)
    s0[j] = _mm_alignr_epi8(tmp, efgh, 8);              // A B E F (high to low)
    s1[j] = _mm_blend_epi16(efgh, tmp, 0xF0);           // C D G H
  }

  for (size_t off = 0; off < 64 * nblocks; off += 64) {
    __m128i save0[S], save1[S], m[S][4];
    // The state before the block, added back after its 64 rounds.
    for (unsigned j = 0; j < S; j++) save0[j] = s0[j], save1[j] = s1[j];
#pragma GCC unroll 16
    for (int g = 0; g < 16; g++) {
      const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256K + 4 * g));
#pragma GCC unroll 8
      for (unsigned j = 0; j < S; j++) {
        // Only the first four groups read the message. After that m[j] is a ring of four vectors,
        // in which group g lives in slot g & 3.
        if (g < 4) {
          m[j][g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data[j] + off + 16 * g)),
                                     bswap_words);
        }
        __m128i w = _mm_add_epi32(m[j][g & 3], k);
        // Does two rounds with the low two words of w and returns the new ABEF. The old ABEF is by
        // definition the new CDGH, so s0 and s1 trade roles here, and the second call below trades
        // them back.
        s1[j] = _mm_sha256rnds2_epu32(s1[j], s0[j], w);
        // Finishes groups 4 to 15; there is no group 16 to prepare. At g = 3, t is W[9..12], the
        // words seven back from W[16..19], and slot 0 receives W[16..19].
        if (g >= 3 && g < 15) {
          // m[(g+1)&3] already holds msg1(M[g-3], M[g-2]); finish M[g+1].
          const __m128i t = _mm_alignr_epi8(m[j][g & 3], m[j][(g + 3) & 3], 4);
          m[j][(g + 1) & 3] = _mm_add_epi32(m[j][(g + 1) & 3], t);
          // sha256msg2 must come after the addition of t, since W[18] and W[19] depend on the
          // finished W[16] and W[17].
          m[j][(g + 1) & 3] = _mm_sha256msg2_epu32(m[j][(g + 1) & 3], m[j][g & 3]);
        }
        // Brings the upper two words down to the half that sha256rnds2 reads.
        w = _mm_shuffle_epi32(w, 0x0E);
        s0[j] = _mm_sha256rnds2_epu32(s0[j], s1[j], w);
        // Starts group g+3 in the slot of group g-1. This has to follow the alignr above, which
        // still reads that slot. At g = 1 slot 0 turns from W[0..3] into the first part of
        // W[16..19], which is completed at g = 3.
        if (g >= 1 && g < 13) m[j][(g + 3) & 3] = _mm_sha256msg1_epu32(m[j][(g + 3) & 3], m[j][g & 3]);
      }
    }
    for (unsigned j = 0; j < S; j++) {
      s0[j] = _mm_add_epi32(s0[j], save0[j]);
      s1[j] = _mm_add_epi32(s1[j], save1[j]);
    }
  }

  // Undoes the ABEF/CDGH pairing and returns the words to big-endian bytes, once for the whole run
  // of blocks.
  for (unsigned j = 0; j < S; j++) {
    const __m128i tmp = _mm_shuffle_epi32(s0[j], 0x1B);          // F E B A
    const __m128i t1 = _mm_shuffle_epi32(s1[j], 0xB1);           // D C H G
    const __m128i abcd = _mm_blend_epi16(tmp, t1, 0xF0);         // D C B A
    const __m128i efgh = _mm_alignr_epi8(t1, tmp, 8);            // H G F E
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state[j]), _mm_shuffle_epi8(abcd, bswap_words));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state[j] + 16), _mm_shuffle_epi8(efgh, bswap_words));
  }
}

__attribute__((target("sha,sse4.1"))) void sha256_blocks_shani(uint8_t state[32], const uint8_t* data,
                                                              size_t nblocks) noexcept {
  uint8_t* const st[1] = {state};
  const uint8_t* const d[1] = {data};
  shani_streams<1>(st, d, nblocks);
}

}  // namespace

// Neither this nor the wider variants below check the processor, so the caller must know that
// SHA-NI is present. All streams advance together by the same nblocks.
void sha256_x2_shani(uint8_t* const state[2], const uint8_t* const data[2], size_t nblocks) noexcept {
  shani_streams<2>(state, data, nblocks);
}
void sha256_x4_shani(uint8_t* const state[4], const uint8_t* const data[4], size_t nblocks) noexcept {
  shani_streams<4>(state, data, nblocks);
}
void sha256_x8_shani(uint8_t* const state[8], const uint8_t* const data[8], size_t nblocks) noexcept {
  shani_streams<8>(state, data, nblocks);
}

namespace {

// SSSE3 is needed for the byte shuffle and alignr, SSE4.1 for the blend. A processor that lacks
// one of the queried CPUID leaves counts as having no SHA-NI.
bool cpu_has_sha_ni() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool sha = (b >> 29) & 1;
  return ssse3 && sse41 && sha;
}

#elif defined(VORN_SHA256_ARM)

__attribute__((target("+crypto"))) void sha256_blocks_armv8(uint8_t state[32], const uint8_t* data,
                                                         size_t nblocks) noexcept {
  uint32x4_t abcd = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(state)));
  uint32x4_t efgh = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(state + 16)));
  for (; nblocks > 0; nblocks--, data += 64) {
    const uint32x4_t save0 = abcd, save1 = efgh;
    uint32x4_t m[4];
    for (int i = 0; i < 4; i++) m[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(data + 16 * i)));
#pragma GCC unroll 16
    for (int g = 0; g < 16; g++) {
      // w has to be taken before the slot is overwritten with group g+4. The last such update, at
      // g = 11, yields group 15.
      const uint32x4_t w = vaddq_u32(m[g & 3], vld1q_u32(kSha256K + 4 * g));
      if (g < 12) m[g & 3] = vsha256su1q_u32(vsha256su0q_u32(m[g & 3], m[(g + 1) & 3]), m[(g + 2) & 3],
                                             m[(g + 3) & 3]);
      // vsha256h2q_u32 needs abcd as it was before these four rounds, and the next line replaces
      // it.
      const uint32x4_t prev = abcd;
      abcd = vsha256hq_u32(abcd, efgh, w);
      efgh = vsha256h2q_u32(efgh, prev, w);
    }
    abcd = vaddq_u32(abcd, save0);
    efgh = vaddq_u32(efgh, save1);
  }
  vst1q_u8(state, vrev32q_u8(vreinterpretq_u8_u32(abcd)));
  vst1q_u8(state + 16, vrev32q_u8(vreinterpretq_u8_u32(efgh)));
}

#endif

// Null means not chosen yet. The pointer publishes no other data, so relaxed ordering is enough.
std::atomic<Sha256BlocksFn> g_blocks{nullptr};

}  // namespace

// One lane of the multi-lane body: the same rounds on scalar words.
void sha256_blocks_portable(uint8_t state[32], const uint8_t* data, size_t nblocks) noexcept {
  uint8_t* const st[1] = {state};
  const uint8_t* const in[1] = {data};
  sha2_lanes<uint32_t, uint32_t, 1>(st, in, nblocks);
}

// Queries the processor again on every call; it is choose_blocks that remembers the answer.
Sha256BlocksFn sha256_blocks_accelerated() noexcept {
#if defined(VORN_SHA256_X86)
  return cpu_has_sha_ni() ? sha256_blocks_shani : nullptr;
#elif defined(VORN_SHA256_ARM)
  return platform::cpu_has_sha2() ? sha256_blocks_armv8 : nullptr;
#else
  return nullptr;
#endif
}

void sha256_blocks(uint8_t state[32], const uint8_t* data, size_t nblocks) noexcept {
  choose_blocks<Sha256BlocksFn, sha256_blocks_accelerated, sha256_blocks_portable>(g_blocks)(state, data, nblocks);
}

}  // namespace vorn::hash


using Buffer = vorn::hash::Sha2Buffer<sha2_256_ctx, 64, 8, 32, vorn::hash::sha256_blocks>;

extern "C" {

VORN_API void sha2_256_init(sha2_256_ctx* ctx) { vorn::hash::set_iv(ctx, vorn::hash::kIv256); }

VORN_API void sha2_224_init(sha2_256_ctx* ctx) { vorn::hash::set_iv(ctx, vorn::hash::kIv224); }

VORN_API void sha2_256_update(sha2_256_ctx* ctx, const uint8_t* data, size_t len) { Buffer::update(ctx, data, len); }

// Compresses one block itself when the length no longer fits: with 55 bytes buffered the padding
// stays in the same block, with 56 it spills into a second one. Either way the last block is left
// for sha2_256_compress.
VORN_API void sha2_256_final_pad(sha2_256_ctx* ctx) { Buffer::final_pad(ctx); }

// Runs on the buffer as it stands and leaves pos and total alone, so it is meant for a block that
// final_pad has completed.
VORN_API void sha2_256_compress(sha2_256_ctx* ctx) { vorn::hash::sha256_blocks(ctx->state, ctx->buf, 1); }

// The context does not record which variant it was started as, so a SHA-224 caller has to pass 28.
// Lengths above 32 are cut to 32.
VORN_API void sha2_256_final_len(sha2_256_ctx* ctx, uint8_t* out, size_t len) { Buffer::final_len(ctx, out, len); }

// Copies only the buffered bytes that count; the rest of dst's buffer keeps its old content.
VORN_API void sha2_256_copy(sha2_256_ctx* dst, const sha2_256_ctx* src) { Buffer::copy(dst, src); }

VORN_API void sha2_256(uint8_t out[32], const uint8_t* data, size_t len) {
  sha2_256_ctx ctx;
  sha2_256_init(&ctx);
  sha2_256_update(&ctx, data, len);
  sha2_256_final_len(&ctx, out, 32);
  // The context still holds the chaining value and the tail of the message, which may be secret.
  vorn::secure_wipe(&ctx, sizeof ctx);
}

VORN_API void sha2_224(uint8_t out[28], const uint8_t* data, size_t len) {
  sha2_256_ctx ctx;
  sha2_224_init(&ctx);
  sha2_256_update(&ctx, data, len);
  // SHA-224 is the first 28 bytes of the final state; the different initial value keeps it from
  // being a prefix of SHA-256.
  sha2_256_final_len(&ctx, out, 28);
  vorn::secure_wipe(&ctx, sizeof ctx);
}

}  // extern "C"
