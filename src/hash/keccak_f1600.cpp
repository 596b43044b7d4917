// The portable Keccak-f[1600], for both state layouts that use it: the
// lattice engines' Keccak layer (25 aligned lanes) and the stand-alone SHA-3
// and SLH-DSA (keccak_f1600, a 200-byte string at any alignment). All 25
// lanes live in locals for the whole permutation; each loop pass computes
// two rounds, the second reading the lanes the first wrote, so no lane is
// moved between rounds.
#include <cstring>

#include "hash/fips202.h"
#include "platform/secure.h"
#include "vorn/sha3.h"

#if defined(__aarch64__)
#include "hash/aarch64/keccak_neon.h"
#include "platform/services.h"
#endif

namespace vorn::hash {

const uint64_t kKeccakRoundConstants[24] = {VORN_KECCAK_ROUND_CONSTANT_VALUES};

namespace {

// n must lie between 1 and 63, because n = 0 would shift right by 64, which is undefined in C++.
// The round passes literals from 1 to 62 and uses lane ba, whose offset is zero, without calling
// this. Example: rol(0x8000000000000001, 1) gives 3, the top bit coming back in at the bottom.
inline uint64_t rol(uint64_t x, unsigned n) { return (x << n) | (x >> (64 - n)); }

}  // namespace

// One round from the lanes named I##xy into the lanes named O##xy.
// Lane names: b,g,k,m,s = row y 0..4; a,e,i,o,u = column x 0..4.
#define KECCAK_ROUND(I, O, rc)                                              \
  do {                                                                      \
    uint64_t Ca = I##ba ^ I##ga ^ I##ka ^ I##ma ^ I##sa;                    \
    uint64_t Ce = I##be ^ I##ge ^ I##ke ^ I##me ^ I##se;                    \
    uint64_t Ci = I##bi ^ I##gi ^ I##ki ^ I##mi ^ I##si;                    \
    uint64_t Co = I##bo ^ I##go ^ I##ko ^ I##mo ^ I##so;                    \
    uint64_t Cu = I##bu ^ I##gu ^ I##ku ^ I##mu ^ I##su;                    \
    const uint64_t Da = Cu ^ rol(Ce, 1);                                    \
    const uint64_t De = Ca ^ rol(Ci, 1);                                    \
    const uint64_t Di = Ce ^ rol(Co, 1);                                    \
    const uint64_t Do = Ci ^ rol(Cu, 1);                                    \
    const uint64_t Du = Co ^ rol(Ca, 1);                                    \
    uint64_t B0, B1, B2, B3, B4;                                            \
    B0 = I##ba ^ Da;                                                        \
    B1 = rol(I##ge ^ De, 44);                                               \
    B2 = rol(I##ki ^ Di, 43);                                               \
    B3 = rol(I##mo ^ Do, 21);                                               \
    B4 = rol(I##su ^ Du, 14);                                               \
    O##ba = B0 ^ (~B1 & B2) ^ (rc);                                         \
    O##be = B1 ^ (~B2 & B3);                                                \
    O##bi = B2 ^ (~B3 & B4);                                                \
    O##bo = B3 ^ (~B4 & B0);                                                \
    O##bu = B4 ^ (~B0 & B1);                                                \
    B0 = rol(I##bo ^ Do, 28);                                               \
    B1 = rol(I##gu ^ Du, 20);                                               \
    B2 = rol(I##ka ^ Da, 3);                                                \
    B3 = rol(I##me ^ De, 45);                                               \
    B4 = rol(I##si ^ Di, 61);                                               \
    O##ga = B0 ^ (~B1 & B2);                                                \
    O##ge = B1 ^ (~B2 & B3);                                                \
    O##gi = B2 ^ (~B3 & B4);                                                \
    O##go = B3 ^ (~B4 & B0);                                                \
    O##gu = B4 ^ (~B0 & B1);                                                \
    B0 = rol(I##be ^ De, 1);                                                \
    B1 = rol(I##gi ^ Di, 6);                                                \
    B2 = rol(I##ko ^ Do, 25);                                               \
    B3 = rol(I##mu ^ Du, 8);                                                \
    B4 = rol(I##sa ^ Da, 18);                                               \
    O##ka = B0 ^ (~B1 & B2);                                                \
    O##ke = B1 ^ (~B2 & B3);                                                \
    O##ki = B2 ^ (~B3 & B4);                                                \
    O##ko = B3 ^ (~B4 & B0);                                                \
    O##ku = B4 ^ (~B0 & B1);                                                \
    B0 = rol(I##bu ^ Du, 27);                                               \
    B1 = rol(I##ga ^ Da, 36);                                               \
    B2 = rol(I##ke ^ De, 10);                                               \
    B3 = rol(I##mi ^ Di, 15);                                               \
    B4 = rol(I##so ^ Do, 56);                                               \
    O##ma = B0 ^ (~B1 & B2);                                                \
    O##me = B1 ^ (~B2 & B3);                                                \
    O##mi = B2 ^ (~B3 & B4);                                                \
    O##mo = B3 ^ (~B4 & B0);                                                \
    O##mu = B4 ^ (~B0 & B1);                                                \
    B0 = rol(I##bi ^ Di, 62);                                               \
    B1 = rol(I##go ^ Do, 55);                                               \
    B2 = rol(I##ku ^ Du, 39);                                               \
    B3 = rol(I##ma ^ Da, 41);                                               \
    B4 = rol(I##se ^ De, 2);                                                \
    O##sa = B0 ^ (~B1 & B2);                                                \
    O##se = B1 ^ (~B2 & B3);                                                \
    O##si = B2 ^ (~B3 & B4);                                                \
    O##so = B3 ^ (~B4 & B0);                                                \
    O##su = B4 ^ (~B0 & B1);                                                \
  } while (0)

// Declares 25 uninitialised locals, with X as the first letter of each name. The suffixes must
// match those KECCAK_ROUND pastes together, since the round finds its input and output lanes by
// name alone.
#define KECCAK_LANES(X)                                                     \
  uint64_t X##ba, X##be, X##bi, X##bo, X##bu, X##ga, X##ge, X##gi, X##go,   \
      X##gu, X##ka, X##ke, X##ki, X##ko, X##ku, X##ma, X##me, X##mi, X##mo, \
      X##mu, X##sa, X##se, X##si, X##so, X##su

// x86 builds get a second copy for processors with BMI1, whose and-not
// instruction does chi's ~a & b in one step (about 15% faster); the loader
// picks the copy once. AArch64 has and-not (bic) in the base set.
// The clones live in an internal function: GCC gives a target_clones
// resolver default visibility, which would export it from the library.
// Not under ThreadSanitizer: the resolver runs during relocation, before
// the sanitizer's runtime is up, and its instrumentation would crash there.
namespace {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
// Both clones are compiled from the same source and give the same result; only the choice of
// instructions differs. The "default" entry must stay in the list, as it is the body that runs
// where BMI1 is absent.
__attribute__((target_clones("default", "bmi")))
#endif
void permute_lanes(uint64_t s[25]) noexcept {
  // The A set holds the state at the start and end of each loop pass, so loading and storing touch
  // only this set.
  KECCAK_LANES(A);
  // The E set needs no initial value: the first round of a pass writes all 25 of its lanes before
  // the second round reads any.
  KECCAK_LANES(E);
  // Lane (x, y) sits at s[x + 5y]. Aki, for example, is row k = 2 and column i = 2, hence s[12].
  // The store after the loop must use the same mapping.
  Aba = s[0], Abe = s[1], Abi = s[2], Abo = s[3], Abu = s[4];
  Aga = s[5], Age = s[6], Agi = s[7], Ago = s[8], Agu = s[9];
  Aka = s[10], Ake = s[11], Aki = s[12], Ako = s[13], Aku = s[14];
  Ama = s[15], Ame = s[16], Ami = s[17], Amo = s[18], Amu = s[19];
  Asa = s[20], Ase = s[21], Asi = s[22], Aso = s[23], Asu = s[24];

  // Twelve passes of two rounds make 24. The even count matters: it leaves the final state in A,
  // where the store expects it, while an odd count would leave it in E. The highest index used is
  // r + 1 = 23, the last table entry.
  for (int r = 0; r < 24; r += 2) {
    // Input and output must be different sets. The round writes its first output row and only then
    // reads input lanes such as bo for the second row, so working in place would feed it values
    // already replaced. Each group B0..B4 collects five input lanes from different rows, adds the
    // column parity and rotates: B1 of the first group is lane ge, index 6, rotated by 44, the
    // same step as b01 in the vector body. The round constant enters lane ba only.
    KECCAK_ROUND(A, E, kKeccakRoundConstants[r]);
    // The sets swap roles, so this round overwrites A, whose old values are no longer needed once
    // E is complete.
    KECCAK_ROUND(E, A, kKeccakRoundConstants[r + 1]);
  }

  // The caller's array is written only here, after round 23; until then it still holds the input
  // state.
  s[0] = Aba, s[1] = Abe, s[2] = Abi, s[3] = Abo, s[4] = Abu;
  s[5] = Aga, s[6] = Age, s[7] = Agi, s[8] = Ago, s[9] = Agu;
  s[10] = Aka, s[11] = Ake, s[12] = Aki, s[13] = Ako, s[14] = Aku;
  s[15] = Ama, s[16] = Ame, s[17] = Ami, s[18] = Amo, s[19] = Amu;
  s[20] = Asa, s[21] = Ase, s[22] = Asi, s[23] = Aso, s[24] = Asu;
}

}  // namespace

// Gives the internal function an external name. It permutes exactly 25 words in place and checks
// neither pointer nor length. The four-way code without vector types calls it once for each
// 25-word slice, and both permutation structs use it for single states.
void keccak_f1600_portable(uint64_t s[25]) noexcept { permute_lanes(s); }

#undef KECCAK_ROUND
#undef KECCAK_LANES

}  // namespace vorn::hash

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the byte state's lanes are little-endian");

#if defined(__aarch64__)
namespace {
// The feature bit read once at load time, so the hot path of the SHA-3 and
// SLH-DSA hashing pays a load and a branch for the choice on processors
// without the instructions. Should a static initialiser elsewhere permute
// before this one has run, it sees false and takes the portable path, with
// the same result.
const bool g_has_sha3 = vorn::platform::cpu_has_sha3() != 0;
}  // namespace
#endif

// The byte-string state: lane i is bytes 8i..8i+7, little-endian, and the
// string may sit at any alignment, so the lanes are copied out and back.
extern "C" VORN_API void keccak_f1600(void* state) {
  uint64_t lanes[25];
  std::memcpy(lanes, state, sizeof lanes);
#if defined(__aarch64__)
  // The SHA-3 instructions cut a permutation to about two thirds of the
  // scalar code. The choice is the processor's and the forced-portable
  // setting's (checked on every call), never the data's.
  if (g_has_sha3 && vorn::platform::use_sha3())
    vorn_keccak_f1600_x1_sha3(lanes, vorn::hash::kKeccakRoundConstants);
  else
    vorn::hash::keccak_f1600_portable(lanes);
#else
  vorn::hash::keccak_f1600_portable(lanes);
#endif
  std::memcpy(state, lanes, sizeof lanes);
  // The copy may hold secret-derived state (SLH-DSA's PRF, SHAKE of keys).
  vorn::secure_wipe(lanes, sizeof lanes);
}
