// The twelve FIPS 205 parameter sets (Table 2) with their hash
// instantiations. The numbers are data; the hash functions are the SHA-2 or
// SHAKE templates instantiated for n.
#include "slhdsa/slh_internal.h"

namespace vorn::slhdsa {
namespace {

// Builds a descriptor at compile time, taking every hash entry from one Hash<N>, so the family and
// n cannot disagree between entries. mk_var is passed separately and must belong to the same
// family; both families' functions share one signature, so the compiler accepts a mismatch.
template <template <unsigned> class Hash, unsigned N>
constexpr slh_param make_param(const char* id, void (*mk_var)(slh_var*, const uint8_t*, const uint8_t*,
                                                              const slh_param*),
                               uint32_t h, uint32_t d, uint32_t a, uint32_t k, uint32_t m) {
  // Designated initializers must follow the field order of slh_param. h has to be a multiple of d:
  // the division truncates, and params_supported rejects a set where h != d * hp. For example, 66
  // / 22 gives hp = 3.
  return slh_param{
      .alg_id = id,
      .n = N,
      .h = h,
      .d = d,
      .hp = h / d,
      .a = a,
      .k = k,
      .lg_w = 4,
      .m = m,
      .mk_var = mk_var,
      .chain = Hash<N>::chain,
      .wots_chain = wots_chain<Hash<N>>,
      .fors_hash = fors_hash<Hash<N>>,
      .h_msg = Hash<N>::h_msg,
      .prf = Hash<N>::prf,
      .prf_msg = Hash<N>::prf_msg,
      .hash_f = Hash<N>::f,
      .hash_h = Hash<N>::h,
      .hash_t = Hash<N>::t,
  };
}

}  // namespace
}  // namespace vorn::slhdsa

using vorn::slhdsa::make_param;
using vorn::slhdsa::Sha2Hash;
using vorn::slhdsa::ShakeHash;
using vorn::slhdsa::sha2_mk_var;
using vorn::slhdsa::shake_mk_var;

extern "C" {

// clang-format off
constinit const slh_param slh_dsa_sha2_128s  = make_param<Sha2Hash, 16>("SLH-DSA-SHA2-128s", sha2_mk_var, 63, 7, 12, 14, 30);
// m covers three byte-rounded digest parts: 33 * 6 = 198 bits take 25 bytes, the 63-bit tree index
// 8 and the 3-bit leaf index 1, 34 in total.
constinit const slh_param slh_dsa_sha2_128f  = make_param<Sha2Hash, 16>("SLH-DSA-SHA2-128f", sha2_mk_var, 66, 22, 6, 33, 34);
// Here a = 14 and hp = 63 / 7 = 9 reach kMaxA and kMaxHp, which size the tree-hash stacks.
constinit const slh_param slh_dsa_sha2_192s  = make_param<Sha2Hash, 24>("SLH-DSA-SHA2-192s", sha2_mk_var, 63, 7, 14, 17, 39);
constinit const slh_param slh_dsa_sha2_192f  = make_param<Sha2Hash, 24>("SLH-DSA-SHA2-192f", sha2_mk_var, 66, 22, 8, 33, 42);
constinit const slh_param slh_dsa_sha2_256s  = make_param<Sha2Hash, 32>("SLH-DSA-SHA2-256s", sha2_mk_var, 64, 8, 14, 22, 47);
// h - hp = 68 - 4 = 64 fills the uint64_t tree index, so split_digest skips its mask. k and m
// equal kMaxK and kMaxM; larger values need those limits raised.
constinit const slh_param slh_dsa_sha2_256f  = make_param<Sha2Hash, 32>("SLH-DSA-SHA2-256f", sha2_mk_var, 68, 17, 9, 35, 49);
constinit const slh_param slh_dsa_shake_128s = make_param<ShakeHash, 16>("SLH-DSA-SHAKE-128s", shake_mk_var, 63, 7, 12, 14, 30);
constinit const slh_param slh_dsa_shake_128f = make_param<ShakeHash, 16>("SLH-DSA-SHAKE-128f", shake_mk_var, 66, 22, 6, 33, 34);
constinit const slh_param slh_dsa_shake_192s = make_param<ShakeHash, 24>("SLH-DSA-SHAKE-192s", shake_mk_var, 63, 7, 14, 17, 39);
constinit const slh_param slh_dsa_shake_192f = make_param<ShakeHash, 24>("SLH-DSA-SHAKE-192f", shake_mk_var, 66, 22, 8, 33, 42);
constinit const slh_param slh_dsa_shake_256s = make_param<ShakeHash, 32>("SLH-DSA-SHAKE-256s", shake_mk_var, 64, 8, 14, 22, 47);
constinit const slh_param slh_dsa_shake_256f = make_param<ShakeHash, 32>("SLH-DSA-SHAKE-256f", shake_mk_var, 68, 17, 9, 35, 49);
// clang-format on

}  // extern "C"
