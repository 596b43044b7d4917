#pragma once
// The ML-DSA engine (FIPS 204): key generation, signing and verification
// over the packing (packing.h) and sampling (sampling.h) of the same
// parameter set P and backend B (backend_ref.h). One body of code; the
// exported C names are made by the lists in mldsa.h.
//
// Every working buffer is on the caller's stack and wiped before return, on
// every path; an expanded key's storage is its owner's, who wipes it. Secrets never choose a branch or an address; the few decisions
// FIPS 204 lets leak (which signing attempt is rejected, how many hints it
// needs, which sampler candidates are rejected) are declassified where they
// are made.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hash/fips202_impl.h"
#include "hash/pre_hash.h"
#include "mldsa/backend_hooks.h"
#include "mldsa/packing.h"
#include "mldsa/poly.h"
#include "mldsa/sampling.h"
#include "platform/ct_check.h"
#include "platform/secure.h"
#include "vorn/platform.h"

namespace vorn::mldsa {

// Largest message prefix M' we build: 0x01 | ctxlen | ctx(255) | OID(11) | ph(64).
inline constexpr size_t kPrefixMax = hash::kPreHashMessageMax;

// Test hook: what the signing loop did (counts per rejection reason).
struct SignStats {
  unsigned attempts = 0;
  unsigned z_rejects = 0;
  unsigned w0_rejects = 0;
  unsigned ct0_rejects = 0;
  unsigned hint_rejects = 0;
};

namespace detail {

// Writes the pure prefix 0x00 | ctxlen | ctx; returns its length, 0 on bad input.
inline size_t build_pure_prefix(uint8_t out[kPrefixMax], const uint8_t* ctx, size_t ctxlen) {
  if (ctxlen > 255 || (ctx == nullptr && ctxlen != 0)) return 0;
  out[0] = 0;
  out[1] = static_cast<uint8_t>(ctxlen);
  if (ctxlen) std::memcpy(out + 2, ctx, ctxlen);
  return ctxlen + 2;
}

// HashML-DSA prefix 0x01 | ctxlen | ctx | DER(OID) | ph, the hash chosen by
// its identifier in the table both pre-hash families share; 0 on bad input.
inline size_t build_prehash_prefix(uint8_t out[kPrefixMax], const uint8_t* ph, size_t phlen,
                                   const uint8_t* ctx, size_t ctxlen, int hashalg) {
  const hash::PreHash* h = hash::pre_hash_by_id(hashalg);
  if (h == nullptr || ph == nullptr || phlen != h->digest_bytes) return 0;
  const size_t n = hash::pre_hash_prefix(out, ctx, ctxlen, *h);
  if (n == 0) return 0;
  std::memcpy(out + n, ph, phlen);
  return n + phlen;
}

}  // namespace detail

template <class P, class B>
struct Engine : Packing<P, B>, Sampling<P, B> {
  static constexpr int K = P::K;
  static constexpr int L = P::L;
  static constexpr int ETA = P::ETA;
  static constexpr int32_t GAMMA1 = P::GAMMA1;
  static constexpr int32_t GAMMA2 = P::GAMMA2;
  static constexpr size_t CTILDEBYTES = P::CTILDEBYTES;
  static constexpr size_t PKBYTES = P::PUBLICKEYBYTES;
  static constexpr size_t SKBYTES = P::SECRETKEYBYTES;
  static constexpr size_t SIGBYTES = P::SIGNATUREBYTES;

  using H = hash::Fips202<typename B::Perm>;
  using VecL = PolyVec<L>;
  using VecK = PolyVec<K>;
  using Mat = PolyMat<K, L>;
  using Pack = Packing<P, B>;
  using Sample = Sampling<P, B>;
  using Pack::pack_pk;
  using Pack::pack_sig_c_h;
  using Pack::pack_sig_z;
  using Pack::pack_sk;
  using Pack::unpack_sig;
  using Pack::unpack_sk;
  using Sample::expand_s;
  using Sample::polyvec_matrix_expand;
  using Sample::polyvecl_uniform_gamma1;

  // The backend's optional routines (backend_hooks.h), checked against the
  // table; each wrapper below runs the backend's routine where it has one,
  // else the portable code.
  static constexpr BackendHooks kHooks = hooks_of<B>();
  static_assert(kHooks.challenge_place == requires(Poly* c, const uint8_t* pos, uint64_t signs) {
    B::template challenge_place<P::TAU>(c, pos, signs);
  });
  static_assert(kHooks.polyt1_unpack == requires(Poly* r, const uint8_t* a) { B::polyt1_unpack(r, a); });
  static_assert(kHooks.polyw1_pack == requires(uint8_t* r, const Poly* a) { B::template polyw1_pack<GAMMA2>(r, a); });

  static void poly_challenge(Poly* c, const uint8_t* ctilde) {
    if constexpr (kHooks.challenge_place) {
      uint8_t pos[P::TAU];
      uint64_t signs;
      Sample::challenge_draws(pos, &signs, ctilde);
      B::template challenge_place<P::TAU>(c, pos, signs);
      secure_wipe(pos, sizeof pos);
      secure_wipe(&signs, sizeof signs);
    } else {
      Sample::poly_challenge(c, ctilde);
    }
  }
  static void unpack_pk(uint8_t rho[SEEDBYTES], VecK* t1, const uint8_t* pk) {
    if constexpr (kHooks.polyt1_unpack) {
      std::memcpy(rho, pk, SEEDBYTES);
      for (int i = 0; i < K; i++) B::polyt1_unpack(&t1->vec[i], pk + SEEDBYTES + i * POLYT1_PACKEDBYTES);
    } else {
      Pack::unpack_pk(rho, t1, pk);
    }
  }
  static void polyveck_pack_w1(uint8_t r[P::W1_PACKEDBYTES], const VecK* w1) {
    if constexpr (kHooks.polyw1_pack) {
      for (int i = 0; i < K; i++) B::template polyw1_pack<GAMMA2>(r + i * P::POLYW1_PACKEDBYTES, &w1->vec[i]);
    } else {
      Pack::polyveck_pack_w1(r, w1);
    }
  }

  // -------------------------------------------------------------------------
  // Vector helpers

  template <int n>
  static void vec_ntt(PolyVec<n>* v) {
    for (int i = 0; i < n; i++) B::poly_ntt(&v->vec[i]);
  }
  template <int n>
  static void vec_invntt_tomont(PolyVec<n>* v) {
    for (int i = 0; i < n; i++) B::poly_invntt_tomont(&v->vec[i]);
  }
  template <int n>
  static void vec_reduce(PolyVec<n>* v) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < N; j++) v->vec[i].coeffs[j] = reduce32(v->vec[i].coeffs[j]);
  }
  template <int n>
  static void vec_caddq(PolyVec<n>* v) {
    for (int i = 0; i < n; i++) B::poly_caddq(&v->vec[i]);
  }
  template <int n>
  static void vec_add(PolyVec<n>* r, const PolyVec<n>* b) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < N; j++) r->vec[i].coeffs[j] += b->vec[i].coeffs[j];
  }
  template <int n>
  static void vec_sub(PolyVec<n>* r, const PolyVec<n>* b) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < N; j++) r->vec[i].coeffs[j] -= b->vec[i].coeffs[j];
  }
  template <int n>
  static uint32_t vec_chknorm(const PolyVec<n>* v, int32_t bound) {
    uint32_t r = 0;
    for (int i = 0; i < n; i++) r |= B::poly_chknorm(&v->vec[i], bound);
    return r;
  }
  static void matrix_pointwise_montgomery(VecK* t, const Mat* A, const VecL* v) {
    for (int i = 0; i < K; i++) B::template polyvecl_pointwise_acc_montgomery<L>(&t->vec[i], &A->rows[i], v);
  }
  static void veck_pointwise_poly_montgomery(VecK* r, const Poly* a, const VecK* v) {
    for (int i = 0; i < K; i++) B::poly_pointwise_montgomery(&r->vec[i], a, &v->vec[i]);
  }

  // Number of ones written to h.
  static unsigned veck_make_hint(VecK* h, const VecK* a0, const VecK* a1) {
    unsigned n = 0;
    for (int i = 0; i < K; i++)
      for (int j = 0; j < N; j++) {
        const uint32_t bit = make_hint<GAMMA2>(a0->vec[i].coeffs[j], a1->vec[i].coeffs[j]);
        h->vec[i].coeffs[j] = static_cast<int32_t>(bit);
        n += bit;
      }
    return n;
  }

  // -------------------------------------------------------------------------
  // Keys in the form the operations use
  //
  // Signing and verification work on the matrix A^ sampled from rho and on
  // the key's vectors in the NTT domain. A long-lived key keeps them
  // (expand_public, expand_secret) instead of rebuilding them on every call;
  // the byte-taking operations build the same forms on their stack and run
  // the same bodies. The vectors are kept with coefficients in [0, q): the
  // backends' transforms agree only modulo q, and the canonical form makes a
  // key expanded by one build of a level usable by every other.

  struct ExpandedPublic {
    Mat A;
    VecK t1;              // NTT(t1 * 2^d)
    uint8_t tr[TRBYTES];  // H(pk)
  };
  // Holds its public form first (pointer-interchangeable with it), with t1
  // recomputed from the secret vectors, so a secret key verifies too.
  struct ExpandedSecret {
    ExpandedPublic pub;
    VecL s1;  // NTT domain
    VecK s2, t0;
    uint8_t key[SEEDBYTES];
  };

  template <int n>
  static void vec_canonical(PolyVec<n>* v) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < N; j++) v->vec[i].coeffs[j] = caddq(reduce32(v->vec[i].coeffs[j]));
  }
  static void prepare_secret(VecL* s1, VecK* s2, VecK* t0) {
    vec_ntt(s1);
    vec_ntt(s2);
    vec_ntt(t0);
    vec_canonical(s1);
    vec_canonical(s2);
    vec_canonical(t0);
  }
  static void prepare_t1(VecK* t1) {
    for (int i = 0; i < K; i++)
      for (int j = 0; j < N; j++) t1->vec[i].coeffs[j] <<= D;
    vec_ntt(t1);
    vec_canonical(t1);
  }

  // From a public key; any bytes decode. tr is left out when the caller
  // brings mu itself.
  static int expand_public(ExpandedPublic* e, const uint8_t* pk, bool with_tr = true) {
    uint8_t rho[SEEDBYTES];
    unpack_pk(rho, &e->t1, pk);
    if (with_tr) H::shake256(e->tr, TRBYTES, pk, PKBYTES);
    polyvec_matrix_expand(&e->A, rho);
    prepare_t1(&e->t1);
    return kOk;
  }

  // The secret part of a secret key, as signing needs it; no checks.
  static void load_secret(ExpandedSecret* e, const uint8_t* sk) {
    uint8_t rho[SEEDBYTES];
    unpack_sk(rho, e->key, e->pub.tr, &e->s1, &e->s2, &e->t0, sk);
    // Public by design: rho is the first field of the public key.
    ct::declassify(rho, SEEDBYTES);
    polyvec_matrix_expand(&e->pub.A, rho);
    prepare_secret(&e->s1, &e->s2, &e->t0);
  }

  // From a secret key, refused (kFail, *e wiped) unless it is one key
  // generation could have made: s1 and s2 within eta, and t = A*s1 + s2
  // giving back its t0 and, through the public key rho | t1, its tr. The
  // recomputed t1 lets the key verify. With `pk_out`, the public key
  // rho | t1 so recomputed is written there too.
  static int expand_secret(ExpandedSecret* e, const uint8_t* sk, uint8_t* pk_out = nullptr) {
    struct Work {
      uint8_t rho[SEEDBYTES], tr[TRBYTES], pk[PKBYTES];
      VecK s2, t0, t;
    } w;
    WipeOnExit<Work> wipe(w);
    unpack_sk(w.rho, e->key, e->pub.tr, &e->s1, &e->s2, &e->t0, sk);
    ct::declassify(w.rho, SEEDBYTES);
    uint32_t bad = vec_chknorm(&e->s1, ETA + 1) | vec_chknorm(&e->s2, ETA + 1);
    w.s2 = e->s2;
    w.t0 = e->t0;
    polyvec_matrix_expand(&e->pub.A, w.rho);
    prepare_secret(&e->s1, &e->s2, &e->t0);

    matrix_pointwise_montgomery(&w.t, &e->pub.A, &e->s1);
    vec_invntt_tomont(&w.t);
    vec_add(&w.t, &w.s2);
    vec_reduce(&w.t);
    vec_caddq(&w.t);
    VecK& t1 = e->pub.t1;
    for (int i = 0; i < K; i++)
      for (int j = 0; j < N; j++) {
        int32_t t0 = 0;
        t1.vec[i].coeffs[j] = power2round(&t0, w.t.vec[i].coeffs[j]);
        bad |= static_cast<uint32_t>(t0 ^ w.t0.vec[i].coeffs[j]);
      }
    // Public by design: t1 is the public key's, and whether the key holds
    // together is the answer given to the caller.
    ct::declassify(&t1, sizeof t1);
    pack_pk(w.pk, w.rho, &t1);
    H::shake256(w.tr, TRBYTES, w.pk, PKBYTES);
    ct::declassify(e->pub.tr, TRBYTES);
    if (ct::declassify_value(bad) != 0 || std::memcmp(w.tr, e->pub.tr, TRBYTES) != 0) {
      wipe_object(*e);
      return kFail;
    }
    if (pk_out != nullptr) std::memcpy(pk_out, w.pk, PKBYTES);
    prepare_t1(&t1);
    return kOk;
  }

  // The public key of a secret key, refused (kFail) as expand_secret
  // refuses: the secret key determines it (rho is in it; t1 from A*s1 + s2).
  static int public_from_secret(uint8_t* pk, const uint8_t* sk) {
    ExpandedSecret e;
    WipeOnExit<ExpandedSecret> wipe(e);
    return expand_secret(&e, sk, pk);
  }

  // -------------------------------------------------------------------------
  // Key generation

  static int keypair_internal(uint8_t* pk, uint8_t* sk, const uint8_t seed[SEEDBYTES]) {
    struct Work {
      uint8_t in[SEEDBYTES + 2];
      uint8_t seedbuf[2 * SEEDBYTES + CRHBYTES];  // rho | rho' | key
      uint8_t tr[TRBYTES];
      Mat A;
      VecL s1, s1hat;
      VecK s2, t, t1, t0;
    } w;
    WipeOnExit<Work> wipe(w);
    std::memcpy(w.in, seed, SEEDBYTES);
    w.in[SEEDBYTES] = K;
    w.in[SEEDBYTES + 1] = L;
    H::shake256(w.seedbuf, sizeof w.seedbuf, w.in, sizeof w.in);
    const uint8_t* rho = w.seedbuf;
    const uint8_t* rhoprime = w.seedbuf + SEEDBYTES;
    const uint8_t* key = w.seedbuf + SEEDBYTES + CRHBYTES;
    // Public by design: rho is the first field of the public key.
    ct::declassify(rho, SEEDBYTES);

    expand_s(&w.s1, &w.s2, rhoprime);

    polyvec_matrix_expand(&w.A, rho);
    w.s1hat = w.s1;
    vec_ntt(&w.s1hat);
    matrix_pointwise_montgomery(&w.t, &w.A, &w.s1hat);
    vec_invntt_tomont(&w.t);
    vec_add(&w.t, &w.s2);
    vec_reduce(&w.t);
    vec_caddq(&w.t);
    for (int i = 0; i < K; i++)
      for (int j = 0; j < N; j++)
        w.t1.vec[i].coeffs[j] = power2round(&w.t0.vec[i].coeffs[j], w.t.vec[i].coeffs[j]);
    pack_pk(pk, rho, &w.t1);
    H::shake256(w.tr, TRBYTES, pk, PKBYTES);
    pack_sk(sk, rho, key, w.tr, &w.s1, &w.s2, &w.t0);
    return kOk;
  }

  static int keypair(uint8_t* pk, uint8_t* sk) {
    uint8_t seed[SEEDBYTES];
    WipeOnExit<uint8_t[SEEDBYTES]> wipe(seed);
    if (randombytes(seed, sizeof seed) != 0) return kRandFail;
    return keypair_internal(pk, sk, seed);
  }

  // -------------------------------------------------------------------------
  // Signing

  // mu = SHAKE256(tr | pre | m), pre and m absorbed only when non-empty.
  static void compute_mu(uint8_t mu[MUBYTES], const uint8_t tr[TRBYTES], const uint8_t* pre, size_t prelen,
                         const uint8_t* m, size_t mlen) {
    hash::KeccakIncState st;
    H::shake256_init(&st);
    H::shake256_absorb(&st, tr, TRBYTES);
    if (prelen) H::shake256_absorb(&st, pre, prelen);
    if (mlen) H::shake256_absorb(&st, m, mlen);
    H::shake256_finalize(&st);
    H::shake256_squeeze(mu, MUBYTES, &st);
    H::release(&st);
  }

  static void fail_signature(uint8_t* sig, size_t* siglen) {
    if (siglen) *siglen = 0;
    if (sig) secure_wipe(sig, SIGBYTES);
  }

  static bool bad_sign_args(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                            size_t prelen, const uint8_t* rnd, const void* key, int externalmu) {
    return sig == nullptr || siglen == nullptr || key == nullptr || rnd == nullptr ||
           (m == nullptr && (externalmu || mlen)) || (pre == nullptr && prelen && !externalmu) ||
           (externalmu && mlen != MUBYTES);  // mu is read whole: any other length is a caller error
  }

  // The signer, with a test hook: stats (may be null) and an attempt limit.
  static int sign_core(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                       size_t prelen, const uint8_t rnd[RNDBYTES], const uint8_t* sk, int externalmu,
                       SignStats* stats, int max_attempts) {
    if (bad_sign_args(sig, siglen, m, mlen, pre, prelen, rnd, sk, externalmu)) {
      fail_signature(sig, siglen);
      return kFail;
    }
    ExpandedSecret e;
    WipeOnExit<ExpandedSecret> wipe(e);
    load_secret(&e, sk);
    return sign_expanded_core(sig, siglen, m, mlen, pre, prelen, rnd, &e, externalmu, stats, max_attempts);
  }

  // The signing loop over an expanded key; arguments already checked.
  static int sign_expanded_core(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                                size_t prelen, const uint8_t rnd[RNDBYTES], const ExpandedSecret* e,
                                int externalmu, SignStats* stats, int max_attempts) {
    struct Work {
      uint8_t mu[MUBYTES], rhoprime[CRHBYTES];
    } w;
    struct Attempt {
      VecL y, z;
      VecK w1, w0, h;
      Poly cp;
      uint8_t ctilde[CTILDEBYTES];
      uint8_t w1packed[P::W1_PACKEDBYTES];
    } a;
    WipeOnExit<Work> wipe_w(w);
    WipeOnExit<Attempt> wipe_a(a);

    if (externalmu)
      std::memcpy(w.mu, m, MUBYTES);
    else
      compute_mu(w.mu, e->pub.tr, pre, prelen, m, mlen);

    // rho'' = SHAKE256(key | rnd | mu)
    {
      hash::KeccakIncState st;
      H::shake256_init(&st);
      H::shake256_absorb(&st, e->key, SEEDBYTES);
      H::shake256_absorb(&st, rnd, RNDBYTES);
      H::shake256_absorb(&st, w.mu, MUBYTES);
      H::shake256_finalize(&st);
      H::shake256_squeeze(w.rhoprime, CRHBYTES, &st);
      H::release(&st);
    }

    int result = kFail;
    for (int n = 0; n < max_attempts; n++) {
      if (stats) stats->attempts++;
      polyvecl_uniform_gamma1(&a.y, w.rhoprime, static_cast<uint16_t>(n));

      a.z = a.y;
      vec_ntt(&a.z);
      matrix_pointwise_montgomery(&a.w1, &e->pub.A, &a.z);
      vec_invntt_tomont(&a.w1);
      vec_caddq(&a.w1);
      a.w0 = a.w1;
      for (int i = 0; i < K; i++) B::template poly_decompose<GAMMA2>(&a.w1.vec[i], &a.w0.vec[i]);
      polyveck_pack_w1(a.w1packed, &a.w1);

      {
        hash::KeccakIncState st;
        H::shake256_init(&st);
        H::shake256_absorb(&st, w.mu, MUBYTES);
        H::shake256_absorb(&st, a.w1packed, sizeof a.w1packed);
        H::shake256_finalize(&st);
        H::shake256_squeeze(a.ctilde, CTILDEBYTES, &st);
        H::release(&st);
      }
      poly_challenge(&a.cp, a.ctilde);
      B::poly_ntt(&a.cp);

      // z = y + c*s1, packed polynomial by polynomial as each passes.
      bool rejected = false;
      for (int i = 0; i < L; i++) {
        Poly& zi = a.z.vec[i];
        B::poly_pointwise_montgomery(&zi, &a.cp, &e->s1.vec[i]);
        B::poly_invntt_tomont(&zi);
        for (int j = 0; j < N; j++) zi.coeffs[j] = reduce32(zi.coeffs[j] + a.y.vec[i].coeffs[j]);
        // Public by design: FIPS 204 lets the rejection decision leak.
        if (ct::declassify_value(B::poly_chknorm(&zi, GAMMA1 - P::BETA))) {
          if (stats) stats->z_rejects++;
          rejected = true;
          break;
        }
        pack_sig_z(sig, &zi, i);
      }

      if (!rejected) {
        // w0 - c*s2 must stay within gamma2 - beta.
        veck_pointwise_poly_montgomery(&a.h, &a.cp, &e->s2);
        vec_invntt_tomont(&a.h);
        vec_sub(&a.w0, &a.h);
        vec_reduce(&a.w0);
        if (ct::declassify_value(vec_chknorm(&a.w0, GAMMA2 - P::BETA))) {
          if (stats) stats->w0_rejects++;
          rejected = true;
        }
      }
      if (!rejected) {
        // c*t0 must stay below gamma2.
        veck_pointwise_poly_montgomery(&a.h, &a.cp, &e->t0);
        vec_invntt_tomont(&a.h);
        vec_reduce(&a.h);
        if (ct::declassify_value(vec_chknorm(&a.h, GAMMA2))) {
          if (stats) stats->ct0_rejects++;
          rejected = true;
        }
      }
      if (!rejected) {
        vec_add(&a.w0, &a.h);
        // Public by design: the number of hints decides rejection.
        const unsigned nh = ct::declassify_value(veck_make_hint(&a.h, &a.w0, &a.w1));
        if (nh > static_cast<unsigned>(P::OMEGA)) {
          if (stats) stats->hint_rejects++;
          rejected = true;
        } else {
          // Accepted: the challenge hash and hints are the signature being output.
          ct::declassify(a.ctilde, CTILDEBYTES);
          ct::declassify(&a.h, sizeof a.h);
          pack_sig_c_h(sig, a.ctilde, &a.h, nh);
          *siglen = SIGBYTES;
          result = kOk;
        }
      }
      wipe_object(a);
      if (result == kOk) break;
    }
    if (result != kOk) fail_signature(sig, siglen);
    return result;
  }

  static int sign_expanded_internal(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen,
                                    const uint8_t* pre, size_t prelen, const uint8_t rnd[RNDBYTES],
                                    const ExpandedSecret* e, int externalmu) {
    if (bad_sign_args(sig, siglen, m, mlen, pre, prelen, rnd, e, externalmu)) {
      fail_signature(sig, siglen);
      return kFail;
    }
    return sign_expanded_core(sig, siglen, m, mlen, pre, prelen, rnd, e, externalmu, nullptr, P::MAX_ATTEMPTS);
  }

  // Pure ML-DSA with a context and fresh randomness: runs
  // `internal(pre, prelen, rnd)` with the prefix 0 | ctxlen | ctx.
  template <class Internal>
  static int sign_randomized(uint8_t* sig, size_t* siglen, const uint8_t* ctx, size_t ctxlen, Internal internal) {
    uint8_t pre[kPrefixMax];
    uint8_t rnd[RNDBYTES];
    WipeOnExit<uint8_t[kPrefixMax]> wipe_pre(pre);
    WipeOnExit<uint8_t[RNDBYTES]> wipe_rnd(rnd);
    const size_t prelen = detail::build_pure_prefix(pre, ctx, ctxlen);
    if (prelen == 0) {
      fail_signature(sig, siglen);
      return kFail;
    }
    if (randombytes(rnd, sizeof rnd) != 0) {
      fail_signature(sig, siglen);
      return kRandFail;
    }
    return internal(static_cast<const uint8_t*>(pre), prelen, static_cast<const uint8_t*>(rnd));
  }

  static int sign_expanded(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx,
                           size_t ctxlen, const ExpandedSecret* e) {
    return sign_randomized(sig, siglen, ctx, ctxlen, [&](const uint8_t* pre, size_t prelen, const uint8_t* rnd) {
      return sign_expanded_internal(sig, siglen, m, mlen, pre, prelen, rnd, e, 0);
    });
  }

  static int signature_internal(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                                size_t prelen, const uint8_t rnd[RNDBYTES], const uint8_t* sk, int externalmu) {
    return sign_core(sig, siglen, m, mlen, pre, prelen, rnd, sk, externalmu, nullptr, P::MAX_ATTEMPTS);
  }

  static int signature(uint8_t* sig, size_t* siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx,
                       size_t ctxlen, const uint8_t* sk) {
    return sign_randomized(sig, siglen, ctx, ctxlen, [&](const uint8_t* pre, size_t prelen, const uint8_t* rnd) {
      return signature_internal(sig, siglen, m, mlen, pre, prelen, rnd, sk, 0);
    });
  }

  static int signature_extmu(uint8_t* sig, size_t* siglen, const uint8_t mu[MUBYTES], const uint8_t* sk) {
    uint8_t rnd[RNDBYTES];
    WipeOnExit<uint8_t[RNDBYTES]> wipe_rnd(rnd);
    if (randombytes(rnd, sizeof rnd) != 0) {
      fail_signature(sig, siglen);
      return kRandFail;
    }
    return signature_internal(sig, siglen, mu, MUBYTES, nullptr, 0, rnd, sk, 1);
  }

  // The attached (signed-message) form: sm = signature | message, where
  // the public VORN_MLDSA_sign makes a detached signature. m may overlap sm.
  static int sign_attached(uint8_t* sm, size_t* smlen, const uint8_t* m, size_t mlen, const uint8_t* ctx,
                           size_t ctxlen, const uint8_t* sk) {
    if (sm == nullptr || smlen == nullptr || (m == nullptr && mlen)) {
      if (smlen) *smlen = 0;
      return kFail;
    }
    if (mlen) std::memmove(sm + SIGBYTES, m, mlen);
    size_t siglen = 0;
    const int r = signature(sm, &siglen, sm + SIGBYTES, mlen, ctx, ctxlen, sk);
    *smlen = siglen + mlen;
    return r;
  }

  // HashML-DSA. Identifier 0 names no hash: a signature made with it would
  // not bind the digest, so it is refused (build_prehash_prefix rejects it).
  static int signature_pre_hash_internal(uint8_t* sig, size_t* siglen, const uint8_t* ph, size_t phlen,
                                         const uint8_t* ctx, size_t ctxlen, const uint8_t rnd[RNDBYTES],
                                         const uint8_t* sk, int hashalg) {
    uint8_t pre[kPrefixMax];
    WipeOnExit<uint8_t[kPrefixMax]> wipe_pre(pre);
    const size_t prelen = detail::build_prehash_prefix(pre, ph, phlen, ctx, ctxlen, hashalg);
    if (prelen == 0) {
      fail_signature(sig, siglen);
      return kFail;
    }
    return signature_internal(sig, siglen, pre, prelen, nullptr, 0, rnd, sk, 0);
  }

  // -------------------------------------------------------------------------
  // Verification

  static bool bad_verify_args(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                              size_t prelen, const void* key, int externalmu) {
    return sig == nullptr || key == nullptr || siglen != SIGBYTES || (m == nullptr && (externalmu || mlen)) ||
           (pre == nullptr && prelen && !externalmu) || (externalmu && mlen != MUBYTES);
  }

  static int verify_internal(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* pre,
                             size_t prelen, const uint8_t* pk, int externalmu) {
    if (bad_verify_args(sig, siglen, m, mlen, pre, prelen, pk, externalmu)) return kFail;
    ExpandedPublic e;
    WipeOnExit<ExpandedPublic> wipe(e);
    expand_public(&e, pk, externalmu == 0);
    return verify_expanded_core(sig, m, mlen, pre, prelen, &e, externalmu);
  }

  static int verify_expanded_internal(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen,
                                      const uint8_t* pre, size_t prelen, const ExpandedPublic* e, int externalmu) {
    if (bad_verify_args(sig, siglen, m, mlen, pre, prelen, e, externalmu)) return kFail;
    return verify_expanded_core(sig, m, mlen, pre, prelen, e, externalmu);
  }

  static int verify_expanded(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx,
                             size_t ctxlen, const ExpandedPublic* e) {
    uint8_t pre[kPrefixMax];
    const size_t prelen = detail::build_pure_prefix(pre, ctx, ctxlen);
    if (prelen == 0) return kFail;
    return verify_expanded_internal(sig, siglen, m, mlen, pre, prelen, e, 0);
  }

  // Verification over an expanded key; arguments already checked.
  static int verify_expanded_core(const uint8_t* sig, const uint8_t* m, size_t mlen, const uint8_t* pre,
                                  size_t prelen, const ExpandedPublic* e, int externalmu) {
    struct Work {
      uint8_t mu[MUBYTES];
      uint8_t ctilde[CTILDEBYTES], ctilde2[CTILDEBYTES];
      uint8_t w1packed[P::W1_PACKEDBYTES];
      VecL z;
      VecK ct1, h, w1;
      Poly cp;
    } w;
    WipeOnExit<Work> wipe(w);

    if (unpack_sig(w.ctilde, &w.z, &w.h, sig)) return kFail;
    if (vec_chknorm(&w.z, GAMMA1 - P::BETA)) return kFail;

    if (externalmu)
      std::memcpy(w.mu, m, MUBYTES);
    else
      compute_mu(w.mu, e->tr, pre, prelen, m, mlen);

    poly_challenge(&w.cp, w.ctilde);
    B::poly_ntt(&w.cp);
    veck_pointwise_poly_montgomery(&w.ct1, &w.cp, &e->t1);

    vec_ntt(&w.z);
    matrix_pointwise_montgomery(&w.w1, &e->A, &w.z);
    vec_sub(&w.w1, &w.ct1);
    vec_reduce(&w.w1);
    vec_invntt_tomont(&w.w1);
    vec_caddq(&w.w1);
    // ct1 is spent; it takes the corrected high bits.
    for (int i = 0; i < K; i++) B::template poly_use_hint<GAMMA2>(&w.ct1.vec[i], &w.w1.vec[i], &w.h.vec[i]);
    polyveck_pack_w1(w.w1packed, &w.ct1);

    hash::KeccakIncState st;
    H::shake256_init(&st);
    H::shake256_absorb(&st, w.mu, MUBYTES);
    H::shake256_absorb(&st, w.w1packed, sizeof w.w1packed);
    H::shake256_finalize(&st);
    H::shake256_squeeze(w.ctilde2, CTILDEBYTES, &st);
    H::release(&st);
    return ct_memcmp_bool(w.ctilde, w.ctilde2, CTILDEBYTES) == 0 ? kOk : kFail;
  }

  static int verify(const uint8_t* sig, size_t siglen, const uint8_t* m, size_t mlen, const uint8_t* ctx,
                    size_t ctxlen, const uint8_t* pk) {
    uint8_t pre[kPrefixMax];
    const size_t prelen = detail::build_pure_prefix(pre, ctx, ctxlen);
    if (prelen == 0) return kFail;
    return verify_internal(sig, siglen, m, mlen, pre, prelen, pk, 0);
  }

  static int verify_extmu(const uint8_t* sig, size_t siglen, const uint8_t mu[MUBYTES], const uint8_t* pk) {
    return verify_internal(sig, siglen, mu, MUBYTES, nullptr, 0, pk, 1);
  }

  static int verify_pre_hash_internal(const uint8_t* sig, size_t siglen, const uint8_t* ph, size_t phlen,
                                      const uint8_t* ctx, size_t ctxlen, const uint8_t* pk, int hashalg) {
    uint8_t pre[kPrefixMax];
    const size_t prelen = detail::build_prehash_prefix(pre, ph, phlen, ctx, ctxlen, hashalg);
    if (prelen == 0) return kFail;
    return verify_internal(sig, siglen, pre, prelen, nullptr, 0, pk, 0);
  }

  // Checks and strips the signature. On failure mlen is 0 and the bytes the
  // message would have occupied are zeroed.
  static int open(uint8_t* m, size_t* mlen, const uint8_t* sm, size_t smlen, const uint8_t* ctx, size_t ctxlen,
                  const uint8_t* pk) {
    if (m == nullptr || mlen == nullptr || sm == nullptr) {
      if (mlen) *mlen = 0;
      return kFail;
    }
    if (smlen >= SIGBYTES) {
      const size_t n = smlen - SIGBYTES;
      if (verify(sm, SIGBYTES, sm + SIGBYTES, n, ctx, ctxlen, pk) == kOk) {
        if (n) std::memmove(m, sm + SIGBYTES, n);
        *mlen = n;
        return kOk;
      }
      if (n) std::memset(m, 0, n);
    }
    *mlen = 0;
    return kFail;
  }
};

}  // namespace vorn::mldsa
