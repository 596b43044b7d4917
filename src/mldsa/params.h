#pragma once
// ML-DSA parameter sets as types. Every size the engine uses is derived here
// and checked against the FIPS 204 figures, so a wrong constant fails to build.
#include <cstddef>
#include <cstdint>

namespace vorn::mldsa {

// Results of the engine's entry points (dispatch.h maps them to the
// family's codes). kNoMemory is part of the engine interface although no
// engine path returns it today: nothing in the engine allocates.
inline constexpr int kOk = 0;
inline constexpr int kFail = -1;
inline constexpr int kNoMemory = -2;
inline constexpr int kRandFail = -3;

inline constexpr int N = 256;
inline constexpr int32_t Q = 8380417;
inline constexpr int32_t QINV = 58728449;  // q^-1 mod 2^32
inline constexpr int D = 13;

inline constexpr size_t SEEDBYTES = 32;
inline constexpr size_t CRHBYTES = 64;  // rho', rho'', mu
inline constexpr size_t TRBYTES = 64;
inline constexpr size_t RNDBYTES = 32;
inline constexpr size_t MUBYTES = 64;
// 256 coefficients of 10 bits make 256 * 10 / 8 = 320 bytes; the 13 bits of t0 make 416.
inline constexpr size_t POLYT1_PACKEDBYTES = 320;
inline constexpr size_t POLYT0_PACKEDBYTES = 416;

template <int K_, int L_, int ETA_, int TAU_, int32_t GAMMA1_, int32_t GAMMA2_, int OMEGA_, int CTILDE_,
          int MAX_ATTEMPTS_>
struct MlDsaParams {
  static constexpr int K = K_, L = L_, ETA = ETA_, TAU = TAU_, OMEGA = OMEGA_;
  // Largest magnitude a coefficient of challenge times secret can reach: tau entries of +1 or -1,
  // each times at most eta.
  static constexpr int32_t BETA = TAU_ * ETA_;
  static constexpr int32_t GAMMA1 = GAMMA1_, GAMMA2 = GAMMA2_;
  static constexpr size_t CTILDEBYTES = CTILDE_;
  // The 16-bit nonce L*n + i of ExpandMask bounds the number of attempts.
  static constexpr int MAX_ATTEMPTS = MAX_ATTEMPTS_;

  // These three choices must agree with kEtaBits, kZBits and kW1Bits in Packing: 3 bits give 96
  // bytes, 18 give 576, 6 give 192.
  static constexpr size_t POLYETA_PACKEDBYTES = ETA_ == 2 ? 96 : 128;
  static constexpr size_t POLYZ_PACKEDBYTES = GAMMA1_ == (1 << 17) ? 576 : 640;
  static constexpr size_t POLYW1_PACKEDBYTES = GAMMA2_ == (Q - 1) / 88 ? 192 : 128;
  // Omega hint positions followed by one end position per polynomial of h.
  static constexpr size_t POLYVECH_PACKEDBYTES = OMEGA_ + K_;

  static constexpr size_t PUBLICKEYBYTES = SEEDBYTES + K_ * POLYT1_PACKEDBYTES;
  static constexpr size_t SECRETKEYBYTES = 2 * SEEDBYTES + TRBYTES + L_ * POLYETA_PACKEDBYTES +
                                           K_ * POLYETA_PACKEDBYTES + K_ * POLYT0_PACKEDBYTES;
  // For MlDsa44: 32 + 4 * 576 + (80 + 4) = 2420.
  static constexpr size_t SIGNATUREBYTES = CTILDE_ + L_ * POLYZ_PACKEDBYTES + POLYVECH_PACKEDBYTES;
  static constexpr size_t W1_PACKEDBYTES = K_ * POLYW1_PACKEDBYTES;
};

using MlDsa44 = MlDsaParams<4, 4, 2, 39, (1 << 17), (Q - 1) / 88, 80, 32, 16382>;
using MlDsa65 = MlDsaParams<6, 5, 4, 49, (1 << 19), (Q - 1) / 32, 55, 48, 13106>;
using MlDsa87 = MlDsaParams<8, 7, 2, 60, (1 << 19), (Q - 1) / 32, 75, 64, 9361>;

static_assert(MlDsa44::PUBLICKEYBYTES == 1312 && MlDsa44::SECRETKEYBYTES == 2560 &&
              MlDsa44::SIGNATUREBYTES == 2420 && MlDsa44::W1_PACKEDBYTES == 768);
static_assert(MlDsa65::PUBLICKEYBYTES == 1952 && MlDsa65::SECRETKEYBYTES == 4032 &&
              MlDsa65::SIGNATUREBYTES == 3309 && MlDsa65::W1_PACKEDBYTES == 768);
static_assert(MlDsa87::PUBLICKEYBYTES == 2592 && MlDsa87::SECRETKEYBYTES == 4896 &&
              MlDsa87::SIGNATUREBYTES == 4627 && MlDsa87::W1_PACKEDBYTES == 1024);
static_assert(MlDsa44::BETA == 78 && MlDsa65::BETA == 196 && MlDsa87::BETA == 120);
// Last attempt n must keep L*n + L-1 within 16 bits.
static_assert(MlDsa44::L * (MlDsa44::MAX_ATTEMPTS - 1) + MlDsa44::L - 1 <= 0xFFFF);
// Here 5 * 13105 + 4 = 65529. Past 65535 the casts in polyvecl_uniform_gamma1 would wrap and
// repeat a nonce under the same rhoprime.
static_assert(MlDsa65::L * (MlDsa65::MAX_ATTEMPTS - 1) + MlDsa65::L - 1 <= 0xFFFF);
static_assert(MlDsa87::L * (MlDsa87::MAX_ATTEMPTS - 1) + MlDsa87::L - 1 <= 0xFFFF);

}  // namespace vorn::mldsa
