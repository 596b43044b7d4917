/*
 * Generates sets of C-callable functions that forward their arguments unchanged to the static
 * functions of Fips202<PERM>, so the permutation is fixed at compile time by a template argument.
 * Both engine macros start from the same primitive and common shims and then add their own. They
 * differ in how SHAKE128 is driven: the ML-KEM set absorbs the whole input in one call on a
 * KeccakState and squeezes whole blocks, while the ML-DSA set works on a KeccakIncState through
 * init, absorb, finalize, squeeze and release, in that order. The empty init shims leave the state
 * untouched, so there absorb_once must run before the first squeeze.
 */
#pragma once
// Exported C names of one copy of the Keccak layer. Each macro expands to
// thin extern "C" shims around Fips202<PERM>, named PREFIX##operation, so a
// copy is one line:
//
//   VORN_EXPORT_FIPS202_MLKEM(mlkem_ref_, vorn::hash::PortablePermutation)
//   VORN_EXPORT_FIPS202_MLDSA(mldsa_ref_, vorn::hash::PortablePermutation)
//   VORN_EXPORT_KECCAK_ROUND_CONSTANTS(mlk_KeccakF_RoundConstants)
//
// Use each at namespace scope in exactly one .cpp file per copy.
#include <cstddef>
#include <cstdint>

#include "hash/fips202_impl.h"
#include "vorn/export.h"

// The ## operator joins its operands exactly as written, without expanding them first, so this
// step must receive text that is already final. The joined text has to form one valid token:
// mlkem_ref_ and sha3_256 give the identifier mlkem_ref_sha3_256, whereas a prefix that ends in an
// operator or is a quoted string would not compile as a function name.
#define VORN_F202_CAT2(a, b) a##b
// The extra level exists for the preprocessor's argument rule: a parameter that is not next to ##
// is fully expanded before it is substituted. If P is a macro for mlkem_ref_, this form turns P
// and sha3_256 into mlkem_ref_sha3_256, while calling the CAT2 form directly would give Psha3_256.
// The same expansion reaches the operation name, so an object-like macro called, say, shake256
// that is defined before the export macros are used would silently change the exported symbol.
#define VORN_F202_CAT(a, b) VORN_F202_CAT2(a, b)
// Yields only the head of a function; the parameter list and body follow at each use, so
// VORN_F202_FN(mlkem_ref_, shake128_release) becomes extern "C" VORN_API void
// mlkem_ref_shake128_release. The return type is fixed as void, so results leave through pointers.
// A C symbol carries no parameter types, so the linker cannot notice a caller whose prototype
// differs; note that the squeeze shims take the state last, the other state shims first. Names
// cannot be overloaded either: both engine sets define shake128_init, with different state types,
// so each set needs its own prefix. The functions are not inline, hence a second expansion
// elsewhere would duplicate symbols.
#define VORN_F202_FN(prefix, name) extern "C" VORN_API void VORN_F202_CAT(prefix, name)

// A copy's own exported table of the round constants (the values are
// fips202.h's list).
#define VORN_EXPORT_KECCAK_ROUND_CONSTANTS(name) \
  extern "C" VORN_API const uint64_t name[24];   \
  extern "C" VORN_API const uint64_t name[24] = {VORN_KECCAK_ROUND_CONSTANT_VALUES}

// Primitive state operations, common to every copy.
#define VORN_EXPORT_FIPS202_PRIMITIVES(prefix, PERM)                                                        \
  VORN_F202_FN(prefix, keccakf1600_xor_bytes)(vorn::hash::KeccakState * st, const uint8_t* data,          \
                                              unsigned offset, unsigned len) {                             \
    vorn::hash::Fips202<PERM>::xor_bytes(st, data, offset, len);                                           \
  }                                                                                                        \
  VORN_F202_FN(prefix, keccakf1600_extract_bytes)(const vorn::hash::KeccakState* st, uint8_t* out,         \
                                                  unsigned offset, unsigned len) {                         \
    vorn::hash::Fips202<PERM>::extract_bytes(st, out, offset, len);                                        \
  }                                                                                                        \
  VORN_F202_FN(prefix, keccakf1600x4_xor_bytes)(vorn::hash::KeccakStateX4 * st, const uint8_t* d0,        \
                                                const uint8_t* d1, const uint8_t* d2, const uint8_t* d3,   \
                                                unsigned offset, unsigned len) {                           \
    vorn::hash::Fips202<PERM>::x4_xor_bytes(st, d0, d1, d2, d3, offset, len);                              \
  }                                                                                                        \
  VORN_F202_FN(prefix, keccakf1600x4_extract_bytes)(const vorn::hash::KeccakStateX4* st, uint8_t* o0,      \
                                                    uint8_t* o1, uint8_t* o2, uint8_t* o3, unsigned offset, \
                                                    unsigned len) {                                        \
    vorn::hash::Fips202<PERM>::x4_extract_bytes(st, o0, o1, o2, o3, offset, len);                          \
  }                                                                                                        \
  VORN_F202_FN(prefix, keccakf1600_permute)(vorn::hash::KeccakState * st) {                                \
    vorn::hash::Fips202<PERM>::permute(st);                                                                \
  }                                                                                                        \
  VORN_F202_FN(prefix, keccakf1600x4_permute)(vorn::hash::KeccakStateX4 * st) {                            \
    vorn::hash::Fips202<PERM>::x4_permute(st);                                                             \
  }                                                                                                        \
  static_assert(true, "")

// Operations both engines' copies offer: four-way SHAKE128 and one-shot SHAKE256.
#define VORN_EXPORT_FIPS202_COMMON(prefix, PERM)                                                       \
  VORN_F202_FN(prefix, shake128x4_init)(vorn::hash::KeccakStateX4*) {}                                     \
  VORN_F202_FN(prefix, shake128x4_absorb_once)(vorn::hash::KeccakStateX4 * st, const uint8_t* in0,        \
                                               const uint8_t* in1, const uint8_t* in2, const uint8_t* in3, \
                                               size_t inlen) {                                             \
    vorn::hash::Fips202<PERM>::shake128x4_absorb_once(st, in0, in1, in2, in3, inlen);                      \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake128x4_squeezeblocks)(uint8_t* o0, uint8_t* o1, uint8_t* o2, uint8_t* o3,       \
                                                 size_t nblocks, vorn::hash::KeccakStateX4* st) {          \
    vorn::hash::Fips202<PERM>::shake128x4_squeezeblocks(o0, o1, o2, o3, nblocks, st);                      \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake128x4_release)(vorn::hash::KeccakStateX4 * st) {                               \
    vorn::hash::Fips202<PERM>::release_x4(st);                                                             \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake256)(uint8_t* out, size_t outlen, const uint8_t* in, size_t inlen) {           \
    vorn::hash::Fips202<PERM>::shake256(out, outlen, in, inlen);                                           \
  }                                                                                                        \
  static_assert(true, "")

// The ML-KEM engine's copy.
#define VORN_EXPORT_FIPS202_MLKEM(prefix, PERM)                                                            \
  VORN_EXPORT_FIPS202_PRIMITIVES(prefix, PERM);                                                            \
  VORN_EXPORT_FIPS202_COMMON(prefix, PERM);                                                            \
  /* Absorbing clears the state, so init has nothing to do. */                                            \
  VORN_F202_FN(prefix, shake128_init)(vorn::hash::KeccakState*) {}                                         \
  VORN_F202_FN(prefix, shake128_absorb_once)(vorn::hash::KeccakState * st, const uint8_t* in,              \
                                             size_t inlen) {                                               \
    vorn::hash::Fips202<PERM>::shake128_absorb_once(st, in, inlen);                                        \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake128_squeezeblocks)(uint8_t* out, size_t nblocks, vorn::hash::KeccakState* st) { \
    vorn::hash::Fips202<PERM>::shake128_squeezeblocks(out, nblocks, st);                                   \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake128_release)(vorn::hash::KeccakState * st) {                                   \
    vorn::hash::Fips202<PERM>::release(st);                                                                \
  }                                                                                                        \
  VORN_F202_FN(prefix, sha3_256)(uint8_t* out, const uint8_t* in, size_t inlen) {                          \
    vorn::hash::Fips202<PERM>::sha3_256(out, in, inlen);                                                   \
  }                                                                                                        \
  VORN_F202_FN(prefix, sha3_512)(uint8_t* out, const uint8_t* in, size_t inlen) {                          \
    vorn::hash::Fips202<PERM>::sha3_512(out, in, inlen);                                                   \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake256x4)(uint8_t* o0, uint8_t* o1, uint8_t* o2, uint8_t* o3, size_t outlen,      \
                                   const uint8_t* in0, const uint8_t* in1, const uint8_t* in2,             \
                                   const uint8_t* in3, size_t inlen) {                                     \
    vorn::hash::Fips202<PERM>::shake256x4(o0, o1, o2, o3, outlen, in0, in1, in2, in3, inlen);              \
  }                                                                                                        \
  static_assert(true, "")

// The ML-DSA engine's copy (incremental SHAKE and four-way SHAKE256).
#define VORN_EXPORT_FIPS202_MLDSA(prefix, PERM)                                                            \
  VORN_EXPORT_FIPS202_PRIMITIVES(prefix, PERM);                                                            \
  VORN_EXPORT_FIPS202_COMMON(prefix, PERM);                                                            \
  VORN_F202_FN(prefix, shake128_init)(vorn::hash::KeccakIncState * st) {                                   \
    vorn::hash::Fips202<PERM>::shake128_init(st);                                                          \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake128_absorb)(vorn::hash::KeccakIncState * st, const uint8_t* in, size_t inlen) { \
    vorn::hash::Fips202<PERM>::shake128_absorb(st, in, inlen);                                             \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake128_finalize)(vorn::hash::KeccakIncState * st) {                               \
    vorn::hash::Fips202<PERM>::shake128_finalize(st);                                                      \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake128_squeeze)(uint8_t* out, size_t outlen, vorn::hash::KeccakIncState* st) {    \
    vorn::hash::Fips202<PERM>::shake128_squeeze(out, outlen, st);                                          \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake128_release)(vorn::hash::KeccakIncState * st) {                                \
    vorn::hash::Fips202<PERM>::release(st);                                                                \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake256_init)(vorn::hash::KeccakIncState * st) {                                   \
    vorn::hash::Fips202<PERM>::shake256_init(st);                                                          \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake256_absorb)(vorn::hash::KeccakIncState * st, const uint8_t* in, size_t inlen) { \
    vorn::hash::Fips202<PERM>::shake256_absorb(st, in, inlen);                                             \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake256_finalize)(vorn::hash::KeccakIncState * st) {                               \
    vorn::hash::Fips202<PERM>::shake256_finalize(st);                                                      \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake256_squeeze)(uint8_t* out, size_t outlen, vorn::hash::KeccakIncState* st) {    \
    vorn::hash::Fips202<PERM>::shake256_squeeze(out, outlen, st);                                          \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake256_release)(vorn::hash::KeccakIncState * st) {                                \
    vorn::hash::Fips202<PERM>::release(st);                                                                \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake256x4_init)(vorn::hash::KeccakStateX4*) {}                                     \
  VORN_F202_FN(prefix, shake256x4_absorb_once)(vorn::hash::KeccakStateX4 * st, const uint8_t* in0,        \
                                               const uint8_t* in1, const uint8_t* in2, const uint8_t* in3, \
                                               size_t inlen) {                                             \
    vorn::hash::Fips202<PERM>::shake256x4_absorb_once(st, in0, in1, in2, in3, inlen);                      \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake256x4_squeezeblocks)(uint8_t* o0, uint8_t* o1, uint8_t* o2, uint8_t* o3,       \
                                                 size_t nblocks, vorn::hash::KeccakStateX4* st) {          \
    vorn::hash::Fips202<PERM>::shake256x4_squeezeblocks(o0, o1, o2, o3, nblocks, st);                      \
  }                                                                                                        \
  VORN_F202_FN(prefix, shake256x4_release)(vorn::hash::KeccakStateX4 * st) {                               \
    vorn::hash::Fips202<PERM>::release_x4(st);                                                             \
  }                                                                                                        \
  static_assert(true, "")
