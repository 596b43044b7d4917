// SHAKE256 instantiation of the SLH-DSA hash functions (FIPS 205 section
// 11.1).
//
// F, H and PRF absorb PK.seed || ADRS || input, at most 32 + 32 + 64 = 128
// bytes, which always fits one 136-byte SHAKE256 block: the padded block is
// laid straight into a Keccak state and permuted once. WOTS+ chains run one
// permutation per step this way. T_l and the message functions, whose inputs
// are longer, go through the sha3_ctx sponge.
#include "hash/keccak_x4.h"
#include "platform/secure.h"
#include "platform/services.h"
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
  load_keys(v, pk, sk, prm);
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

// ---- four lanes ----
//
// The same one-block hashes, four at a time: four Keccak states side by
// side, each laid out byte for byte as the one-lane state, permuted by the
// four-way Keccak. The states and chain values live on this stack (not in
// the key context the caller wipes), so each function wipes its own.

namespace {

struct X4 {
  alignas(32) uint64_t s[100];
  uint8_t* lane(unsigned i) { return reinterpret_cast<uint8_t*>(s + 25 * i); }
  ~X4() { secure_wipe(s, sizeof s); }
};

// Lane i's block PK.seed || adrs || in1 [|| in2], padded.
template <unsigned N, unsigned Inputs>
inline void x4_block(uint8_t* st, const uint8_t* pk_seed, const uint8_t* adrs, const uint8_t* in1,
                     const uint8_t* in2) {
  constexpr size_t used = N + 32 + Inputs * N;
  // The bytes past the input zeroed with whole vector stores: a plain
  // memset of the state becomes `rep stos` here, whose start-up cost was
  // most of the time spent outside the permutation.
  typedef uint64_t Zero16 __attribute__((vector_size(16), may_alias, aligned(8)));
  static_assert(used < kRate - 1, "input and padding must fit one block");
  constexpr size_t from = used & ~size_t{15};
  for (size_t k = from; k + 16 <= 200; k += 16) *reinterpret_cast<Zero16*>(st + k) = Zero16{};
  *reinterpret_cast<uint64_t*>(st + 192) = 0;
  std::memcpy(st, pk_seed, N);
  std::memcpy(st + N, adrs, 32);
  std::memcpy(st + N + 32, in1, N);
  if constexpr (Inputs == 2) std::memcpy(st + 2 * N + 32, in2, N);
  st[used] = 0x1f;
  st[kRate - 1] = 0x80;
}

template <unsigned N>
struct ShakeX4 {
  // The lanes of run_chains: each lane's own address and running value,
  // its block laid into its Keccak state for every permutation.
  struct ChainLanes {
    slh_var* v;
    X4 x;
    uint8_t adrs[4][32];
    uint8_t val[4][N];
    ~ChainLanes() { secure_wipe(val, sizeof val); }
    void begin(unsigned i, unsigned c, const uint8_t* from) {
      std::memcpy(adrs[i], v->adrs, 32);
      store_be32(adrs[i] + 24, c);
      if (from != nullptr) std::memcpy(val[i], from, N);
    }
    void prepare(unsigned i, bool prf, uint32_t pos) {
      store_be32(adrs[i] + 16, prf ? WOTS_PRF : WOTS_HASH);
      store_be32(adrs[i] + 28, prf ? 0 : pos);
      x4_block<N, 1>(x.lane(i), v->pk_seed, adrs[i], prf ? v->sk_seed : val[i], nullptr);
    }
    void idle(unsigned i) { std::memset(x.lane(i), 0, 200); }  // permuted and dropped
    void hash(const unsigned*, unsigned) { hash::keccak_f1600_x4(x.s); }
    void keep(unsigned i) { std::memcpy(val[i], x.lane(i), N); }
    const uint8_t* value(unsigned i) const { return val[i]; }
  };

  static void chains(slh_var* v, uint8_t* out, const uint8_t* in, const uint32_t* start, const uint32_t* steps,
                     unsigned count) {
    ChainLanes h{v, {}, {}, {}};
    run_chains<4, N>(h, out, in, start, steps, count);
  }

  static void fors_leaves(slh_var* v, uint8_t* const out[4], const uint32_t idx[4], unsigned lanes) {
    X4 x;
    uint8_t adrs[4][32];
    uint8_t sk[4][N];
    for (unsigned i = 0; i < 4; i++) {
      std::memcpy(adrs[i], v->adrs, 32);
      store_be32(adrs[i] + 16, FORS_PRF);
      store_be32(adrs[i] + 24, 0);
      store_be32(adrs[i] + 28, idx[i < lanes ? i : 0]);
      x4_block<N, 1>(x.lane(i), v->pk_seed, adrs[i], v->sk_seed, nullptr);
    }
    hash::keccak_f1600_x4(x.s);
    for (unsigned i = 0; i < 4; i++) {
      std::memcpy(sk[i], x.lane(i), N);
      store_be32(adrs[i] + 16, FORS_TREE);
      x4_block<N, 1>(x.lane(i), v->pk_seed, adrs[i], sk[i], nullptr);
    }
    hash::keccak_f1600_x4(x.s);
    for (unsigned i = 0; i < lanes; i++) std::memcpy(out[i], x.lane(i), N);
    secure_wipe(sk, sizeof sk);
  }

  static void nodes(slh_var* v, uint8_t* const out[4], const uint8_t* const left[4], const uint8_t* const right[4],
                    uint32_t height, const uint32_t idx[4], unsigned lanes) {
    X4 x;
    uint8_t adrs[32];
    for (unsigned i = 0; i < 4; i++) {
      const unsigned l = i < lanes ? i : 0;
      std::memcpy(adrs, v->adrs, 32);
      store_be32(adrs + 24, height);
      store_be32(adrs + 28, idx[l]);
      x4_block<N, 2>(x.lane(i), v->pk_seed, adrs, left[l], right[l]);
    }
    hash::keccak_f1600_x4(x.s);
    for (unsigned i = 0; i < lanes; i++) std::memcpy(out[i], x.lane(i), N);
  }
};

constexpr Lanes kShakeX4[3] = {
    {4, ShakeX4<16>::chains, ShakeX4<16>::fors_leaves, ShakeX4<16>::nodes},
    {4, ShakeX4<24>::chains, ShakeX4<24>::fors_leaves, ShakeX4<24>::nodes},
    {4, ShakeX4<32>::chains, ShakeX4<32>::fors_leaves, ShakeX4<32>::nodes},
};

}  // namespace

// Four lanes pay where the four-way Keccak is a vector copy (AVX2, about two
// single permutations' time for four, less with AVX-512; the SHA-3
// instructions on AArch64); elsewhere the tuned one-lane permutation is as
// fast, so other processors keep one lane (the SHA-2 sets choose theirs in
// slh_sha2.cpp).
const Lanes* shake_lanes(const slh_param* p) {
  if (p->mk_var != shake_mk_var || !hash::keccak_x4_pays()) return nullptr;
  switch (p->n) {
    case 16: return &kShakeX4[0];
    case 24: return &kShakeX4[1];
    case 32: return &kShakeX4[2];
    default: return nullptr;
  }
}

}  // namespace vorn::slhdsa
