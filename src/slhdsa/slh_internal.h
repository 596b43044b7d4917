#pragma once
// SLH-DSA engine internals: the per-operation key context, the address
// layout and the parameter-independent building blocks. Everything that
// differs between parameter sets is reached through the slh_param descriptor.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vorn/sha2.h"
#include "vorn/sha3.h"
#include "vorn/slhdsa.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the SHAKE fast paths write bytes into little-endian Keccak lanes");

// Key context. The first fields are the keys and the address; the hashing
// scratch at the end lets one wipe at the end of an operation cover every
// intermediate chain value.
struct slh_var {
  const slh_param* prm;
  uint8_t sk_seed[32];
  uint8_t sk_prf[32];
  uint8_t pk_seed[32];
  uint8_t pk_root[32];
  uint8_t* adrs;  // points at adrs_buf
  uint8_t adrs_buf[32];
  sha2_256_ctx sha256_mid;  // PK.seed || 0^(64-n), one compressed block
  sha2_512_ctx sha512_mid;  // PK.seed || 0^(128-n), n > 16 only
  union {
    sha2_256_ctx s256;
    sha2_512_ctx s512;
    sha3_ctx s3;
    alignas(8) uint8_t keccak[200];
  } work;
  uint8_t val[32];  // running chain value of the SHAKE fast path
};

namespace vorn::slhdsa {

constexpr unsigned kMaxN = 32;
constexpr unsigned kMaxLen = 2 * kMaxN + 3;  // WOTS+ chains with lg_w = 4
constexpr unsigned kMaxHp = 9;
constexpr unsigned kMaxA = 14;
constexpr unsigned kMaxK = 35;
constexpr unsigned kMaxM = 49;
constexpr size_t kNoContext = 256;  // message functions: hash the message unchanged

enum AdrsType : uint32_t {
  WOTS_HASH = 0,
  WOTS_PK = 1,
  TREE = 2,
  FORS_TREE = 3,
  FORS_ROOTS = 4,
  WOTS_PRF = 5,
  FORS_PRF = 6,
};

inline void store_be32(uint8_t* p, uint32_t x) {
  p[0] = static_cast<uint8_t>(x >> 24);
  p[1] = static_cast<uint8_t>(x >> 16);
  p[2] = static_cast<uint8_t>(x >> 8);
  p[3] = static_cast<uint8_t>(x);
}

inline void store_be64(uint8_t* p, uint64_t x) {
  store_be32(p, static_cast<uint32_t>(x >> 32));
  store_be32(p + 4, static_cast<uint32_t>(x));
}

// Address words (FIPS 205 section 4.2), always written whole, big-endian.
inline void adrs_set_layer(slh_var* v, uint32_t l) { store_be32(v->adrs, l); }
inline void adrs_set_tree(slh_var* v, uint64_t t) {
  store_be32(v->adrs + 4, 0);
  store_be64(v->adrs + 8, t);
}
inline void adrs_set_type(slh_var* v, uint32_t t) { store_be32(v->adrs + 16, t); }
inline void adrs_set_type_and_clear(slh_var* v, uint32_t t) {
  store_be32(v->adrs + 16, t);
  std::memset(v->adrs + 20, 0, 12);
}
inline void adrs_set_keypair(slh_var* v, uint32_t kp) { store_be32(v->adrs + 20, kp); }
inline void adrs_set_chain(slh_var* v, uint32_t c) { store_be32(v->adrs + 24, c); }
inline void adrs_set_height(slh_var* v, uint32_t z) { store_be32(v->adrs + 24, z); }
inline void adrs_set_hash(slh_var* v, uint32_t h) { store_be32(v->adrs + 28, h); }
inline void adrs_set_index(slh_var* v, uint32_t i) { store_be32(v->adrs + 28, i); }
inline void adrs_clear_low(slh_var* v) { std::memset(v->adrs + 24, 0, 8); }

// Compressed address of the SHA-2 instantiation (22 bytes).
inline void adrs_compress(uint8_t* out, const uint8_t* adrs) {
  out[0] = adrs[3];
  std::memcpy(out + 1, adrs + 8, 8);
  out[9] = adrs[19];
  std::memcpy(out + 10, adrs + 20, 12);
}

// The message prefix M' = 0x00 || |ctx| || ctx of pure signing; nothing
// for kNoContext.
template <class Absorb>
inline void absorb_message(Absorb&& absorb, const uint8_t* msg, size_t msglen, const uint8_t* ctx,
                           size_t ctxlen) {
  if (ctxlen != kNoContext) {
    const uint8_t head[2] = {0x00, static_cast<uint8_t>(ctxlen)};
    absorb(head, 2);
    if (ctxlen != 0) absorb(ctx, ctxlen);
  }
  if (msglen != 0) absorb(msg, msglen);
}

// Hash instantiations (slh_sha2.cpp, slh_shake.cpp), templates over n.
void sha2_mk_var(slh_var* v, const uint8_t* pk, const uint8_t* sk, const slh_param* prm);
void shake_mk_var(slh_var* v, const uint8_t* pk, const uint8_t* sk, const slh_param* prm);

template <unsigned N>
struct Sha2Hash {
  static void chain(slh_var* v, uint8_t* out, const uint8_t* in, uint32_t start, uint32_t steps);
  static void h_msg(slh_var* v, uint8_t* out, const uint8_t* r, const uint8_t* msg, size_t msglen,
                    const uint8_t* ctx, size_t ctxlen);
  static void prf(slh_var* v, uint8_t* out);
  static void prf_msg(slh_var* v, uint8_t* out, const uint8_t* opt_rand, const uint8_t* msg, size_t msglen,
                      const uint8_t* ctx, size_t ctxlen);
  static void f(slh_var* v, uint8_t* out, const uint8_t* in);
  static void h(slh_var* v, uint8_t* out, const uint8_t* left, const uint8_t* right);
  static void t(slh_var* v, uint8_t* out, const uint8_t* in, size_t inlen);
};

template <unsigned N>
struct ShakeHash {
  static void chain(slh_var* v, uint8_t* out, const uint8_t* in, uint32_t start, uint32_t steps);
  static void h_msg(slh_var* v, uint8_t* out, const uint8_t* r, const uint8_t* msg, size_t msglen,
                    const uint8_t* ctx, size_t ctxlen);
  static void prf(slh_var* v, uint8_t* out);
  static void prf_msg(slh_var* v, uint8_t* out, const uint8_t* opt_rand, const uint8_t* msg, size_t msglen,
                      const uint8_t* ctx, size_t ctxlen);
  static void f(slh_var* v, uint8_t* out, const uint8_t* in);
  static void h(slh_var* v, uint8_t* out, const uint8_t* left, const uint8_t* right);
  static void t(slh_var* v, uint8_t* out, const uint8_t* in, size_t inlen);
};

// A WOTS+ chain started from its secret value, and a FORS leaf (mode 1) or
// secret (mode 0). Both are made of a family's prf, f and chain alone, so one
// body serves the SHA-2 and the SHAKE instantiations.
template <class H>
void wots_chain(slh_var* v, uint8_t* out, uint32_t steps) {
  adrs_set_type(v, WOTS_PRF);
  adrs_set_hash(v, 0);
  H::prf(v, out);
  adrs_set_type(v, WOTS_HASH);
  H::chain(v, out, out, 0, steps);
}

template <class H>
void fors_hash(slh_var* v, uint8_t* out, int mode) {
  adrs_set_type(v, FORS_PRF);
  adrs_set_height(v, 0);
  H::prf(v, out);
  if (mode == 1) {
    adrs_set_type(v, FORS_TREE);
    H::f(v, out, out);
  }
}

// Multi-lane forms of the hot hashes, for instantiations that have them
// (SHAKE with the four-way Keccak, SHA-2 with the multi-lane SHA-256 and
// SHA-512 of the hash layer). Each lane works on its own copy of the
// context's address; `lanes` (1..width) says how many lanes carry work. The
// context's address is left with unspecified low words; callers set what
// they need.
constexpr unsigned kMaxLanes = 16;
struct Lanes {
  unsigned width;  // lanes per call of fors_leaves and nodes, at most kMaxLanes
  // All `count` WOTS+ chains of the current key pair (chain c is chain
  // address c): chain c runs steps[c] steps from hash address start[c],
  // from in + c*n, or from its secret value (PRF) when in is nullptr
  // (start 0 then), into out + c*n. A lane that finishes its chain takes
  // the next one, so unequal lengths keep all lanes busy.
  void (*chains)(slh_var* v, uint8_t* out, const uint8_t* in, const uint32_t* start, const uint32_t* steps,
                 unsigned count);
  // FORS leaves F(PRF) at tree indices idx[i] (the address's index word).
  void (*fors_leaves)(slh_var* v, uint8_t* const out[], const uint32_t idx[], unsigned lanes);
  // H of node pairs with the current address type and keypair, at height
  // height and indices idx[i].
  void (*nodes)(slh_var* v, uint8_t* const out[], const uint8_t* const left[], const uint8_t* const right[],
                uint32_t height, const uint32_t idx[], unsigned lanes);
};

// The lane scheduling of Lanes::chains, shared by the instantiations:
// kLanes lanes side by side, a lane that finishes its chain taking the next
// one. H lays and hashes the lanes' blocks:
//   h.begin(i, c, from)     lane i takes chain c, from the n-byte value
//                           `from`, or from its secret value (nullptr)
//   h.prepare(i, prf, pos)  lays lane i's next hash: the PRF, or F at hash
//                           address pos on the lane's running value
//   h.idle(i)               lane i carries no work in the next hash
//   h.hash(busy, nbusy)     one hash on the lanes listed in busy
//   h.keep(i), h.value(i)   the hash result becomes the running value; it
// Only public numbers (chain lengths and positions) steer the schedule.
template <unsigned kLanes, unsigned N, class H>
void run_chains(H& h, uint8_t* out, const uint8_t* in, const uint32_t* start, const uint32_t* steps,
                unsigned count) {
  struct Lane {
    unsigned chain;     // count when idle
    bool prf;           // the next hash computes the secret value
    uint32_t pos, end;  // hash addresses still to apply: pos .. end-1
  };
  Lane lane[kLanes];
  unsigned busy[kLanes];
  unsigned next = 0;
  for (Lane& l : lane) l.chain = count;
  for (;;) {
    unsigned nbusy = 0;
    for (unsigned i = 0; i < kLanes; i++) {
      Lane& l = lane[i];
      // An idle lane takes the next chain; chains with nothing to compute
      // (no PRF, no step) are copied at once.
      while (l.chain == count && next < count) {
        const unsigned c = next++;
        const uint8_t* from = in != nullptr ? in + static_cast<size_t>(c) * N : nullptr;
        if (from != nullptr && steps[c] == 0) {
          std::memcpy(out + static_cast<size_t>(c) * N, from, N);
          continue;
        }
        l = Lane{c, from == nullptr, start[c], start[c] + steps[c]};
        h.begin(i, c, from);
      }
      if (l.chain == count) {
        h.idle(i);
        continue;
      }
      h.prepare(i, l.prf, l.pos);
      busy[nbusy++] = i;
    }
    if (nbusy == 0) return;
    h.hash(busy, nbusy);
    for (unsigned j = 0; j < nbusy; j++) {
      Lane& l = lane[busy[j]];
      h.keep(busy[j]);
      if (l.prf)
        l.prf = false;
      else
        l.pos++;
      if (l.pos == l.end) {
        std::memcpy(out + static_cast<size_t>(l.chain) * N, h.value(busy[j]), N);
        l.chain = count;
      }
    }
  }
}

// The multi-lane table of a parameter set on this processor, or nullptr
// when the one-lane functions are the faster choice (or the portable builds
// are forced). Results are the same either way. lanes() asks the
// instantiation's own choice: shake_lanes (slh_shake.cpp) or sha2_lanes
// (slh_sha2.cpp), each nullptr for the other family's sets.
const Lanes* lanes(const slh_param* p);
const Lanes* shake_lanes(const slh_param* p);
const Lanes* sha2_lanes(const slh_param* p);

// The keys from sk (SK.seed || SK.prf || PK.seed || PK.root) or, without
// it, pk (PK.seed || PK.root), and a zero address: the part of mk_var both
// instantiations share.
void load_keys(slh_var* v, const uint8_t* pk, const uint8_t* sk, const slh_param* prm);

extern template struct Sha2Hash<16>;
extern template struct Sha2Hash<24>;
extern template struct Sha2Hash<32>;
extern template struct ShakeHash<16>;
extern template struct ShakeHash<24>;
extern template struct ShakeHash<32>;

// WOTS+ chains with lg_w = 4: len = 2n + 3.
inline unsigned wots_len(const slh_param* p) { return 2 * p->n + 3; }
inline size_t xmss_sig_bytes(const slh_param* p) { return static_cast<size_t>(wots_len(p) + p->hp) * p->n; }
inline size_t fors_sig_bytes(const slh_param* p) { return static_cast<size_t>(p->k) * (p->a + 1) * p->n; }

// True for descriptors whose numbers the fixed-size working storage covers.
bool params_supported(const slh_param* p);

// Building blocks (slh_dsa.cpp), exposed for tests.
void wots_csum(uint32_t* digits, const uint8_t* msg, const slh_param* prm);
void wots_sign(slh_var* v, uint8_t* sig, const uint8_t* msg);
void wots_pk_from_sig(slh_var* v, uint8_t* pk, const uint8_t* sig, const uint8_t* msg);
void xmss_node(slh_var* v, uint8_t* out, uint32_t i, uint32_t z);
size_t xmss_sign(slh_var* v, uint8_t* sig, const uint8_t* msg, uint32_t idx);
void xmss_pk_from_sig(slh_var* v, uint8_t* root, uint32_t idx, const uint8_t* sig, const uint8_t* msg);
size_t fors_sign(slh_var* v, uint8_t* sig, const uint8_t* md);
void fors_pk_from_sig(slh_var* v, uint8_t* pk, const uint8_t* sig, const uint8_t* md);
void split_digest(uint64_t* idx_tree, uint32_t* idx_leaf, const uint8_t* digest, const slh_param* prm);
size_t slh_sign_digest(slh_var* v, uint8_t* sig, const uint8_t* digest);
int slh_verify_digest(slh_var* v, const uint8_t* digest, const uint8_t* sig, size_t siglen, const slh_param* prm);

// HashSLH-DSA message formatting (slh_prehash.cpp). Returns the length of
// M' (at most kPrehashMax), or 0 for a context over 255 bytes or an unknown
// hash name.
constexpr size_t kPrehashMax = 2 + 255 + 11 + 64;
size_t hash_slh_dsa_pad(uint8_t* mp, const uint8_t* msg, size_t msglen, const uint8_t* ctx, size_t ctxlen,
                        const char* ph);

}  // namespace vorn::slhdsa
