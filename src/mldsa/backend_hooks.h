#pragma once
// The optional routines of an ML-DSA backend. A backend that supplies one
// lists it in its kHooks; the engine checks the table against the routines
// at compile time, so a routine that is missing, misspelt or unlisted fails
// to build instead of falling back to the portable code silently. A backend
// without kHooks supplies none.
namespace vorn::mldsa {

struct BackendHooks {
  // template <int TAU> challenge_place(Poly*, const uint8_t pos[TAU], uint64_t signs):
  // SampleInBall's placements of the portable sampler's draws, bit-identical
  // to its own.
  bool challenge_place = false;
  // polyt1_unpack(Poly*, const uint8_t*): t1 from its 10-bit encoding.
  bool polyt1_unpack = false;
  // template <int32_t GAMMA2> polyw1_pack(uint8_t*, const Poly*): w1 in
  // 4 bits ((q-1)/32) or 6 bits ((q-1)/88).
  bool polyw1_pack = false;
};

template <class B>
constexpr BackendHooks hooks_of() {
  if constexpr (requires { B::kHooks; })
    return B::kHooks;
  else
    return BackendHooks{};
}

}  // namespace vorn::mldsa
