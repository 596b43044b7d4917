// Stand-alone SHA-3 and SHAKE over a byte-oriented sponge (keccak_f1600,
// the byte-state entry of keccak_f1600.cpp). For SHAKE, mdlen doubles as the "still absorbing" flag:
// the first shake_out pads and sets it to 0.
#include <cstring>

#include "platform/secure.h"
#include "vorn/sha3.h"

namespace {

// Output lengths above 99 bytes would leave no rate at all; they are cut
// to 99 so that the sponge never indexes outside its 200-byte state.
constexpr size_t kMaxMdlen = 99;

}  // namespace

extern "C" {

VORN_API void sha3_init(sha3_ctx* ctx, size_t mdlen) {
  if (mdlen > kMaxMdlen) mdlen = kMaxMdlen;
  std::memset(ctx->st, 0, sizeof ctx->st);
  ctx->pos = 0;
  ctx->rate = 200 - 2 * mdlen;
  ctx->mdlen = mdlen;
}

VORN_API void sha3_update(sha3_ctx* ctx, const uint8_t* data, size_t len) {
  const size_t rate = ctx->rate;
  size_t pos = ctx->pos;
  while (len > 0) {
    size_t take = rate - pos;
    if (take > len) take = len;
    for (size_t i = 0; i < take; i++) ctx->st[pos + i] ^= data[i];
    pos += take;
    data += take;
    len -= take;
    // A full block is permuted at once, even when no input follows.
    if (pos == rate) {
      keccak_f1600(ctx->st);
      pos = 0;
    }
  }
  ctx->pos = pos;
}

VORN_API void sha3_final(sha3_ctx* ctx, uint8_t* out) {
  ctx->st[ctx->pos] ^= 0x06;
  ctx->st[ctx->rate - 1] ^= 0x80;
  keccak_f1600(ctx->st);
  std::memcpy(out, ctx->st, ctx->mdlen);
}

VORN_API void shake_out(sha3_ctx* ctx, uint8_t* out, size_t len) {
  if (ctx->mdlen != 0) {
    ctx->st[ctx->pos] ^= 0x1F;
    ctx->st[ctx->rate - 1] ^= 0x80;
    keccak_f1600(ctx->st);
    ctx->pos = 0;
    ctx->mdlen = 0;
  }
  const size_t rate = ctx->rate;
  size_t pos = ctx->pos;
  while (len > 0) {
    // The next block is computed only when a byte of it is wanted.
    if (pos == rate) {
      keccak_f1600(ctx->st);
      pos = 0;
    }
    size_t take = rate - pos;
    if (take > len) take = len;
    std::memcpy(out, ctx->st + pos, take);
    pos += take;
    out += take;
    len -= take;
  }
  ctx->pos = pos;
}

VORN_API void sha3(uint8_t* out, size_t mdlen, const uint8_t* data, size_t len) {
  sha3_ctx ctx;
  sha3_init(&ctx, mdlen);
  sha3_update(&ctx, data, len);
  sha3_final(&ctx, out);
  vorn::secure_wipe(&ctx, sizeof ctx);
}

VORN_API void shake(uint8_t* out, size_t outlen, const uint8_t* data, size_t len, size_t mdlen) {
  sha3_ctx ctx;
  sha3_init(&ctx, mdlen);
  sha3_update(&ctx, data, len);
  shake_out(&ctx, out, outlen);
  vorn::secure_wipe(&ctx, sizeof ctx);
}

}  // extern "C"
