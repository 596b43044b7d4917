#pragma once
// Block functions behind the SHA-2 interface. `state` is the chaining value
// in digest byte order (big-endian words), as kept in the contexts.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/services.h"

namespace vorn::hash {

// The round constants of FIPS 180-4 section 4.2.
extern const uint32_t kSha256K[64];
extern const uint64_t kSha512K[80];

// Portable SHA-256 compression of nblocks consecutive 64-byte blocks.
void sha256_blocks_portable(uint8_t state[32], const uint8_t* data, size_t nblocks) noexcept;
// The processor's SHA-256 instructions (x86 SHA-NI, ARMv8 SHA2), or nullptr
// when this machine has none.
using Sha256BlocksFn = void (*)(uint8_t state[32], const uint8_t* data, size_t nblocks) noexcept;
Sha256BlocksFn sha256_blocks_accelerated() noexcept;
// The implementation in use: accelerated when available and the portable
// builds are not forced, else portable.
void sha256_blocks(uint8_t state[32], const uint8_t* data, size_t nblocks) noexcept;

void sha512_blocks_portable(uint8_t state[64], const uint8_t* data, size_t nblocks) noexcept;
// The processor's SHA-512 instructions (Armv8.2 SHA512), or nullptr.
using Sha512BlocksFn = void (*)(uint8_t state[64], const uint8_t* data, size_t nblocks) noexcept;
Sha512BlocksFn sha512_blocks_accelerated() noexcept;
// Accelerated when available and the portable builds are not forced.
void sha512_blocks(uint8_t state[64], const uint8_t* data, size_t nblocks) noexcept;

// The compression sha256_blocks / sha512_blocks run: the accelerated one,
// asked for once and kept in `cache` (null until the first call; every
// thread resolves the same copy, so a race between first calls stores one
// value twice), unless the portable builds are forced (checked every call).
template <class Fn, Fn (*Accelerated)() noexcept, Fn Portable>
inline Fn choose_blocks(std::atomic<Fn>& cache) noexcept {
  Fn f = cache.load(std::memory_order_relaxed);
  if (f == nullptr) {
    f = Accelerated();
    if (f == nullptr) f = Portable;
    cache.store(f, std::memory_order_relaxed);
  }
  return platform::force_portable() ? Portable : f;
}

}  // namespace vorn::hash

#include <cstring>

namespace vorn::hash {

// The buffering, padding and copying around a compression function, shared
// by SHA-256 (64-byte blocks, 8-byte length) and SHA-512 (128-byte blocks,
// 16-byte length field of which only the low 64 bits are written).
template <class Ctx, size_t kBlock, size_t kLenField, size_t kState,
          void (*Blocks)(uint8_t*, const uint8_t*, size_t) noexcept>
struct Sha2Buffer {
  static_assert(sizeof(Ctx{}.buf) == kBlock && sizeof(Ctx{}.state) == kState);

  static void update(Ctx* ctx, const uint8_t* data, size_t len) noexcept {
    ctx->total += len;
    const size_t room = kBlock - ctx->pos;
    if (len < room) {
      if (len != 0) std::memcpy(ctx->buf + ctx->pos, data, len);
      ctx->pos += len;
      return;
    }
    if (ctx->pos != 0) {
      std::memcpy(ctx->buf + ctx->pos, data, room);
      Blocks(ctx->state, ctx->buf, 1);
      data += room;
      len -= room;
    }
    // Whole blocks are compressed straight from the caller's buffer.
    const size_t blocks = len / kBlock;
    if (blocks != 0) Blocks(ctx->state, data, blocks);
    data += blocks * kBlock;
    len -= blocks * kBlock;
    if (len != 0) std::memcpy(ctx->buf, data, len);
    ctx->pos = len;
  }

  // Pads in place and leaves the final block uncompressed, so callers can
  // patch it and run the compression themselves.
  static void final_pad(Ctx* ctx) noexcept {
    const size_t pos = ctx->pos & (kBlock - 1);
    ctx->buf[pos] = 0x80;
    std::memset(ctx->buf + pos + 1, 0, kBlock - 1 - pos);
    if (pos + 1 > kBlock - kLenField) {
      Blocks(ctx->state, ctx->buf, 1);
      std::memset(ctx->buf, 0, kBlock);
    }
    const uint64_t bits = ctx->total << 3;
    for (int i = 0; i < 8; i++) ctx->buf[kBlock - 8 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  }

  static void final_len(Ctx* ctx, uint8_t* out, size_t len) noexcept {
    final_pad(ctx);
    Blocks(ctx->state, ctx->buf, 1);
    if (len > kState) len = kState;
    if (len != 0) std::memcpy(out, ctx->state, len);
  }

  static void copy(Ctx* dst, const Ctx* src) noexcept {
    std::memcpy(dst->state, src->state, kState);
    const size_t pos = src->pos & (kBlock - 1);
    if (pos != 0 && dst != src) std::memcpy(dst->buf, src->buf, pos);
    dst->pos = src->pos;
    dst->total = src->total;
  }
};

}  // namespace vorn::hash
