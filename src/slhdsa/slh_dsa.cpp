// SLH-DSA (FIPS 205): WOTS+, XMSS, FORS, the hypertree and the top-level
// key generation, signing and verification. Parameter-independent: every
// number comes from the descriptor and every hash goes through its table.
//
// Constant time: the only values that steer branches or indices are the
// message digest (tree and leaf indices, FORS indices) and the messages the
// WOTS+ keys sign (FORS public key, XMSS roots). All of them are public: the
// digest is recomputed by every verifier from the signature, and the roots
// are recomputed here from the signature parts already written. Those parts
// are declassified as they are produced.
#include "platform/ct_check.h"
#include "platform/secure.h"
#include "slhdsa/slh_internal.h"

namespace vorn::slhdsa {

bool params_supported(const slh_param* p) {
  if (p == nullptr) return false;
  return (p->n == 16 || p->n == 24 || p->n == 32) && p->lg_w == 4 && p->d >= 1 && p->hp >= 1 &&
         p->hp <= kMaxHp && p->h == p->d * p->hp && p->h - p->hp <= 64 && p->a >= 1 && p->a <= kMaxA &&
         p->k >= 1 && p->k <= kMaxK && p->m <= kMaxM &&
         p->m >= (p->k * p->a + 7) / 8 + (p->h - p->hp + 7) / 8 + (p->hp + 7) / 8 && p->mk_var && p->chain &&
         p->wots_chain && p->fors_hash && p->h_msg && p->prf && p->prf_msg && p->hash_f && p->hash_h &&
         p->hash_t;
}

const Lanes* lanes(const slh_param* p) {
  const Lanes* x = shake_lanes(p);
  return x != nullptr ? x : sha2_lanes(p);
}

void load_keys(slh_var* v, const uint8_t* pk, const uint8_t* sk, const slh_param* prm) {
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

// Base-16 digits of the n-byte message followed by the 3 checksum digits.
void wots_csum(uint32_t* digits, const uint8_t* msg, const slh_param* prm) {
  const unsigned len1 = 2 * prm->n;
  uint32_t csum = 0;
  for (unsigned i = 0; i < prm->n; i++) {
    digits[2 * i] = msg[i] >> 4;
    digits[2 * i + 1] = msg[i] & 15;
  }
  for (unsigned i = 0; i < len1; i++) csum += 15 - digits[i];
  // len2 = 3 digits of 4 bits: shift the checksum to the top of 2 bytes.
  csum <<= 4;
  digits[len1] = (csum >> 12) & 15;
  digits[len1 + 1] = (csum >> 8) & 15;
  digits[len1 + 2] = (csum >> 4) & 15;
}

void wots_sign(slh_var* v, uint8_t* sig, const uint8_t* msg) {
  const slh_param* p = v->prm;
  uint32_t digits[kMaxLen];
  wots_csum(digits, msg, p);
  const unsigned len = wots_len(p);
  if (const Lanes* x4 = lanes(p)) {
    const uint32_t zero[kMaxLen] = {};
    x4->chains(v, sig, nullptr, zero, digits, len);
    return;
  }
  for (unsigned i = 0; i < len; i++) {
    adrs_set_chain(v, i);
    p->wots_chain(v, sig + static_cast<size_t>(i) * p->n, digits[i]);
  }
}

void wots_pk_from_sig(slh_var* v, uint8_t* pk, const uint8_t* sig, const uint8_t* msg) {
  const slh_param* p = v->prm;
  uint32_t digits[kMaxLen];
  uint8_t tmp[kMaxLen * kMaxN];
  wots_csum(digits, msg, p);
  const unsigned len = wots_len(p);
  if (const Lanes* x4 = lanes(p)) {
    uint32_t rest[kMaxLen];
    for (unsigned i = 0; i < len; i++) rest[i] = 15 - digits[i];
    x4->chains(v, tmp, sig, digits, rest, len);
  } else {
    for (unsigned i = 0; i < len; i++) {
      adrs_set_chain(v, i);
      const size_t off = static_cast<size_t>(i) * p->n;
      p->chain(v, tmp + off, sig + off, digits[i], 15 - digits[i]);
    }
  }
  adrs_set_type(v, WOTS_PK);
  adrs_clear_low(v);
  p->hash_t(v, pk, tmp, static_cast<size_t>(len) * p->n);
}

// WOTS+ public key of leaf g of the current XMSS tree.
static void xmss_leaf(slh_var* v, uint8_t* out, uint32_t g) {
  const slh_param* p = v->prm;
  uint8_t tmp[kMaxLen * kMaxN];
  const unsigned len = wots_len(p);
  adrs_set_keypair(v, g);
  if (const Lanes* x4 = lanes(p)) {
    uint32_t zero[kMaxLen], full[kMaxLen];
    for (unsigned i = 0; i < len; i++) {
      zero[i] = 0;
      full[i] = 15;
    }
    x4->chains(v, tmp, nullptr, zero, full, len);
  } else {
    for (unsigned c = 0; c < len; c++) {
      adrs_set_chain(v, c);
      p->wots_chain(v, tmp + static_cast<size_t>(c) * p->n, 15);
    }
  }
  adrs_set_type(v, WOTS_PK);
  adrs_clear_low(v);
  p->hash_t(v, out, tmp, static_cast<size_t>(len) * p->n);
}

// Node (i, z) by a streaming tree hash over its 2^z leaves: after leaf j,
// merge once for every trailing 1 bit of j.
void xmss_node(slh_var* v, uint8_t* out, uint32_t i, uint32_t z) {
  const slh_param* p = v->prm;
  uint8_t stack[kMaxHp][kMaxN];
  uint8_t node[kMaxN];
  unsigned sp = 0;
  const uint32_t leaves = 1u << z;
  for (uint32_t j = 0; j < leaves; j++) {
    const uint32_t g = (i << z) + j;
    xmss_leaf(v, node, g);
    for (uint32_t l = 0; (j >> l) & 1; l++) {
      adrs_set_type_and_clear(v, TREE);
      adrs_set_height(v, l + 1);
      adrs_set_index(v, g >> (l + 1));
      p->hash_h(v, node, stack[--sp], node);
    }
    if (j + 1 < leaves) std::memcpy(stack[sp++], node, p->n);
  }
  std::memcpy(out, node, p->n);
}

size_t xmss_sign(slh_var* v, uint8_t* sig, const uint8_t* msg, uint32_t idx) {
  const slh_param* p = v->prm;
  const size_t wots_bytes = static_cast<size_t>(wots_len(p)) * p->n;
  for (uint32_t j = 0; j < p->hp; j++) xmss_node(v, sig + wots_bytes + j * p->n, (idx >> j) ^ 1, j);
  adrs_set_type_and_clear(v, WOTS_HASH);
  adrs_set_keypair(v, idx);
  wots_sign(v, sig, msg);
  return xmss_sig_bytes(p);
}

void xmss_pk_from_sig(slh_var* v, uint8_t* root, uint32_t idx, const uint8_t* sig, const uint8_t* msg) {
  const slh_param* p = v->prm;
  const size_t wots_bytes = static_cast<size_t>(wots_len(p)) * p->n;
  uint8_t node[kMaxN];
  adrs_set_type_and_clear(v, WOTS_HASH);
  adrs_set_keypair(v, idx);
  wots_pk_from_sig(v, node, sig, msg);
  adrs_set_type_and_clear(v, TREE);
  const uint8_t* auth = sig + wots_bytes;
  for (uint32_t j = 0; j < p->hp; j++, auth += p->n) {
    adrs_set_height(v, j + 1);
    adrs_set_index(v, idx >> (j + 1));
    if (((idx >> j) & 1) == 0) {
      p->hash_h(v, node, node, auth);
    } else {
      p->hash_h(v, node, auth, node);
    }
  }
  std::memcpy(root, node, p->n);
}

// The k indices of a bits each, most significant bit first.
static void fors_indices(uint32_t* idx, const uint8_t* md, const slh_param* p) {
  uint32_t acc = 0;
  unsigned bits = 0;
  size_t in = 0;
  for (uint32_t t = 0; t < p->k; t++) {
    while (bits < p->a) {
      acc = (acc << 8) | md[in++];
      bits += 8;
    }
    bits -= p->a;
    idx[t] = (acc >> bits) & ((1u << p->a) - 1);
  }
}

// Height of the FORS subtrees built bottom-up, several lanes at a time.
constexpr uint32_t kBatchHeight = 4;

// Root of the FORS subtree (s, b), b <= kBatchHeight, level by level: its
// 2^b leaves, then each level's nodes, up to x4->width per multi-lane call.
static void fors_subtree_x4(slh_var* v, const Lanes* x4, uint8_t* out, uint32_t s, uint32_t b) {
  const slh_param* p = v->prm;
  uint8_t buf[1u << kBatchHeight][kMaxN];
  const uint32_t count = 1u << b;
  const unsigned width = x4->width;
  uint8_t* outs[kMaxLanes];
  const uint8_t* left[kMaxLanes];
  const uint8_t* right[kMaxLanes];
  uint32_t idx[kMaxLanes];
  for (uint32_t j = 0; j < count; j += width) {
    const unsigned lanes = count - j < width ? count - j : width;
    for (unsigned i = 0; i < width; i++) {
      const uint32_t ji = j + (i < lanes ? i : 0);
      outs[i] = buf[ji];
      idx[i] = (s << b) + ji;
    }
    x4->fors_leaves(v, outs, idx, lanes);
  }
  adrs_set_type(v, FORS_TREE);
  // Node j of a level reads nodes 2j and 2j+1 of the level below; writing it
  // to slot j never overwrites an input still to be read (a lane writes slot
  // j only after all lanes have read theirs).
  for (uint32_t l = 1; l <= b; l++) {
    const uint32_t nodes = count >> l;
    for (uint32_t j = 0; j < nodes; j += width) {
      const unsigned lanes = nodes - j < width ? nodes - j : width;
      for (unsigned i = 0; i < width; i++) {
        const uint32_t ji = j + (i < lanes ? i : 0);
        outs[i] = buf[ji];
        left[i] = buf[2 * ji];
        right[i] = buf[2 * ji + 1];
        idx[i] = (s << (b - l)) + ji;
      }
      x4->nodes(v, outs, left, right, l, idx, lanes);
    }
  }
  std::memcpy(out, buf[0], p->n);
  secure_wipe(buf, sizeof buf);
}

// Root of the FORS subtree (s, z): leaves s*2^z .. (s+1)*2^z - 1 in order,
// by a streaming tree hash; with several lanes, over subtrees of height b
// instead of single leaves.
static void fors_node(slh_var* v, uint8_t* out, uint32_t s, uint32_t z) {
  const slh_param* p = v->prm;
  const Lanes* x4 = z >= 2 ? lanes(p) : nullptr;
  const uint32_t b = x4 != nullptr ? (z < kBatchHeight ? z : kBatchHeight) : 0;
  uint8_t stack[kMaxA][kMaxN];
  uint8_t node[kMaxN];
  unsigned sp = 0;
  const uint32_t units = 1u << (z - b);
  for (uint32_t j = 0; j < units; j++) {
    const uint32_t g = (s << (z - b)) + j;
    if (x4 != nullptr) {
      fors_subtree_x4(v, x4, node, g, b);
    } else {
      adrs_set_index(v, g);
      p->fors_hash(v, node, 1);
    }
    for (uint32_t l = 0; (j >> l) & 1; l++) {
      adrs_set_type(v, FORS_TREE);
      adrs_set_height(v, b + l + 1);
      adrs_set_index(v, g >> (l + 1));
      p->hash_h(v, node, stack[--sp], node);
    }
    if (j + 1 < units) std::memcpy(stack[sp++], node, p->n);
  }
  std::memcpy(out, node, p->n);
}

size_t fors_sign(slh_var* v, uint8_t* sig, const uint8_t* md) {
  const slh_param* p = v->prm;
  uint32_t idx[kMaxK];
  fors_indices(idx, md, p);
  uint8_t* out = sig;
  for (uint32_t t = 0; t < p->k; t++) {
    adrs_set_index(v, (t << p->a) + idx[t]);
    p->fors_hash(v, out, 0);
    out += p->n;
    for (uint32_t j = 0; j < p->a; j++, out += p->n) {
      fors_node(v, out, ((idx[t] >> j) ^ 1) + (t << (p->a - j)), j);
    }
  }
  return fors_sig_bytes(p);
}

static void fors_roots(slh_var* v, uint8_t* roots, const uint8_t* sig, const uint32_t* idx);
static void fors_roots_x4(slh_var* v, const Lanes* x4, uint8_t* roots, const uint8_t* sig, const uint32_t* idx);

void fors_pk_from_sig(slh_var* v, uint8_t* pk, const uint8_t* sig, const uint8_t* md) {
  const slh_param* p = v->prm;
  uint32_t idx[kMaxK];
  uint8_t roots[kMaxK * kMaxN];
  fors_indices(idx, md, p);
  if (const Lanes* x4 = lanes(p)) {
    fors_roots_x4(v, x4, roots, sig, idx);
  } else {
    fors_roots(v, roots, sig, idx);
  }
  adrs_set_type(v, FORS_ROOTS);
  adrs_clear_low(v);
  p->hash_t(v, pk, roots, static_cast<size_t>(p->k) * p->n);
}

// The k FORS roots from the signature, one tree after the other.
static void fors_roots(slh_var* v, uint8_t* roots, const uint8_t* sig, const uint32_t* idx) {
  const slh_param* p = v->prm;
  for (uint32_t t = 0; t < p->k; t++) {
    uint8_t* node = roots + static_cast<size_t>(t) * p->n;
    uint32_t index = (t << p->a) + idx[t];
    adrs_set_type(v, FORS_TREE);
    adrs_set_height(v, 0);
    adrs_set_index(v, index);
    p->hash_f(v, node, sig);
    sig += p->n;
    for (uint32_t j = 0; j < p->a; j++, sig += p->n) {
      index >>= 1;
      adrs_set_height(v, j + 1);
      adrs_set_index(v, index);
      if (((idx[t] >> j) & 1) == 0) {
        p->hash_h(v, node, node, sig);
      } else {
        p->hash_h(v, node, sig, node);
      }
    }
  }
}

// The same, x4->width trees at a time: their leaves one by one, then each
// level of the authentication paths in one multi-lane call.
static void fors_roots_x4(slh_var* v, const Lanes* x4, uint8_t* roots, const uint8_t* sig, const uint32_t* idx) {
  const slh_param* p = v->prm;
  const size_t n = p->n, tree_bytes = static_cast<size_t>(p->a + 1) * n;
  const unsigned width = x4->width;
  for (uint32_t t0 = 0; t0 < p->k; t0 += width) {
    const unsigned lanes = p->k - t0 < width ? p->k - t0 : width;
    uint32_t index[kMaxLanes];
    for (unsigned i = 0; i < lanes; i++) {
      const uint32_t t = t0 + i;
      index[i] = (t << p->a) + idx[t];
      adrs_set_type(v, FORS_TREE);
      adrs_set_height(v, 0);
      adrs_set_index(v, index[i]);
      p->hash_f(v, roots + t * n, sig + t * tree_bytes);
    }
    adrs_set_type(v, FORS_TREE);
    for (uint32_t j = 0; j < p->a; j++) {
      uint8_t* outs[kMaxLanes];
      const uint8_t* left[kMaxLanes];
      const uint8_t* right[kMaxLanes];
      uint32_t at[kMaxLanes];
      for (unsigned i = 0; i < width; i++) {
        const unsigned li = i < lanes ? i : 0;
        const uint32_t t = t0 + li;
        uint8_t* node = roots + t * n;
        const uint8_t* auth = sig + t * tree_bytes + (1 + j) * n;
        const bool right_child = ((idx[t] >> j) & 1) != 0;
        outs[i] = node;
        left[i] = right_child ? auth : node;
        right[i] = right_child ? node : auth;
        at[i] = index[li] >> (j + 1);
      }
      x4->nodes(v, outs, left, right, j + 1, at, lanes);
    }
  }
}

static uint64_t load_be(const uint8_t* p, size_t n) {
  uint64_t x = 0;
  for (size_t i = 0; i < n; i++) x = (x << 8) | p[i];
  return x;
}

void split_digest(uint64_t* idx_tree, uint32_t* idx_leaf, const uint8_t* digest, const slh_param* prm) {
  const size_t md_bytes = (prm->k * prm->a + 7) / 8;
  const uint32_t tree_bits = prm->h - prm->hp;
  const size_t tree_bytes = (tree_bits + 7) / 8;
  const size_t leaf_bytes = (prm->hp + 7) / 8;
  uint64_t t = load_be(digest + md_bytes, tree_bytes);
  if (tree_bits < 64) t &= (uint64_t{1} << tree_bits) - 1;
  *idx_tree = t;
  *idx_leaf = static_cast<uint32_t>(load_be(digest + md_bytes + tree_bytes, leaf_bytes) & ((1u << prm->hp) - 1));
}

size_t slh_sign_digest(slh_var* v, uint8_t* sig, const uint8_t* digest) {
  const slh_param* p = v->prm;
  uint64_t idx_tree;
  uint32_t idx_leaf;
  uint8_t root[kMaxN];
  split_digest(&idx_tree, &idx_leaf, digest, p);
  uint8_t* out = sig;

  adrs_set_layer(v, 0);
  adrs_set_tree(v, idx_tree);
  adrs_set_type_and_clear(v, FORS_TREE);
  adrs_set_keypair(v, idx_leaf);
  size_t len = fors_sign(v, out, digest);
  // Signature bytes are output: public from here on.
  ct::declassify(out, len);
  fors_pk_from_sig(v, root, out, digest);
  out += len;

  const uint32_t leaf_mask = (1u << p->hp) - 1;
  for (uint32_t layer = 0; layer < p->d; layer++) {
    if (layer > 0) {
      // The root of the tree just signed is the message of the next layer;
      // recompute it from that signature rather than keeping the tree.
      xmss_pk_from_sig(v, root, idx_leaf, out - xmss_sig_bytes(p), root);
      idx_leaf = static_cast<uint32_t>(idx_tree & leaf_mask);
      idx_tree >>= p->hp;
      adrs_set_layer(v, layer);
      adrs_set_tree(v, idx_tree);
    }
    len = xmss_sign(v, out, root, idx_leaf);
    ct::declassify(out, len);  // output, as above
    out += len;
  }
  return static_cast<size_t>(out - sig);
}

int slh_verify_digest(slh_var* v, const uint8_t* digest, const uint8_t* sig, size_t siglen, const slh_param* p) {
  if (siglen != fors_sig_bytes(p) + p->d * xmss_sig_bytes(p)) return 0;
  uint64_t idx_tree;
  uint32_t idx_leaf;
  uint8_t root[kMaxN];
  split_digest(&idx_tree, &idx_leaf, digest, p);

  adrs_set_layer(v, 0);
  adrs_set_tree(v, idx_tree);
  adrs_set_type_and_clear(v, FORS_TREE);
  adrs_set_keypair(v, idx_leaf);
  fors_pk_from_sig(v, root, sig, digest);
  sig += fors_sig_bytes(p);

  const uint32_t leaf_mask = (1u << p->hp) - 1;
  for (uint32_t layer = 0; layer < p->d; layer++) {
    adrs_set_layer(v, layer);
    adrs_set_tree(v, idx_tree);
    xmss_pk_from_sig(v, root, idx_leaf, sig, root);
    sig += xmss_sig_bytes(p);
    idx_leaf = static_cast<uint32_t>(idx_tree & leaf_mask);
    idx_tree >>= p->hp;
  }
  // Both values are public.
  return std::memcmp(root, v->pk_root, p->n) == 0 ? 1 : 0;
}

namespace {

const uint8_t kEmpty[1] = {0};

inline const uint8_t* nonnull(const uint8_t* p) { return p != nullptr ? p : kEmpty; }

size_t sign_message(uint8_t* sig, const uint8_t* msg, size_t msglen, const uint8_t* ctx, size_t ctxlen,
                    const uint8_t* sk, const uint8_t* opt_rand, const slh_param* prm) {
  if (sig == nullptr || sk == nullptr || (msg == nullptr && msglen != 0) || !params_supported(prm)) return 0;
  if (ctxlen != kNoContext && ctxlen > 255) return 0;
  if (ctx == nullptr && ctxlen != 0 && ctxlen != kNoContext) return 0;
  slh_var v;
  WipeOnExit<slh_var> wipe(v);
  prm->mk_var(&v, nullptr, sk, prm);
  const size_t n = prm->n;
  uint8_t r[kMaxN];
  uint8_t digest[kMaxM];
  // Deterministic variant: opt_rand = PK.seed.
  prm->prf_msg(&v, r, opt_rand != nullptr ? opt_rand : v.pk_seed, nonnull(msg), msglen, nonnull(ctx), ctxlen);
  // R is the first part of the signature, and the digest is recomputed from
  // it by every verifier: both are public.
  ct::declassify(r, n);
  prm->h_msg(&v, digest, r, nonnull(msg), msglen, nonnull(ctx), ctxlen);
  ct::declassify(digest, prm->m);
  std::memcpy(sig, r, n);
  return n + slh_sign_digest(&v, sig + n, digest);
}

int verify_message(const uint8_t* msg, size_t msglen, const uint8_t* sig, size_t siglen, const uint8_t* ctx,
                   size_t ctxlen, const uint8_t* pk, const slh_param* prm) {
  if (sig == nullptr || pk == nullptr || (msg == nullptr && msglen != 0) || !params_supported(prm)) return 0;
  if (ctxlen != kNoContext && ctxlen > 255) return 0;
  if (ctx == nullptr && ctxlen != 0 && ctxlen != kNoContext) return 0;
  if (siglen != slh_sig_sz(prm)) return 0;
  slh_var v;
  prm->mk_var(&v, pk, nullptr, prm);
  uint8_t digest[kMaxM];
  prm->h_msg(&v, digest, sig, nonnull(msg), msglen, nonnull(ctx), ctxlen);
  return slh_verify_digest(&v, digest, sig + prm->n, siglen - prm->n, prm);
}

}  // namespace
}  // namespace vorn::slhdsa

using namespace vorn::slhdsa;

extern "C" {

size_t slh_sig_sz(const slh_param* prm) {
  if (prm == nullptr) return 0;
  return static_cast<size_t>(prm->n) * (1 + prm->k * (1 + prm->a) + prm->h + prm->d * (2 * prm->n + 3));
}
size_t slh_pk_sz(const slh_param* prm) { return prm != nullptr ? 2 * static_cast<size_t>(prm->n) : 0; }
size_t slh_sk_sz(const slh_param* prm) { return prm != nullptr ? 4 * static_cast<size_t>(prm->n) : 0; }
const char* slh_alg_id(const slh_param* prm) { return prm != nullptr ? prm->alg_id : nullptr; }

int slh_keygen_internal(uint8_t* sk, uint8_t* pk, const uint8_t* sk_seed, const uint8_t* sk_prf,
                        const uint8_t* pk_seed, const slh_param* prm) {
  if (sk == nullptr || pk == nullptr || sk_seed == nullptr || sk_prf == nullptr || pk_seed == nullptr ||
      !params_supported(prm))
    return -1;
  const size_t n = prm->n;
  uint8_t key[4 * kMaxN] = {0};
  std::memcpy(key, sk_seed, n);
  std::memcpy(key + n, sk_prf, n);
  std::memcpy(key + 2 * n, pk_seed, n);
  slh_var v;
  vorn::WipeOnExit<slh_var> wipe_v(v);
  vorn::WipeOnExit<decltype(key)> wipe_key(key);
  prm->mk_var(&v, nullptr, key, prm);
  adrs_set_layer(&v, prm->d - 1);
  uint8_t root[kMaxN];
  xmss_node(&v, root, 0, prm->hp);
  std::memcpy(key + 3 * n, root, n);
  std::memcpy(sk, key, 4 * n);
  std::memcpy(pk, key + 2 * n, 2 * n);
  return 0;
}

int slh_keygen(uint8_t* sk, uint8_t* pk, slh_rbg_fn rbg, const slh_param* prm) {
  if (sk == nullptr || pk == nullptr || rbg == nullptr || !params_supported(prm)) return -1;
  const size_t n = prm->n;
  // Drawn into a local buffer so a failed draw leaves the caller's key
  // buffers untouched.
  uint8_t seeds[3 * kMaxN];
  vorn::WipeOnExit<decltype(seeds)> wipe(seeds);
  if (rbg(seeds, static_cast<int>(3 * n)) != 0) return -1;
  return slh_keygen_internal(sk, pk, seeds, seeds + n, seeds + 2 * n, prm);
}

size_t slh_sign(uint8_t* sig, const uint8_t* msg, size_t msglen, const uint8_t* ctx, size_t ctxlen,
                const uint8_t* sk, const uint8_t* opt_rand, const slh_param* prm) {
  if (ctxlen > 255) return 0;
  return sign_message(sig, msg, msglen, ctx, ctxlen, sk, opt_rand, prm);
}

size_t slh_sign_internal(uint8_t* sig, const uint8_t* msg, size_t msglen, const uint8_t* sk,
                         const uint8_t* opt_rand, const slh_param* prm) {
  return sign_message(sig, msg, msglen, nullptr, kNoContext, sk, opt_rand, prm);
}

int slh_verify(const uint8_t* msg, size_t msglen, const uint8_t* sig, size_t siglen, const uint8_t* ctx,
               size_t ctxlen, const uint8_t* pk, const slh_param* prm) {
  if (ctxlen > 255) return 0;
  return verify_message(msg, msglen, sig, siglen, ctx, ctxlen, pk, prm);
}

int slh_verify_internal(const uint8_t* msg, size_t msglen, const uint8_t* sig, size_t siglen, const uint8_t* pk,
                        const slh_param* prm) {
  return verify_message(msg, msglen, sig, siglen, nullptr, kNoContext, pk, prm);
}

}  // extern "C"
