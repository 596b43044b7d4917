// SHAKE256 instantiation of the SLH-DSA hash functions (FIPS 205 section
// 11.1).
//
// F, H and PRF absorb PK.seed || ADRS || input, at most 32 + 32 + 64 = 128
// bytes, which always fits one 136-byte SHAKE256 block: the padded block is
// laid straight into a Keccak state and permuted once. WOTS+ chains run one
// permutation per step this way. T_l and the message functions, whose inputs
// are longer, go through the sha3_ctx sponge.
#include "platform/secure.h"
#include "slhdsa/slh_internal.h"

namespace vorn::slhdsa {

namespace {

constexpr size_t kRate = 136;  // SHAKE256

// One-block SHAKE256(PK.seed || ADRS || in1 [|| in2]) into out (N bytes).
template <unsigned N, unsigned Inputs>
inline void shake_block(slh_var* v, uint8_t* out, const uint8_t* in1, const uint8_t* in2) {
  constexpr size_t used = N + 32 + Inputs * N;
  static_assert(used < kRate - 1, "input and padding must fit one block");
  uint8_t* s = v->work.keccak;
  std::memset(s, 0, 200);
  std::memcpy(s, v->pk_seed, N);
  std::memcpy(s + N, v->adrs, 32);
  std::memcpy(s + N + 32, in1, N);
  if constexpr (Inputs == 2) std::memcpy(s + 2 * N + 32, in2, N);
  s[used] = 0x1f;
  s[kRate - 1] = 0x80;
  keccak_f1600(s);
  std::memcpy(out, s, N);
}

struct ShakeAbsorber {
  sha3_ctx* c;
  void operator()(const uint8_t* p, size_t len) const { sha3_update(c, p, len); }
};

}  // namespace

void shake_mk_var(slh_var* v, const uint8_t* pk, const uint8_t* sk, const slh_param* prm) {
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
  v->adrs = v->adrs_buf;
  std::memset(v->adrs_buf, 0, sizeof v->adrs_buf);
}

template <unsigned N>
void ShakeHash<N>::f(slh_var* v, uint8_t* out, const uint8_t* in) {
  shake_block<N, 1>(v, out, in, nullptr);
}

template <unsigned N>
void ShakeHash<N>::prf(slh_var* v, uint8_t* out) {
  shake_block<N, 1>(v, out, v->sk_seed, nullptr);
}

template <unsigned N>
void ShakeHash<N>::h(slh_var* v, uint8_t* out, const uint8_t* left, const uint8_t* right) {
  shake_block<N, 2>(v, out, left, right);
}

template <unsigned N>
void ShakeHash<N>::t(slh_var* v, uint8_t* out, const uint8_t* in, size_t inlen) {
  sha3_ctx& c = v->work.s3;
  sha3_init(&c, 32);
  sha3_update(&c, v->pk_seed, N);
  sha3_update(&c, v->adrs, 32);
  sha3_update(&c, in, inlen);
  shake_out(&c, out, N);
}

template <unsigned N>
void ShakeHash<N>::chain(slh_var* v, uint8_t* out, const uint8_t* in, uint32_t start, uint32_t steps) {
  if (steps == 0) {
    if (out != in) std::memcpy(out, in, N);
    return;
  }
  // Each step is F with the next hash address: rebuild the one block from
  // PK.seed, the address and the running value, permute once.
  uint8_t* s = v->work.keccak;
  std::memcpy(v->val, in, N);
  adrs_set_hash(v, start);
  for (uint32_t i = 0; i < steps; i++) {
    std::memset(s, 0, 200);
    std::memcpy(s, v->pk_seed, N);
    std::memcpy(s + N, v->adrs, 28);
    store_be32(s + N + 28, start + i);
    std::memcpy(s + N + 32, v->val, N);
    s[2 * N + 32] = 0x1f;
    s[kRate - 1] = 0x80;
    keccak_f1600(s);
    std::memcpy(v->val, s, N);
  }
  std::memcpy(out, v->val, N);
  adrs_set_hash(v, start + steps - 1);
}

template <unsigned N>
void ShakeHash<N>::prf_msg(slh_var* v, uint8_t* out, const uint8_t* opt_rand, const uint8_t* msg, size_t msglen,
                           const uint8_t* ctx, size_t ctxlen) {
  sha3_ctx c;
  sha3_init(&c, 32);
  sha3_update(&c, v->sk_prf, N);
  sha3_update(&c, opt_rand, N);
  absorb_message(ShakeAbsorber{&c}, msg, msglen, ctx, ctxlen);
  shake_out(&c, out, N);
  secure_wipe(&c, sizeof c);
}

template <unsigned N>
void ShakeHash<N>::h_msg(slh_var* v, uint8_t* out, const uint8_t* r, const uint8_t* msg, size_t msglen,
                         const uint8_t* ctx, size_t ctxlen) {
  sha3_ctx c;
  sha3_init(&c, 32);
  sha3_update(&c, r, N);
  sha3_update(&c, v->pk_seed, N);
  sha3_update(&c, v->pk_root, N);
  absorb_message(ShakeAbsorber{&c}, msg, msglen, ctx, ctxlen);
  shake_out(&c, out, v->prm->m);
}

template struct ShakeHash<16>;
template struct ShakeHash<24>;
template struct ShakeHash<32>;

}  // namespace vorn::slhdsa
